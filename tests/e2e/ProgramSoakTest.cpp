// The real program relaying a long random stream, every byte value included,
// sent in random batches with random pauses: the printer file must hold exactly
// the stream. VELLORAN_SOAK_MIB sets the size (4 MiB by default).
#include "CloseWindow.h"
#include "Process.h"
#include "ProgramDriver.h"
#include "XvfbSession.h"
#include "util/Pty.h"
#include "util/RandomFeed.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramSoak, PrintsALongRandomStreamUnchangedAndInOrder)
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
    ASSERT_TRUE(ClickStartPrint(environment, window, printer)) << "START PRINT did not create " << printer;

    const RandomFeed feed(20261215, SoakBytes(4));
    const auto start = std::chrono::steady_clock::now();
    feed.PlayInto(line.masterFd());
    ASSERT_TRUE(WaitForSize(printer, feed.Total(), 30s))
        << "the printer file stopped at " << SizeOrZero(printer) << " of " << feed.Total() << " bytes";
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "relayed " << feed.Total() << " bytes in " << took.count() << " s\n";
    EXPECT_EQ(feed.CompareWith(printer), "");

    RequestWindowClose(xServer.display(), window);
    const std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the program still runs 10 s after its window was closed";
    EXPECT_EQ(DescribeStatus(*status), "exit code 0");
}

} // namespace
