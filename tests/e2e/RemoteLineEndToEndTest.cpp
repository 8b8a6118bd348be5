// The real program on a line played by remote-line: a job paced at the line's
// speed arrives whole in the printer file, and the line's link goes with it; a
// job goes on after the line is unplugged and plugged in again.
#include "CloseWindow.h"
#include "ProgramDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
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

// The program in a folder of its own, COM3 at 19200 bits/s played by
// remote-line, printing to a file.
class RemoteLineEndToEnd : public ::testing::Test {
protected:
    // Starts remote-line with `options` for one job, then the program, and
    // presses START PRINT.
    void StartPrinting(const std::vector<std::string>& options)
    {
        // The job comes through a FIFO, so that it starts only once START PRINT is down.
        ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
        std::vector<std::string> argv{REMOTE_LINE_PATH, "--once", "--port", "3", "--baud", "19200", "--file",
                                      feed.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(folder.path().string());
        line.emplace(argv, environment);
        ASSERT_TRUE(WaitUntil([&] { return fs::is_symlink(folder / "COM3"); }));

        velloran.emplace(std::vector<std::string>{program.string()}, environment);
        window = WaitForMainWindow(environment);
        ASSERT_TRUE(ClickStartPrint(environment, window, printer)) << "START PRINT did not create " << printer;
    }

    // Has remote-line send its sample job and waits for it to end; the job.
    std::string SendTheSampleJob()
    {
        const std::string job =
            OutputOf({REMOTE_LINE_PATH, "--sample", "--port", "3", "--baud", "19200"}, environment);
        const auto start = std::chrono::steady_clock::now();
        WriteFileBytes(feed, job); // opening waits until remote-line reads
        const std::optional<int> lineEnd = line->WaitForExit(60s);
        EXPECT_EQ(lineEnd ? DescribeStatus(*lineEnd) : "still sending 60 s later", "exit code 0");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << "remote-line sent " << job.size() << " bytes at 19200 bits/s in " << took.count() << " s\n";
        return job;
    }

    // remote-line's end of the line went with it: a hang-up, boxed once. The
    // box is closed, then the window; "" when the program then ended well.
    std::string CloseTheHangUpBoxAndTheWindow()
    {
        std::string trouble = CloseTheHangUpBox(xServer.display(), environment, window);
        RequestWindowClose(xServer.display(), window);
        const std::optional<int> programEnd = velloran->WaitForExit(10s);
        if (!programEnd || DescribeStatus(*programEnd) != "exit code 0")
            trouble += "; the program " + (programEnd ? DescribeStatus(*programEnd) : "still runs");
        return trouble;
    }

    const XvfbSession xServer;
    const TempDir folder;
    const fs::path printer = folder / "printer.out";
    const fs::path feed = folder / "job.fifo";
    const std::vector<std::string> environment =
        EnvironmentWith({"DISPLAY=" + xServer.display(), "QT_QPA_PLATFORM=xcb"});
    const fs::path program = InstallProgramFolder(folder, 3, 19200, printer);
    std::optional<Process> line;
    std::optional<Process> velloran;
    unsigned long window = 0;
};

TEST_F(RemoteLineEndToEnd, APacedSampleJobArrivesWholeInThePrinterFile)
{
    StartPrinting({});
    const std::string job = SendTheSampleJob();

    EXPECT_TRUE(WaitForSize(printer, job.size(), 10s))
        << "the printer file holds " << SizeOrZero(printer) << " of " << job.size() << " bytes";
    EXPECT_EQ(ReadFileBytes(printer), job);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "COM3"))) << "remote-line left its link behind";
    EXPECT_EQ(CloseTheHangUpBoxAndTheWindow(), "");
}

TEST_F(RemoteLineEndToEnd, AJobGoesOnAfterTheLineIsUnpluggedAndPluggedInAgain)
{
    constexpr std::size_t unplugAfter = 1500;
    StartPrinting({"--unplug", std::to_string(unplugAfter), "--unplugged", "2"});
    const std::string job = SendTheSampleJob();
    ASSERT_GT(job.size(), unplugAfter);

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

    // The unplug was boxed; the end of --once is a second hang-up, not boxed
    // again while the first box is open.
    EXPECT_EQ(CloseTheHangUpBoxAndTheWindow(), "");
}

} // namespace
