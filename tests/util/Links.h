#pragma once
// Symbolic links that name a device, as udev keeps /dev/serial/by-id/...
#include <filesystem>
#include <string>

// Makes `link` lead to `target` in one step, replacing what `link` was: an
// opener never finds it missing in between.
void RepointLink(const std::filesystem::path& link, const std::string& target);
