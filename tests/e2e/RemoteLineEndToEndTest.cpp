// The real program on a line played by remote-line: a job paced at the line's
// speed arrives whole in the printer file, and the line's link goes with it.
#include "CloseWindow.h"
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RemoteLineEndToEnd, APacedSampleJobArrivesWholeInThePrinterFile)
{
    const XvfbSession xServer;
    const TempDir folder;
    const fs::path printer = folder / "printer.out";
    const auto environment = EnvironmentWith({"DISPLAY=" + xServer.display(), "QT_QPA_PLATFORM=xcb"});
    const fs::path program = InstallProgramFolder(folder, 3, 19200, printer);

    // The job comes through a FIFO, so that it starts only once START PRINT is down.
    const fs::path feed = folder / "job.fifo";
    ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
    Process line({REMOTE_LINE_PATH, "--once", "--port", "3", "--baud", "19200", "--file", feed.string(),
                  folder.path().string()},
                 environment);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(folder / "COM3"); }));

    Process velloran({program.string()}, environment);
    const unsigned long window = WaitForMainWindow(environment);
    ASSERT_TRUE(ClickStartPrint(environment, window, printer)) << "START PRINT did not create " << printer;

    const std::string job = OutputOf({REMOTE_LINE_PATH, "--sample", "--port", "3", "--baud", "19200"}, environment);
    const auto start = std::chrono::steady_clock::now();
    WriteFileBytes(feed, job); // opening waits until remote-line reads
    const std::optional<int> lineEnd = line.WaitForExit(30s);
    ASSERT_TRUE(lineEnd) << "remote-line still sends 30 s later";
    EXPECT_EQ(DescribeStatus(*lineEnd), "exit code 0");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "remote-line sent " << job.size() << " bytes at 19200 bits/s in " << took.count() << " s\n";

    EXPECT_TRUE(WaitForSize(printer, job.size(), 10s))
        << "the printer file holds " << SizeOrZero(printer) << " of " << job.size() << " bytes";
    EXPECT_EQ(ReadFileBytes(printer), job);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "COM3"))) << "remote-line left its link behind";

    RequestWindowClose(xServer.display(), window);
    const std::optional<int> programEnd = velloran.WaitForExit(10s);
    EXPECT_EQ(programEnd ? DescribeStatus(*programEnd) : "still running", "exit code 0");
}

} // namespace
