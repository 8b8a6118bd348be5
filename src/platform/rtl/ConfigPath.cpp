/*
 * Works out paths as plain text from the program's own path and the environment, and creates or
 * checks no folder. RunsFromOwnFolder makes the choice that both ConfigurationFolderOf and
 * DefaultJobFolder follow, so a program run from its own folder keeps its configuration and jobs
 * side by side. A path that cannot be had comes back empty.
 */
#include "rtl/ConfigPath.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
constexpr std::string_view ProgramFileName = "QUARVEN_PRINT.EXE";
constexpr std::string_view SystemConfigFolder = "/etc/";

// An environment value only counts when it is an absolute path.
std::string AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string{};
}
} // namespace

std::string RunningExecutablePath()
{
    std::error_code error;
    // Given an error code, read_symlink reports failure there instead of throwing.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string{} : path.string();
}

std::string ConfigurationFolderOf(std::string_view exePath)
{
    if (!RunsFromOwnFolder(exePath))
        return std::string(SystemConfigFolder);
    // The name is surely found here, past position 0: "/opt/q/QUARVEN_PRINT.EXE" is cut at 7,
    // leaving "/opt/q/".
    return std::string(exePath.substr(0, exePath.find(ProgramFileName)));
}

bool RunsFromOwnFolder(std::string_view exePath)
{
    const auto position = exePath.find(ProgramFileName);
    return position != std::string_view::npos && position != 0;
}

std::string DefaultJobFolder(std::string_view exePath, std::string_view portName)
{
    if (RunsFromOwnFolder(exePath))
        return ConfigurationFolderOf(exePath) + "jobs/" + std::string(portName);
    std::string state = AbsoluteFromEnvironment("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset too.
    if (state.empty()) {
        const std::string home = AbsoluteFromEnvironment("HOME");
        if (home.empty())
            return {};
        state = home + "/.local/state";
    }
    return state + "/velloran/" + std::string(portName);
}

std::string JobFolderFromEnvironment()
{
    return AbsoluteFromEnvironment("VELLORAN_SPOOL");
}

std::string AsConfigurationFolder(std::string_view folder)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}
