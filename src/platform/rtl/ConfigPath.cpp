#include "rtl/ConfigPath.h"

#include <filesystem>
#include <system_error>

namespace {
constexpr std::string_view ProgramFileName = "QUARVEN_PRINT.EXE";
constexpr std::string_view SystemConfigFolder = "/etc/";
} // namespace

std::string ConfigFolderFromExePath(std::string_view exePath)
{
    const auto position = exePath.find(ProgramFileName);
    if (position == std::string_view::npos)
        return {};
    return std::string(exePath.substr(0, position));
}

std::string RunningExecutablePath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string{} : path.string();
}

std::string ResolveProfilePath(const std::string& fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    return std::string(SystemConfigFolder) + fileName;
}

std::string ConfigurationFolderOf(std::string_view exePath)
{
    std::string folder = ConfigFolderFromExePath(exePath);
    if (folder.empty())
        folder = SystemConfigFolder;
    return folder;
}

std::string ConfigurationFolder()
{
    return ConfigurationFolderOf(RunningExecutablePath());
}
