/*
 * Scans the arguments once, left to right after the program name, so a repeated --config leaves
 * the last folder in force.
 */
#include "CommandLine.h"

#include <string_view>

std::optional<ProgramOptions> ReadCommandLine(int argc, const char* const* argv)
{
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--config") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return std::nullopt;
            // Steps i past the folder so that it isn't read as an option.
            options.configFolder = argv[++i];
        } else if (argument.starts_with("--config=")) {
            // 9 is the length of "--config=".
            options.configFolder = std::string(argument.substr(9));
            if (options.configFolder->empty())
                return std::nullopt;
        }
    }
    return options;
}
