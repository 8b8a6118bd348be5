// The real program driven as a user drives it, on a private X server: a pty is
// its serial line, a plain file its printer.
#include "CloseWindow.h"
#include "Process.h"
#include "ProgramDriver.h"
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

std::string AllByteValues()
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    return bytes;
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

    ASSERT_TRUE(ClickStartPrint(environment, window, printer)) << "START PRINT did not create " << printer;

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
