// A printer that fails and comes back: nothing of the job is lost, completion
// is not announced while part of it is held, memory stays bounded, one box per
// failure with the printer's name in red meanwhile, and the window leaves
// print mode and closes at once, saying how much of the job was given up.
#include "RelayFixture.h"

#include "rtl/ErrorMessages.h"

#include "util/ReadFd.h"
#include "util/TestBytes.h"

#include "vcl/Label.h"
#include "vcl/ProgressBar.h"

#include <QCheckBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const BoxRecord BrokenPipe{BoxRecord::Error, "VELLORAN", "I/O error 32."};
const BoxRecord Stalled{BoxRecord::Error, "VELLORAN", "Printer not responding."};

BoxRecord Dropped(std::size_t count)
{
    return {BoxRecord::Error, "VELLORAN",
            "Printer not responding: " + std::to_string(count) + " bytes of the job were not printed."};
}

// The printer is a FIFO whose reader (the test) can go away and come back.
// Jobs are kept on disk, and 1 MiB of them may wait there for the printer.
class PrinterFault : public RelayFixture {
protected:
    void SetUp() override
    {
        printerFails = true;
        ASSERT_EQ(::mkfifo(FifoPath().c_str(), 0600), 0);
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + FifoPath() + "\n" + JobFolderSetting());
        LinkPort(2);
        ShowWindow();
        ConnectPrinter();
        ClickStart();
        ASSERT_TRUE(PrinterChannel.IsOpen());
    }
    void TearDown() override
    {
        RelayFixture::TearDown();
        PrinterChannel.SetStallLimit(PrinterOutput::DefaultStallLimit);
        DisconnectPrinter();
    }

    virtual std::string JobFolderSetting() const { return "SPOOLLIMIT=1\n"; }
    // Past the limit, on disk or in memory, the port is left unread.
    void ExpectPortLeftUnreadPastAMebibyte();
    // Closing with the printer gone ends at once and boxes `what` became of the job.
    void ExpectClosingEndsWithinTheBoundAndSays(const BoxRecord& what);
    std::string FifoPath() const { return (dir / "printer.fifo").string(); }
    void ConnectPrinter()
    {
        reader_ = ::open(FifoPath().c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
    }
    void DisconnectPrinter()
    {
        if (reader_ >= 0)
            ::close(reader_);
        reader_ = -1;
    }
    // What the printer has received since the last call.
    std::string Printed() const { return ReadAvailable(reader_); }
    std::size_t BytesInFifo() const
    {
        int count = 0;
        return ::ioctl(reader_, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
    }
    // Reads the printer on a thread of its own, while the window runs, until
    // `job`'s size has arrived or nothing comes for a long while.
    void ExpectPrinted(const std::string& job)
    {
        ASSERT_EQ(::fcntl(reader_, F_SETFL, 0), 0);
        std::string printed;
        std::atomic<bool> readerDone = false;
        std::thread printer([&] {
            printed = ReadUpTo(reader_, job.size(), std::chrono::seconds(20));
            readerDone = true;
        });
        const bool readInTime = QTest::qWaitFor([&] { return readerDone.load(); }, 30000);
        printer.join();
        const bool allPrinted = readInTime && printed.size() == job.size();
        ASSERT_TRUE(allPrinted) << "printed " << printed.size() << " of " << job.size() << " bytes";
        EXPECT_TRUE(printed == job) << "printed " << printed.size() << " of " << job.size() << " bytes";
    }

private:
    int reader_ = -1;
};

TEST_F(PrinterFault, BytesAFailedWriteKeptAreSentAheadOfLaterOnesAndTheFailureIsBoxedOnce)
{
    SendBatch("one ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterChannel.Unwritten() == 0; }, 10000));
    EXPECT_EQ(Printed(), "one ");
    DisconnectPrinter();

    SendBatch("two ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 10000));
    EXPECT_TRUE(form->Label6->Faulty());
    EXPECT_EQ(form->Label6->Fault(), "I/O error 32");
    SendBatch("three ");
    QTest::qWait(1500); // the printer is retried meanwhile, and fails the same way
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{BrokenPipe});
    EXPECT_EQ(PrinterChannel.Unwritten(), 10u);

    ConnectPrinter();
    SendBatch("four");
    ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterChannel.Unwritten() == 0; }, 10000));
    EXPECT_EQ(Printed(), "two three four");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Label6->Faulty(); }, 10000)) << "still red";
    EXPECT_EQ(form->ProgressBar1->Position(), 4);
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

TEST_F(PrinterFault, JobIsNotCompleteWhileThePrinterHoldsPartOfIt)
{
    DisconnectPrinter();
    SendBatch("held");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 10000));
    Tick(); // sees the batch
    Tick(); // quiet, but "held" is not printed
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_TRUE(form->Timer1.Enabled());

    ConnectPrinter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterChannel.Unwritten() == 0; }, 10000));
    Tick();
    EXPECT_EQ(Printed(), "held");
    EXPECT_EQ(State(), (Shown{"Print Complete", "red", true, false, false, true, true, 100}));
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{BrokenPipe});
}

class PrinterFaultWithoutJobFolder : public PrinterFault {
protected:
    std::string JobFolderSetting() const override { return "SPOOLLIMIT=0\n"; }
};

void PrinterFault::ExpectClosingEndsWithinTheBoundAndSays(const BoxRecord& what)
{
    DisconnectPrinter();
    SendBatch("job");
    form->close();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{BrokenPipe, what}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Cm1.Active());
    EXPECT_FALSE(PrinterChannel.IsOpen());
    EXPECT_FALSE(PrinterChannel.Closing());
    EXPECT_FALSE(form->CheckBox1->isChecked());
}

// The job stays in its file, for the next start to print.
TEST_F(PrinterFault, ClosingEndsWithinTheBoundAndLeavesTheJobInTheFolder)
{
    ExpectClosingEndsWithinTheBoundAndSays(
        {BoxRecord::Error, "VELLORAN",
         "I/O error 32: 3 bytes wait in the job folder for the next START PRINT or start."});
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "jobs/COM2"))
        if (entry.path().extension() == ".job")
            kept.push_back(ReadFileBytes(entry.path()));
    EXPECT_EQ(kept, std::vector<std::string>{"job"});
}

TEST_F(PrinterFaultWithoutJobFolder, ClosingEndsWithinTheBoundAndSaysHowManyBytesWereNotPrinted)
{
    ExpectClosingEndsWithinTheBoundAndSays(Dropped(3));
}

// The printer fails in each of the ways printers do; TEST MODE leaves print
// mode at once all the same, the window stays responsive throughout, the
// bytes the printer did not take are counted in one box and wait in the job
// folder, and START PRINT works again.
TEST_F(RelayFixture, TestModeAfterAPrinterFailureLeavesPrintModeAtOnceAndSaysWhatWaits)
{
    printerFails = true;
    const std::string fifo = (dir / "printer.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int fifoReader = -1;
    PtyPair ptyPrinter; // a character-device printer: blocking writes
    const std::string stalledJob(2048, 's'); // sent 32 times: more than a pty holds
    struct Case {
        std::string what;
        std::string device;
        std::function<void()> connect, fail;
        std::string job;
        std::string failure; // the box
    };
    const std::vector<Case> cases = {
        {"out of paper", "/dev/full", [] {}, [] {}, "0123456789", "Printer out of paper."},
        {"FIFO reader gone", fifo, [&] { fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); },
         [&] { ::close(fifoReader); }, "0123456789", "I/O error 32."},
        {"printer that stopped taking data", ptyPrinter.slavePath(), [] {},
         [] { PrinterChannel.SetStallLimit(std::chrono::milliseconds(300)); }, stalledJob,
         "Printer not responding."},
    };
    LinkPort(2);
    int folders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.boxes.clear();
        const std::string jobFolder = (dir / ("jobs" + std::to_string(++folders))).string();
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + c.device + "\nSPOOL=" + jobFolder + "\n");
        ShowWindow();
        c.connect();
        ClickStart();
        ASSERT_TRUE(PrinterChannel.IsOpen());
        c.fail();
        const int batches = c.job == stalledJob ? 32 : 1;
        for (int sent = 0; sent < batches; ++sent)
            SendBatch(c.job);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 10000));
        EXPECT_LT(LongestPostedWait(std::chrono::milliseconds(500)).count(), 100) << "while failing";
        EXPECT_TRUE(form->Label6->Faulty());
        EXPECT_EQ(form->Label6->Fault() + ".", c.failure);
        const std::size_t held = PrinterChannel.Unwritten();
        EXPECT_GT(held, 0u);

        ClickTest();
        EXPECT_EQ(State(), (Shown{"Test Mode", "red", false, false, true, false, false, batches}));
        EXPECT_LT(LongestPostedWait(std::chrono::milliseconds(500)).count(), 100) << "while closing";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !PrinterChannel.Closing(); }, 20000));
        const std::string waits = BytesKeptMessage(c.failure.substr(0, c.failure.size() - 1), held) + ".";
        EXPECT_EQ(presenter.boxes,
                  (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", c.failure}, {BoxRecord::Error, "VELLORAN", waits}}));
        EXPECT_FALSE(form->Label6->Faulty());

        c.connect();
        ClickStart();
        EXPECT_EQ(State().status, "Waiting for Data..");
        ClickTest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !PrinterChannel.Closing(); }, 20000));
        PrinterChannel.SetStallLimit(PrinterOutput::DefaultStallLimit);
        form.reset();
    }
}

TEST_F(RelayFixture, StartPrintOnAPrinterThatCannotOpenStaysInTestModeForGood)
{
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + (dir / "gone/printer.out").string() + "\n");
    LinkPort(2);
    ShowWindow();
    ClickStart();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", "File not found."}}));
    EXPECT_EQ(State(), (Shown{"Test Mode ON", "yellow", false, false, true, false, false, 0}));

    // With the timer stopped no tick comes to announce a job that never printed.
    SendBatch("a");
    EXPECT_EQ(State(), (Shown{"Test Mode ON", "red", false, false, true, false, false, 0}));
}

// Sends `data` into the line from a thread of its own, as fast as the line
// takes it; stops early when asked.
class LineFeeder {
public:
    LineFeeder(int masterFd, const std::string& data)
        : thread_([this, masterFd, &data] { Feed(masterFd, data); })
    {
    }
    ~LineFeeder()
    {
        stop_ = true;
        thread_.join();
    }
    std::size_t Sent() const { return sent_; }

private:
    void Feed(int fd, const std::string& data)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        while (!stop_ && sent_ < data.size()) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, 100) <= 0)
                continue;
            const ssize_t count = ::write(fd, data.data() + sent_, data.size() - sent_);
            if (count > 0)
                sent_ += static_cast<std::size_t>(count);
            else if (errno != EAGAIN && errno != EINTR)
                return;
        }
    }
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> sent_ = 0;
    std::thread thread_;
};

// The same printer with no jobs kept on disk: 1 MiB may wait in memory.
TEST_F(PrinterFault, PortIsLeftUnreadWhileOverAMebibyteWaitsForThePrinter)
{
    ExpectPortLeftUnreadPastAMebibyte();
}

TEST_F(PrinterFaultWithoutJobFolder, PortIsLeftUnreadWhileOverAMebibyteWaitsForThePrinter)
{
    ExpectPortLeftUnreadPastAMebibyte();
}

void PrinterFault::ExpectPortLeftUnreadPastAMebibyte()
{
    constexpr std::size_t Limit = 1024 * 1024;
    constexpr std::size_t QueueSize = TAfComPort::ReceiveQueueSize;
    const std::string job = RandomBytes(Limit + Limit / 2, 7);

    DisconnectPrinter();
    std::size_t mostHeld = 0;
    const auto watchHeld = [&] { mostHeld = std::max(mostHeld, PrinterChannel.Unwritten()); };
    LineFeeder feeder(line.masterFd(), job);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchHeld(), mostHeld > Limit; }, 30000));
    // Reading stops: the port's queue fills up and stays full, and nothing
    // more is taken into memory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchHeld(), form->Cm1.WaitingCount() == QueueSize; }, 10000));
    QTest::qWait(500);
    watchHeld();
    EXPECT_LE(mostHeld, Limit + QueueSize);
    EXPECT_LT(feeder.Sent(), job.size());
    // Notices go on coming for the bytes left unread; they neither count nor step the bar.
    const std::int32_t count = ReceivedCount;
    const int position = form->ProgressBar1->Position();
    QTest::qWait(1000);
    EXPECT_EQ(ReceivedCount, count);
    EXPECT_EQ(form->ProgressBar1->Position(), position);

    ConnectPrinter();
    // The window goes on handling notices while the printer takes the job.
    ExpectPrinted(job);
}

TEST_F(PrinterFault, PrinterThatStopsTakingDataLeavesTheWindowRunningAndGetsTheJobOnceItReadsAgain)
{
    PrinterChannel.SetStallLimit(std::chrono::milliseconds(300));
    const std::string job = RandomBytes(256 * 1024, 11); // far more than the FIFO holds
    {
        // The reader stays, but reads nothing.
        LineFeeder feeder(line.masterFd(), job);
        ASSERT_TRUE(QTest::qWaitFor([&] { return feeder.Sent() == job.size(); }, 20000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 10000));
    EXPECT_EQ(presenter.boxes.front(), Stalled);
    // The whole job is in: part in the FIFO, the rest held by the program.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->Cm1.WaitingCount() == 0 && PrinterChannel.Unwritten() + BytesInFifo() == job.size(); },
        10000));
    EXPECT_GT(PrinterChannel.Unwritten(), 0u);
    Tick();
    Tick();
    EXPECT_EQ(State().status, "Printing....") << "complete while part of the job is held";

    // No batch and no tick comes: the held bytes go out by themselves.
    ExpectPrinted(job);
    for (const BoxRecord& box : presenter.boxes)
        EXPECT_EQ(box, Stalled);
    Tick();
    EXPECT_EQ(State().status, "Print Complete");
}

} // namespace
