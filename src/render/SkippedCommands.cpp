#include "render/SkippedCommands.h"

namespace render {

std::uint64_t SkippedCommands::Total() const
{
    std::uint64_t total = 0;
    for (const auto& [name, entry] : byName)
        total += entry.count;
    return total;
}

void SkippedCommands::Add(const std::string& name, bool known)
{
    Entry& entry = byName[name];
    ++entry.count;
    entry.known = known;
}

std::string SkippedCommands::Names(std::size_t maxNames) const
{
    std::string text;
    std::size_t shown = 0;
    for (const auto& [name, entry] : byName) {
        if (shown == maxNames)
            return text + ", ...";
        text += (shown ? ", " : "") + name;
        ++shown;
    }
    return text;
}

} // namespace render
