#pragma once
// The program's options. Other arguments (Qt's own among them) are ignored,
// so that no argument changes how the window toolkit runs.
//   --headless        no window: boxes and statuses as lines on standard error,
//                     print mode from the start, SIGTERM/SIGINT close as the
//                     window's close box does
//   --config FOLDER   the folder of QUARVEN_PRINT.Ini and the COM<n> links,
//                     instead of the program's own (or /etc/)
#include <optional>
#include <string>

struct ProgramOptions {
    bool headless = false;
    std::optional<std::string> configFolder;
};

// nullopt when an option lacks its value (--config with no folder).
std::optional<ProgramOptions> ReadCommandLine(int argc, const char* const* argv);
