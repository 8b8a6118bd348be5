#pragma once
// Where the program's configuration file lives.
#include <string>
#include <string_view>

// The text of `exePath` before the first "QUARVEN_PRINT.EXE" (exact case),
// trailing '/' included; "" when the name does not occur.
std::string ConfigFolderFromExePath(std::string_view exePath);

// The path of the running program, or "" when it cannot be read.
std::string RunningExecutablePath();

// A profile name without any '/' lives in the system configuration folder;
// any other name is returned as it is.
std::string ResolveProfilePath(const std::string& fileName);

// The folder holding the configuration file of a program run from `exePath`:
// the folder that path names, or "/etc/" when it names none.
std::string ConfigurationFolderOf(std::string_view exePath);

// ConfigurationFolderOf the running program.
std::string ConfigurationFolder();
