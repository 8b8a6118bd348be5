// The real program driven as a user drives it, on a private X server: a pty is
// its serial line, a plain file its printer.
#include "CloseWindow.h"
#include "Process.h"
#include "XvfbSession.h"
#include "util/Pty.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls `condition` until it holds or `timeout` has passed; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string AllByteValues()
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    return bytes;
}

std::uintmax_t SizeOrZero(const fs::path& file)
{
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(file, missing);
    return missing ? 0 : size;
}

// Sets `folder` up as the program's installation: the program itself, its INI
// file naming COM2 and `printer`, and COM2 leading to `line`. Returns the program.
fs::path InstallProgram(const TempDir& folder, const PtyPair& line, const fs::path& printer)
{
    const fs::path program = folder / "QUARVEN_PRINT.EXE";
    fs::copy_file(QUARVEN_PRINT_PATH, program);
    folder.writeFile("QUARVEN_PRINT.Ini", "[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE="
                                              + printer.string() + "\n");
    fs::create_symlink(line.slavePath(), folder / "COM2");
    return program;
}

// The id of the program's visible main window, once it has one.
unsigned long WaitForMainWindow(const std::vector<std::string>& environment)
{
    const std::string ids = OutputOf({"timeout", "20", "xdotool", "search", "--sync",
                                      "--onlyvisible", "--name", "^Velloran$"},
                                     environment);
    return std::stoul(ids);
}

// The caption a window manager shows for `window`.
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

TEST(ProgramEndToEnd, PrintsAJobByteForByteAndEndsWhenItsWindowIsClosed)
{
    const XvfbSession xServer;
    const TempDir folder;
    const PtyPair line;
    const fs::path printer = folder / "printer.out";
    const fs::path installed = InstallProgram(folder, line, printer);
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY=" + xServer.display(), "QT_QPA_PLATFORM=xcb"});

    Process program({installed.string()}, environment);
    const unsigned long window = WaitForMainWindow(environment);
    EXPECT_EQ(CaptionOf(environment, window),
              "_NET_WM_NAME(UTF8_STRING) = \"Velloran\"\nWM_CLASS(STRING) = \"QUARVEN_PRINT.EXE\", \"VELLORAN\"\n");

    // START PRINT spans 16..105 x 64..89 of the client area.
    ClickAt(environment, window, 60, 76);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(printer); }, 10s))
        << "START PRINT did not create " << printer;
    // Input waiting on the port is discarded right after the file is created.
    std::this_thread::sleep_for(300ms);

    const std::string job = AllByteValues();
    line.send(job);
    EXPECT_TRUE(WaitUntil([&] { return SizeOrZero(printer) >= job.size(); }, 10s))
        << "the printer file holds " << SizeOrZero(printer) << " of " << job.size() << " bytes";
    EXPECT_EQ(ReadFileBytes(printer), job);

    RequestWindowClose(xServer.display(), window);
    const std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the program still runs 10 s after its window was closed";
    EXPECT_EQ(DescribeStatus(*status), "exit code 0");
}

} // namespace
