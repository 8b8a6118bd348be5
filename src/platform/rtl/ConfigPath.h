#pragma once
// Where the program's configuration lives. The program's entry reads the
// running program's path once; everything else is given the folder.
#include <string>
#include <string_view>

// The configuration file's name, in the configuration folder.
inline constexpr std::string_view ConfigurationFileName = "QUARVEN_PRINT.Ini";

// The path of the running program (/proc/self/exe), or "" when it cannot be read.
std::string RunningExecutablePath();

// The folder holding the configuration file and the COM<n> links of a program
// run from `exePath`: the text before the first "QUARVEN_PRINT.EXE" (exact
// case), trailing '/' included, or "/etc/" when the path has no such name
// (the installed `velloran`) or nothing before it.
std::string ConfigurationFolderOf(std::string_view exePath);

// `folder` as a configuration folder: with a trailing '/' (none is added to "").
std::string AsConfigurationFolder(std::string_view folder);
