#include "rtl/ConfigPath.h"

#include <filesystem>
#include <system_error>

namespace {
constexpr std::string_view ProgramFileName = "QUARVEN_PRINT.EXE";
constexpr std::string_view SystemConfigFolder = "/etc/";
} // namespace

std::string RunningExecutablePath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string{} : path.string();
}

std::string ConfigurationFolderOf(std::string_view exePath)
{
    const auto position = exePath.find(ProgramFileName);
    if (position == std::string_view::npos || position == 0)
        return std::string(SystemConfigFolder);
    return std::string(exePath.substr(0, position));
}

std::string AsConfigurationFolder(std::string_view folder)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}
