#pragma once
// Installing the real program in a temporary folder and driving its window
// on a private X server as a user would.
#include "util/Process.h"
#include "XvfbSession.h"
#include "util/Pty.h"
#include "util/TempDir.h"
#include "util/WaitUntil.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

std::uintmax_t SizeOrZero(const std::filesystem::path& file);

// The bytes of the job files ("*.job") kept in the job folder `folder`.
std::uintmax_t JobBytesKept(const std::filesystem::path& folder);

// Waits until `file` holds `size` bytes; gives up once it has not grown for
// `stallTimeout`. Returns whether it got there.
bool WaitForSize(const std::filesystem::path& file, std::uintmax_t size, std::chrono::milliseconds stallTimeout);

// The program's INI file: port COM`port` at `baud` bits/s, printing to `printer`.
std::string ConfigurationFor(int port, const std::filesystem::path& printer, unsigned baud = 9600);

// Sets `folder` up as the program's installation: the program itself and its
// INI file naming COM`port` at `baud` and `printer`. Returns the program.
std::filesystem::path InstallProgramFolder(const TempDir& folder, unsigned port, unsigned baud,
                                     const std::filesystem::path& printer);

// The same with COM2 at 9600 bits/s, leading to `line`.
std::filesystem::path InstallProgram(const TempDir& folder, const PtyPair& line, const std::filesystem::path& printer);

// Sets the program up to use `line` and `printer` (`folder` is the session's
// own) and returns the program to start.
using ProgramInstaller = std::function<std::filesystem::path(
    const TempDir& folder, const PtyPair& line, const std::filesystem::path& printer)>;

// The id of the program's visible main window, once it has one.
unsigned long WaitForMainWindow(const std::vector<std::string>& environment);

// The caption a window manager shows for `window`.
std::string CaptionOf(const std::vector<std::string>& environment, unsigned long window);

void ClickAt(const std::vector<std::string>& environment, unsigned long window, int x, int y);

// Presses OK on the warning box the program shows at start; returns whether
// one came.
bool DismissWarning(const std::vector<std::string>& environment);

// Clicks START PRINT and waits until it has created `printer` and the input
// that waited before has been discarded. Returns whether the file came.
bool ClickStartPrint(const std::vector<std::string>& environment, unsigned long window,
                     const std::filesystem::path& printer);

// The real program set up by `install` (by default in a temporary folder) with
// a pty as its line and a file as its printer, started on a private X server,
// its main window up.
struct ProgramSession {
    explicit ProgramSession(const ProgramInstaller& install = InstallProgram);
    // Clicks START PRINT, sends `job` as the remote machine and waits for the
    // printer file to hold as many bytes. "" when it then holds exactly the job,
    // else what went wrong.
    std::string PrintJob(const std::string& job);
    // Closes the window as a user does and describes how the program ended:
    // "exit code 0", or that it still runs 10 s later.
    std::string CloseWindowAndWait();

    const XvfbSession xServer;
    const TempDir folder;
    const PtyPair line;
    const std::filesystem::path printer;
    const std::vector<std::string> environment;
    Process program;
    const unsigned long window;
};
