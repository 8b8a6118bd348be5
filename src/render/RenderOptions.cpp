#include "render/RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace render {

std::optional<Paper> PaperFromName(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "a4")
        return Paper::A4;
    if (lower == "letter")
        return Paper::Letter;
    if (lower == "continuous")
        return Paper::Continuous;
    return std::nullopt;
}

} // namespace render
