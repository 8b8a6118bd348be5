#pragma once
// Where the program's configuration lives. The program's entry reads the
// running program's path once; everything else is given the folder.
//
// Threads: any; each call reads only its arguments, /proc/self/exe and the
// environment, which nothing changes once threads run.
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

// Whether `exePath` is a program run from its own folder (the folder before
// "QUARVEN_PRINT.EXE"), not the installed `velloran`.
bool RunsFromOwnFolder(std::string_view exePath);

// The folder that keeps the print jobs of serial port `portName` ("COM1"):
// beside the configuration file for a program run from its own folder
// ("<folder>jobs/COM1"), else the user's state folder
// ("$XDG_STATE_HOME/velloran/COM1", by default "~/.local/state/velloran/COM1").
// Empty when neither XDG_STATE_HOME nor HOME is set.
std::string DefaultJobFolder(std::string_view exePath, std::string_view portName);

// The job folder named by VELLORAN_SPOOL in the environment (the system
// service's unit sets it to /var/spool/velloran/<instance>), or "" when unset
// or not an absolute path.
std::string JobFolderFromEnvironment();
