/*
 * Installs the program in a temporary folder, starts it on a private display and works its window
 * through xdotool and xprop, while a pty feeds its port and a plain file collects what it prints.
 * The ProgramSession constructor runs from installing to the window being up; PrintJob then
 * clicks, sends and compares, and CloseWindowAndWait ends the run. Progress is judged by polling
 * the printer file. Each xdotool or xprop call runs under its own timeout, so none can block for
 * good.
 */
#include "ProgramDriver.h"

#include "CloseWindow.h"
#include "util/Process.h"

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::uintmax_t SizeOrZero(const fs::path& file)
{
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(file, missing);
    // On an error file_size returns the largest uintmax_t, which would pass a "size reached"
    // check; 0 lets callers poll before the file exists.
    return missing ? 0 : size;
}

std::uintmax_t JobBytesKept(const fs::path& folder)
{
    std::uintmax_t bytes = 0;
    std::error_code missing;
    // With an error code, a folder that cannot be opened gives an empty range, so the sum is 0.
    for (const auto& entry : fs::directory_iterator(folder, missing))
        if (entry.path().extension() == ".job")
            bytes += SizeOrZero(entry.path());
    return bytes;
}

bool WaitForSize(const fs::path& file, std::uintmax_t size, std::chrono::milliseconds stallTimeout)
{
    std::uintmax_t seen = SizeOrZero(file);
    while (seen < size) {
        // The timeout starts afresh after each change of size: a file going 0, 400, 1000 may take
        // nearly stallTimeout for each step.
        if (!WaitUntil([&] { return SizeOrZero(file) != seen; }, stallTimeout))
            return false;
        seen = SizeOrZero(file);
    }
    // Overshooting also ends the loop but counts as failure: 101 bytes where 100 were wanted gives
    // false.
    return seen == size;
}

std::string ConfigurationFor(int port, const fs::path& printer, unsigned baud)
{
    // The text ends in a newline so that a caller can append further keys.
    return "[QUARVEN]\nCOMPORTNO=" + std::to_string(port) + "\nBAUD=" + std::to_string(baud)
           + "\nPRINTDEVICE=" + printer.string() + "\n";
}

fs::path InstallProgramFolder(const TempDir& folder, unsigned port, unsigned baud, const fs::path& printer)
{
    const fs::path program = folder / "QUARVEN_PRINT.EXE";
    fs::copy_file(QUARVEN_PRINT_PATH, program);
    folder.writeFile("QUARVEN_PRINT.Ini", ConfigurationFor(static_cast<int>(port), printer, baud));
    return program;
}

fs::path InstallProgram(const TempDir& folder, const PtyPair& line, const fs::path& printer)
{
    const fs::path program = InstallProgramFolder(folder, 2, 9600, printer);
    // The link's number has to match the port 2 written to the INI file above.
    fs::create_symlink(line.slavePath(), folder / "COM2");
    return program;
}

// A loaded machine can take many seconds to start the program; a run that
// goes well never waits longer than the window takes to appear.
unsigned long WaitForMainWindow(const std::vector<std::string>& environment)
{
    const std::string ids = OutputOf({"timeout", "60", "xdotool", "search", "--sync",
                                      "--onlyvisible", "--name", "^Velloran$"},
                                     environment);
    // stoul stops at the first newline, so of several ids the first is taken; empty output makes
    // it throw.
    return std::stoul(ids);
}

std::string CaptionOf(const std::vector<std::string>& environment, unsigned long window)
{
    return OutputOf({"timeout", "10", "xprop", "-id", std::to_string(window), "_NET_WM_NAME", "WM_CLASS"},
                    environment);
}

void ClickAt(const std::vector<std::string>& environment, unsigned long window, int x, int y)
{
    OutputOf({"timeout", "10", "xdotool", "mousemove", "--window", std::to_string(window),
              std::to_string(x), std::to_string(y), "click", "1"},
             environment);
}

bool DismissWarning(const std::vector<std::string>& environment)
{
    std::string ids;
    try {
        ids = OutputOf({"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Warning$"},
                       environment);
    } catch (const std::exception&) {
        return false;
    }
    const std::string box = std::to_string(std::stoul(ids));
    // OK is the box's default button: Return presses it.
    OutputOf({"timeout", "10", "xdotool", "windowfocus", "--sync", box}, environment);
    // The key is sent without naming a window, so the box needs the focus first.
    OutputOf({"timeout", "10", "xdotool", "key", "Return"}, environment);
    return true;
}

bool ClickStartPrint(const std::vector<std::string>& environment, unsigned long window, const fs::path& printer)
{
    // START PRINT spans 16..105 x 64..89 of the client area.
    ClickAt(environment, window, 60, 76);
    // A printer file that already exists would satisfy this at once, whatever the click did.
    if (!WaitUntil([&] { return fs::exists(printer); }, 10s))
        return false;
    // Input waiting on the port is discarded right after the file is created.
    std::this_thread::sleep_for(300ms);
    return true;
}

// Members are initialized in the order the header declares them: the display, folder and pty must
// exist before the program starts. Destruction runs in reverse, so the program goes before them.
ProgramSession::ProgramSession(const ProgramInstaller& install)
    : printer(folder / "printer.out"),
      environment(EnvironmentWith({"DISPLAY=" + xServer.display(), "QT_QPA_PLATFORM=xcb"})),
      program({install(folder, line, printer).string()}, environment),
      window(WaitForMainWindow(environment))
{
}

std::string ProgramSession::PrintJob(const std::string& job)
{
    if (!ClickStartPrint(environment, window, printer))
        return "START PRINT did not create " + printer.string();
    line.send(job);
    // At least, not exactly, the job's size: surplus bytes then reach the comparison below and are
    // reported.
    if (!WaitUntil([&] { return SizeOrZero(printer) >= job.size(); }, 10s))
        return "the printer file holds " + std::to_string(SizeOrZero(printer)) + " of "
               + std::to_string(job.size()) + " bytes";
    const std::string printed = ReadFileBytes(printer);
    if (printed == job)
        return {};
    // mismatch stops at the shorter end, so "abcX" printed for "abc" differs at byte 3, counted
    // from 0.
    const auto differ = std::mismatch(printed.begin(), printed.end(), job.begin(), job.end());
    return "the printer file holds " + std::to_string(printed.size()) + " bytes for a job of "
           + std::to_string(job.size()) + ", the first difference at byte "
           + std::to_string(differ.first - printed.begin());
}

std::string ProgramSession::CloseWindowAndWait()
{
    RequestWindowClose(xServer.display(), window);
    const std::optional<int> status = program.WaitForExit(10s);
    return status ? DescribeStatus(*status) : "still running 10 s after its window was closed";
}
