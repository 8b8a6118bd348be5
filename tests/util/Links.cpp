/*
 * Builds the new link beside the old, then renames it over, which is atomic.
 */
#include "util/Links.h"

void RepointLink(const std::filesystem::path& link, const std::string& target)
{
    std::filesystem::path fresh = link;
    fresh += ".new";
    std::filesystem::remove(fresh);
    std::filesystem::create_symlink(target, fresh);
    std::filesystem::rename(fresh, link);
}
