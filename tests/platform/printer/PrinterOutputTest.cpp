// The printer channel on real files, FIFOs, ptys (standing in for printer
// character devices: blocking writes, a reader that stops or goes) and
// /dev/full. The channel is driven from a stand-in window thread, as the
// window drives it.
#include "ShortTimings.h"
#include "printer/destinations/PrinterDestinations.h"
#include "printer/destinations/PrinterStatus.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "util/ChannelFixture.h"
#include "util/ChildProcess.h"
#include "util/JobListener.h"
#include "util/Pty.h"
#include "util/ReadFd.h"
#include "util/StuckPeer.h"
#include "util/TempDir.h"
#include "util/Terminal.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <linux/lp.h>
#include <pty.h>
#include <termios.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using PrinterOutputTest = ChannelFixture;

// "<message>|<errno>" of what `action` threw, or "" when it did not throw.
std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& error) {
        return error.Message() + "|" + std::to_string(error.ErrorCode);
    }
    return {};
}

// "<detail>|<errno>" of the EInOutError `action` threw, or "" when it did not throw.
std::string DetailOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& error) {
        return error.Detail + "|" + std::to_string(error.ErrorCode);
    }
    return {};
}

// The channel with short limits, for tests that wait out the rest after a
// failure or a close limit.
class PrinterOutputShortLimitsTest : public PrinterOutputTest {
protected:
    PrinterOutputShortLimitsTest() : PrinterOutputTest(ShortTimings()) {}
};

// Reads `size` bytes from a pty printer's other end; a master whose slave is
// not open yet reports a hang-up, so it is read again until the bytes came.
std::string ReadPty(int master, std::size_t size)
{
    std::string text;
    WaitUntil([&] {
        text += ReadUpTo(master, size - text.size(), 10ms);
        return text.size() >= size;
    });
    return text;
}

TEST_F(PrinterOutputTest, FileGetsEveryByteUnchangedAndIsEmptiedByTheNextOpen)
{
    const std::string bytes = AllByteValues(3);
    dir.writeFile("out.prn", "left from before");
    Open(PathOf("out.prn"));
    EXPECT_EQ(ReadFileBytes(dir / "out.prn"), "");
    Write(bytes.substr(0, 10));
    Write(bytes.substr(10));
    Close();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(ReadFileBytes(dir / "out.prn"), bytes);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Closed:|0|dropped 0"});

    Open(PathOf("out.prn"));
    Write("second");
    Close();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(ReadFileBytes(dir / "out.prn"), "second");
}

TEST_F(PrinterOutputTest, SerialPrinterInItsDefaultModeGetsEveryByteUnchanged)
{
    // A terminal as the system sets it up, with output processing on (LF
    // would go out as CR LF), as a serial printer's /dev/ttyUSBn is.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    ASSERT_TRUE(settings.c_oflag & OPOST) << "the pty came without output processing";
    ::close(slave);

    const std::string bytes = AllByteValues(1);
    Open(name);
    Write(bytes);
    EXPECT_EQ(ReadUpTo(master, bytes.size() + 16, 2s), bytes);
    Close();
    EXPECT_TRUE(WaitUntilClosed());
    ::close(master);
}

TEST_F(PrinterOutputTest, FailedOpensSayWhyAtOnce)
{
    const std::string regularFile = dir.writeFile("plain.txt", "x").string();
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    struct Case {
        std::string what;
        std::string name;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing folder", PathOf("missing/out.prn"), "File not found|2"},
        {"path through a file", regularFile + "/out.prn", "Invalid filename|20"},
        {"missing folder for the jobs", PathOf("missing") + "/",
         PrinterFolderFailedMessage(PathOf("missing") + "/", "File not found") + "|2"},
        {"FIFO without reader", PathOf("fifo"), "I/O error 6|6"},
        {"empty name", "", "Invalid filename|22"},
        {"name too long", PathOf(std::string(300, 'n')), "Invalid filename|36"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureOf([&] { Open(c.name); }), c.failure) << c.what;
        EXPECT_FALSE(OnUi([&] { return channel.IsOpen(); })) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(FailureOf([&] { Write("x"); }), "I/O error 9|9");
}

TEST_F(PrinterOutputTest, ReadOnlyFolderRefusesTheFile)
{
    // The child may run as uid 65534, which must be able to reach both folders.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir / "writable");
    fs::create_directory(dir / "readonly");
    ASSERT_EQ(::chmod(PathOf("writable").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(PathOf("readonly").c_str(), 0555), 0);
    const auto openIn = [&](const std::string& folder) {
        // The destination alone: a forked child must not start threads.
        return RunInChild(
            [&] { return FailureOf([&] { MakePrinterDestination(PathOf(folder + "/out.prn"))->Open(); }); },
            /*dropToNobody=*/true);
    };
    EXPECT_EQ(openIn("writable"), "");
    EXPECT_EQ(openIn("readonly"), "File access denied|13");
    ::chmod(PathOf("readonly").c_str(), 0755);
}

TEST_F(PrinterOutputTest, PrinterDeviceIsNeverCreated)
{
    if (fs::exists("/dev/lp8"))
        GTEST_SKIP() << "this machine has /dev/lp8";
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const std::string failure = FailureOf([&] { Open("LPT9"); });
    fs::current_path(before);
    EXPECT_EQ(failure, "File not found|2");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A printer name that is (or leads to) a session's controlling terminal, as
// a shell's terminal window is, is refused before anything touches the
// terminal: it is not opened, and its settings stay as they were (opening it
// as a printer turns its output processing off).
TEST_F(PrinterOutputTest, AnotherSessionsTerminalIsRefusedAndLeftAsItWas)
{
    const PtyPair terminal;
    MakeCooked(terminal);
    const SessionOnTerminal shell(terminal);
    termios itsSettings{};
    ASSERT_EQ(::tcgetattr(terminal.masterFd(), &itsSettings), 0);
    fs::create_symlink(terminal.slavePath(), dir / "printer");
    for (const std::string& name : {terminal.slavePath(), PathOf("printer")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FailureOf([&] { Open(name); }), "Printer device is another program's terminal (" + name + ")|0");
        EXPECT_FALSE(OnUi([&] { return channel.IsOpen(); }));
        EXPECT_EQ(DetailOf([&] { MakePrinterDestination(name)->Open(); }),
                  name + ": controlling terminal of session " + std::to_string(shell.pid()) + "|0");
    }
    EXPECT_TRUE(SameSettings(LookAt(terminal).settings, itsSettings)) << "the terminal's settings were changed";
}

// Each failure kind is reported once, however many batches follow, and
// closing gives up on what the printer did not take within the bound and
// says how much that was.
TEST_F(PrinterOutputShortLimitsTest, FailingPrinterIsReportedOnceAndClosingDropsWhatItHeldWithTheCount)
{
    const int fifoReader = MakeFifoReader("fifo");
    PtyPair ptyPrinter;
    fs::create_symlink(ptyPrinter.slavePath(), PathOf("pty"));
    struct Case {
        std::string what;
        std::string name;
        std::function<void()> fail; // breaks the printer once it is open
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"out of paper (ENOSPC on a device)", "/dev/full", [] {}, "Printer out of paper|28"},
        {"FIFO reader gone", PathOf("fifo"), [&] { ::close(fifoReader); }, "I/O error 32|32"},
        // Through a link that goes with it, so that a reopen cannot find
        // another program's pty under the same number.
        {"pty printer whose other end is gone", PathOf("pty"),
         [&] {
             ptyPrinter.closeMaster();
             fs::remove(PathOf("pty"));
         },
         "I/O error 5|5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearReports();
        Open(c.name);
        c.fail();
        Write("abc");
        ASSERT_TRUE(WaitForReports(1));
        Write("defg");
        std::this_thread::sleep_for(600ms); // room for retries, and for a second report were it made
        EXPECT_EQ(Unwritten(), 7u);
        Close();
        EXPECT_FALSE(OnUi([&] { return channel.IsOpen(); }));
        ASSERT_TRUE(WaitUntilClosed());
        const std::string errorCode = c.failure.substr(c.failure.find('|'));
        EXPECT_EQ(Reports(), (std::vector<std::string>{
                                 "Failing:" + c.failure,
                                 "Closed:Printer not responding: 7 bytes of the job were not printed" + errorCode
                                     + "|dropped 7"}));
    }
}

TEST_F(PrinterOutputTest, StalledPrinterIsReportedOnceAndGetsEveryByteInOrderOnceItReadsAgain)
{
    const int reader = MakeFifoReader("fifo"); // open, but not read for now
    Open(PathOf("fifo"));
    OnUi([&] { channel.SetStallLimit(300ms); });
    const std::string job = RandomBytes(1024 * 1024, 5); // far more than the FIFO holds
    for (std::size_t at = 0; at < job.size(); at += 4096)
        Write(job.substr(at, 4096)); // each hand-over returns at once
    ASSERT_TRUE(WaitForReports(1));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Failing:Printer not responding|0"});
    EXPECT_GT(Unwritten(), 0u);

    ::fcntl(reader, F_SETFL, 0);
    EXPECT_TRUE(ReadUpTo(reader, job.size(), 10s) == job);
    ASSERT_TRUE(WaitUntil([&] { return Unwritten() == 0; }));
    ASSERT_TRUE(WaitForReports(2));
    EXPECT_EQ(Reports().back(), "Taking:|0");
    ::close(reader);
}

TEST_F(PrinterOutputTest, OpenWhileTheLastChannelClosesWaitsForIt)
{
    const int reader = MakeFifoReader("fifo"); // open, but not read for now
    Open(PathOf("fifo"));
    const std::string lastJob = RandomBytes(256 * 1024, 9);
    Write(lastJob);
    Close();
    dir.writeFile("next.prn", "the period before");
    Open(PathOf("next.prn"));
    Write("next job");
    EXPECT_TRUE(OnUi([&] { return channel.IsOpen() && channel.Closing(); }));
    EXPECT_EQ(ReadFileBytes(dir / "next.prn"), "the period before") << "emptied before the last close ended";

    ::fcntl(reader, F_SETFL, 0);
    EXPECT_TRUE(ReadUpTo(reader, lastJob.size(), 10s) == lastJob);
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(dir / "next.prn") == "next job"; }));
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"Closed:|0|dropped 0"});
    ::close(reader);
}

TEST_F(PrinterOutputTest, DeviceThatComesBackIsOpenedAgainAndGetsTheHeldBytesFirst)
{
    // The printer is named by a link, as COMn and by-id names are; unplugging
    // it and plugging it back gives a new device behind the same name.
    const fs::path link = dir / "printer";
    auto first = std::make_unique<PtyPair>();
    fs::create_symlink(first->slavePath(), link);
    Open(link.string());
    Write("one ");
    EXPECT_EQ(ReadPty(first->masterFd(), 4), "one ");

    first.reset(); // unplugged
    Write("two ");
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"Failing:I/O error 5|5"});
    Write("three");

    PtyPair second; // plugged back
    fs::remove(link);
    fs::create_symlink(second.slavePath(), link);
    EXPECT_EQ(ReadPty(second.masterFd(), 9), "two three");
    ASSERT_TRUE(WaitForReports(2));
    EXPECT_EQ(Reports().back(), "Taking:|0");
    Write(" four");
    EXPECT_EQ(ReadPty(second.masterFd(), 5), " four");
}

TEST_F(PrinterOutputTest, FileIsNeverOpenedAgain)
{
    const std::string file = PathOf("out.prn");
    Open(file);
    Write("kept");
    ASSERT_TRUE(WaitUntil([&] { return Unwritten() == 0; }));
    fs::remove(file); // what a reopen would create anew
    Write(" gone with its file");
    ASSERT_TRUE(WaitUntil([&] { return Unwritten() == 0; }));
    Close();
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrinterOutputTest, AbandonEndsAWriteBlockedOnThePrinter)
{
    const int reader = MakeFifoReader("fifo"); // never read
    Open(PathOf("fifo"));
    Write(std::string(1024 * 1024, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return Unwritten() < 1024 * 1024; }));
    const auto start = std::chrono::steady_clock::now();
    OnUi([&] { channel.Abandon(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a generous limit: a hang is what fails here";
    EXPECT_FALSE(OnUi([&] { return channel.IsOpen() || channel.Closing(); }));
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    ::close(reader);
}

TEST(PrinterCondition, StatusByteInThePrintersWords)
{
    struct Case {
        int status;
        std::optional<std::string> message;
    };
    const int ready = LP_PERRORP | LP_PSELECD | LP_PBUSY;
    const std::vector<Case> cases = {
        {ready, std::nullopt},
        {ready | LP_POUTPA, std::nullopt}, // no fault signalled: the paper line alone says nothing
        {LP_PSELECD | LP_POUTPA, "Printer out of paper"},
        {LP_POUTPA, "Printer out of paper"},
        {0, "Printer offline"},
        {LP_PSELECD, "Printer error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterConditionMessage(c.status), c.message) << "status " << c.status;
}

} // namespace

namespace {

// The line on standard error names the printer (its password masked) and the
// step that failed; the box's message is the same as ever.
TEST_F(PrinterOutputShortLimitsTest, FailuresNameTheDestinationAndTheStep)
{
    EXPECT_EQ(DetailOf([&] { MakePrinterDestination(PathOf("none/out.prn"))->Open(); }),
              PathOf("none/out.prn") + ": open|" + std::to_string(ENOENT));

    const int fifoReader = MakeFifoReader("fifo");
    Open(PathOf("fifo"));
    ::close(fifoReader);
    Write("abc");
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports()[0], "Failing:I/O error 32|32");
    EXPECT_EQ(Details()[0], PathOf("fifo") + ": write");
    Close();
    ASSERT_TRUE(WaitUntilClosed());

    auto gone = std::make_unique<JobListener>();
    const std::string address = "127.0.0.1:" + std::to_string(gone->Port());
    gone.reset(); // its port now refuses connections
    for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
             {"socket://" + address, "socket://" + address},
             {"ipp://alice:S3cret@" + address + "/printers/q", "ipp://alice:***@" + address + "/printers/q"}}) {
        SCOPED_TRACE(name);
        ClearReports();
        Open(name);
        ASSERT_TRUE(WaitForReports(1));
        // The system's reason as the connect (or libcups) gave it.
        EXPECT_TRUE(Reports()[0].starts_with("OpenFailed:Printer not reachable (" + address + ")|")) << Reports()[0];
        EXPECT_EQ(Details()[0], shown + ": connect");
        Close();
    }
}

} // namespace

namespace {

// A printer that cannot be opened after the channel was left to open it: the
// window may hand over bytes until the report reaches it, after the writer
// has given up. Every byte handed over is counted as not printed.
TEST_F(PrinterOutputShortLimitsTest, FailedDeferredOpenCountsEveryByteHandedOverUntilItsReportArrives)
{
    StuckPeer blackhole(StuckPeer::NeverAccepts);
    OnUi([&] {
        channel.Open("socket://" + blackhole.Address());
        channel.Write(std::string(1000, 'a'));
        // The window's thread is busy while the connect runs out (1 s here):
        // the report waits for it, and more bytes come first.
        std::this_thread::sleep_for(2500ms);
        channel.Write(std::string(234, 'b'));
    });
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports()[0], "OpenFailed:" + BytesNotPrintedMessage(PrinterNotReachableMessage(blackhole.Address()), 1234)
                                + "|" + std::to_string(ETIMEDOUT));
    EXPECT_FALSE(OnUi([&] { return channel.IsOpen(); }));
}

} // namespace
