// The real program on a line played by remote-line: a job paced at the line's
// speed arrives whole in the printer file, and the line's link goes with it; a
// job goes on after the line is unplugged and plugged in again.
#include "CloseWindow.h"
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The windows other than `mainWindow` that are up with the error boxes' caption.
std::vector<unsigned long> ErrorBoxesBeside(const std::vector<std::string>& environment, unsigned long mainWindow)
{
    // xdotool matches names in any letter case, so the main window "Velloran" comes too.
    std::istringstream ids(OutputOf(
        {"sh", "-c", "timeout 10 xdotool search --onlyvisible --name '^VELLORAN$' || true"}, environment));
    std::vector<unsigned long> boxes;
    for (unsigned long id = 0; ids >> id;)
        if (id != mainWindow)
            boxes.push_back(id);
    return boxes;
}

// Waits for the one box the line's hang-up brings, beside `mainWindow`, and
// closes it as a user would. "" when that went well, else what went wrong.
std::string CloseTheHangUpBox(const std::string& display, const std::vector<std::string>& environment,
                              unsigned long mainWindow)
{
    std::vector<unsigned long> boxes;
    WaitUntil([&] { return !(boxes = ErrorBoxesBeside(environment, mainWindow)).empty(); }, 10s);
    if (boxes.size() != 1)
        return std::to_string(boxes.size()) + " error boxes are up";
    RequestWindowClose(display, boxes[0]);
    if (!WaitUntil([&] { return ErrorBoxesBeside(environment, mainWindow).empty(); }, 10s))
        return "the box did not close";
    return {};
}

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

    // remote-line's end of the line went with it: a hang-up.
    EXPECT_EQ(CloseTheHangUpBox(xServer.display(), environment, window), "");
    RequestWindowClose(xServer.display(), window);
    const std::optional<int> programEnd = velloran.WaitForExit(10s);
    EXPECT_EQ(programEnd ? DescribeStatus(*programEnd) : "still running", "exit code 0");
}

TEST(RemoteLineEndToEnd, AJobGoesOnAfterTheLineIsUnpluggedAndPluggedInAgain)
{
    const XvfbSession xServer;
    const TempDir folder;
    const fs::path printer = folder / "printer.out";
    const auto environment = EnvironmentWith({"DISPLAY=" + xServer.display(), "QT_QPA_PLATFORM=xcb"});
    const fs::path program = InstallProgramFolder(folder, 3, 19200, printer);
    constexpr std::size_t unplugAfter = 1500;

    const fs::path feed = folder / "job.fifo";
    ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
    Process line({REMOTE_LINE_PATH, "--once", "--port", "3", "--baud", "19200", "--file", feed.string(),
                  "--unplug", std::to_string(unplugAfter), "--unplugged", "2", folder.path().string()},
                 environment);
    ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(folder / "COM3"); }));

    Process velloran({program.string()}, environment);
    const unsigned long window = WaitForMainWindow(environment);
    ASSERT_TRUE(ClickStartPrint(environment, window, printer)) << "START PRINT did not create " << printer;

    const std::string job = OutputOf({REMOTE_LINE_PATH, "--sample", "--port", "3", "--baud", "19200"}, environment);
    ASSERT_GT(job.size(), unplugAfter);
    WriteFileBytes(feed, job);
    const std::optional<int> lineEnd = line.WaitForExit(60s);
    ASSERT_TRUE(lineEnd) << "remote-line still sends 60 s later";
    EXPECT_EQ(DescribeStatus(*lineEnd), "exit code 0");

    // What was under way when the line went is lost with it, as with a real
    // cable; every byte sent after the plug-in is printed, after the job's start.
    const std::string afterPlugIn = job.substr(unplugAfter);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(printer).ends_with(afterPlugIn); }, 10s))
        << "the printer file holds " << SizeOrZero(printer) << " bytes, not ending with the "
        << afterPlugIn.size() << " sent after the plug-in";
    const std::string printed = ReadFileBytes(printer);
    const std::string beforeUnplug = printed.substr(0, printed.size() - afterPlugIn.size());
    EXPECT_LE(beforeUnplug.size(), unplugAfter);
    EXPECT_TRUE(job.starts_with(beforeUnplug)) << "the bytes before the unplug are not the job's start";

    // The unplug was boxed once (and the end of --once is a second hang-up,
    // boxed again only if the first box was closed by then: it is not).
    EXPECT_EQ(CloseTheHangUpBox(xServer.display(), environment, window), "");
    RequestWindowClose(xServer.display(), window);
    const std::optional<int> programEnd = velloran.WaitForExit(10s);
    EXPECT_EQ(programEnd ? DescribeStatus(*programEnd) : "still running", "exit code 0");
}

} // namespace
