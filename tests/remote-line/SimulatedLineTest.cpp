/*
 * Exercises SimulatedLine against real pseudo-terminals and symbolic links in a temporary folder.
 * Each test makes a line at a link, plays the program by opening that link, and checks what
 * arrives and what is left in the folder. The link's life is tied to the line object, so several
 * tests put the line in an inner scope and look at the folder after it. Sends depend on whether
 * the other end is open: they deliver, wait or report Closed.
 */
#include "SimulatedLine.h"

#include "util/ReadFd.h"
#include "util/TempDir.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <future>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SendResult = SimulatedLine::SendResult;

// Looks at the entry itself without following it, so a dangling link counts as existing. A plain
// fs::exists would report it as gone and hide a link left behind.
bool Exists(const fs::path& entry)
{
    return fs::exists(fs::symlink_status(entry));
}

// The program's side: the line's end opened through its link.
UniqueFd OpenPort(const fs::path& link)
{
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
    return UniqueFd(::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

TEST(SimulatedLine, LinksItsEndInTheFolderAndRemovesTheLinkWhenItEnds)
{
    const TempDir folder;
    const fs::path link = folder / "COM4";
    {
        const SimulatedLine line(link);
        EXPECT_TRUE(line.DevicePath().starts_with("/dev/pts/")) << line.DevicePath();
        EXPECT_EQ(fs::read_symlink(link), line.DevicePath());
    }
    EXPECT_FALSE(Exists(link));
}

TEST(SimulatedLine, ReplacesOnlyALinkWhoseDeviceIsGone)
{
    const TempDir folder;
    const fs::path dangling = folder / "COM1";
    fs::create_symlink("/dev/pts/does-not-exist", dangling);
    const fs::path file = folder.writeFile("COM2", "an administrator's file");
    const fs::path live = folder / "COM3";
    // /dev/null exists, so this link leads to a live device and must be refused, unlike the
    // dangling one.
    fs::create_symlink("/dev/null", live);

    { const SimulatedLine line(dangling); }
    EXPECT_FALSE(Exists(dangling));
    for (const fs::path& taken : {file, live}) {
        EXPECT_THROW(SimulatedLine{taken}, LineError) << taken;
        EXPECT_TRUE(Exists(taken)) << taken;
    }
    EXPECT_EQ(ReadFileBytes(file), "an administrator's file");
    EXPECT_EQ(fs::read_symlink(live), "/dev/null");
    EXPECT_THROW(SimulatedLine(folder / "no-folder" / "COM1"), LineError);
}

TEST(SimulatedLine, LeavesALinkThatNoLongerLeadsToIt)
{
    const TempDir folder;
    const fs::path link = folder / "COM1";
    {
        const SimulatedLine line(link);
        // The link is swapped while the line still exists, so its clean-up has to check where the
        // link leads and not just its name.
        fs::remove(link);
        fs::create_symlink("/dev/null", link); // someone else's by now
    }
    EXPECT_EQ(fs::read_symlink(link), "/dev/null");
}

TEST(SimulatedLine, SendsEveryByteUnchangedToTheProgramThatOpenedItsEnd)
{
    const TempDir folder;
    const SimulatedLine line(folder / "COM1");
    EXPECT_FALSE(line.IsOpenElsewhere());
    // With no program at the other end the send returns at once instead of waiting for a reader.
    EXPECT_EQ(line.Send("nobody listens"), SendResult::Closed);

    UniqueFd port = OpenPort(folder / "COM1");
    ASSERT_TRUE(port.valid());
    EXPECT_TRUE(line.IsOpenElsewhere());
    const std::string job = AllByteValues(4);
    EXPECT_EQ(line.Send(job), SendResult::Sent);
    EXPECT_EQ(ReadUpTo(port.get(), job.size(), 5s), job);

    port.reset();
    EXPECT_FALSE(line.IsOpenElsewhere());
    EXPECT_EQ(line.Send("after the hang-up"), SendResult::Closed);
}

TEST(SimulatedLine, AnUnplugHangsUpAndThePlugInComesBackOnANewDeviceBehindTheLink)
{
    const TempDir folder;
    const fs::path link = folder / "COM1";
    {
        SimulatedLine line(link);
        UniqueFd port = OpenPort(link);
        ASSERT_TRUE(port.valid());

        line.Unplug();
        char byte = 0;
        // Reading 0 bytes is how a hang-up shows; on a line still connected this read would wait
        // for data.
        EXPECT_EQ(::read(port.get(), &byte, 1), 0) << "the program's end did not hang up";
        EXPECT_EQ(fs::read_symlink(link), folder / "COM1.unplugged");
        EXPECT_FALSE(OpenPort(link).valid()) << "the unplugged link leads somewhere";

        port.reset(); // as the program closes a port that hung up
        line.PlugIn();
        // The path is asked for again because the line is on a new device after the plug-in.
        EXPECT_EQ(fs::read_symlink(link), line.DevicePath());
        port = OpenPort(link);
        ASSERT_TRUE(port.valid());
        EXPECT_TRUE(line.IsOpenElsewhere());
        EXPECT_EQ(line.Send("back"), SendResult::Sent);
        EXPECT_EQ(ReadUpTo(port.get(), 4, 5s), "back");
    }
    EXPECT_FALSE(Exists(link));
    // No entry of this name may remain beside the link after the swap.
    EXPECT_FALSE(Exists(folder / "COM1.new"));
}

TEST(SimulatedLine, WaitsWhileTheProgramSideIsFullAndStopsWaitingWhenItCloses)
{
    const TempDir folder;
    const SimulatedLine line(folder / "COM1");
    UniqueFd port = OpenPort(folder / "COM1");
    ASSERT_TRUE(port.valid());

    // Far more than the line's buffers hold: the send waits for the reader.
    const std::string job = RandomBytes(1 << 20, 7);
    // Sent from a second thread, since the call cannot finish until this one has read enough of
    // the 1,048,576 bytes.
    auto sending = std::async(std::launch::async, [&] { return line.Send(job); });
    EXPECT_EQ(ReadUpTo(port.get(), job.size(), 5s), job);
    EXPECT_EQ(sending.get(), SendResult::Sent);

    // A reader that stops reading, then goes away, ends a waiting send.
    sending = std::async(std::launch::async, [&] { return line.Send(job); });
    // Still unfinished after 300 ms, which shows that the send is waiting before the reader goes
    // away.
    EXPECT_EQ(sending.wait_for(300ms), std::future_status::timeout);
    port.reset();
    EXPECT_EQ(sending.get(), SendResult::Closed);
}

} // namespace
