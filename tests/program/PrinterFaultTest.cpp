// A printer that fails and comes back: nothing of the job is lost, completion
// is not announced while part of it is held, memory stays bounded, and the
// window still leaves print mode and closes.
#include "RelayFixture.h"

#include "util/ReadFd.h"
#include "util/TestBytes.h"

#include "vcl/ProgressBar.h"

#include <QCheckBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const BoxRecord BrokenPipe{BoxRecord::Error, "VELLORAN", "I/O error 32."};
const BoxRecord Stalled{BoxRecord::Error, "VELLORAN", "Printer not responding."};

// The printer is a FIFO whose reader (the test) can go away and come back.
class PrinterFault : public RelayFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkfifo(FifoPath().c_str(), 0600), 0);
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + FifoPath() + "\n");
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

TEST_F(PrinterFault, BytesAFailedWriteKeptAreSentAheadOfTheNextBatch)
{
    SendBatch("one ");
    EXPECT_EQ(Printed(), "one ");
    DisconnectPrinter();

    SendBatch("two ");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{BrokenPipe});
    EXPECT_EQ(form->ProgressBar1->Position(), 1) << "a failed batch does not step the bar";
    EXPECT_EQ(PrinterChannel.Unwritten(), 4u);
    SendBatch("three ");
    EXPECT_EQ(presenter.boxes.size(), 2u);

    ConnectPrinter();
    SendBatch("four");
    EXPECT_EQ(Printed(), "two three four");
    EXPECT_EQ(form->ProgressBar1->Position(), 2);
    EXPECT_EQ(State().status, "Printing....");
}

TEST_F(PrinterFault, JobIsNotCompleteWhileThePrinterHoldsPartOfIt)
{
    DisconnectPrinter();
    SendBatch("held");
    Tick(); // sees the batch
    Tick(); // quiet, but "held" is not printed: the retry fails again
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{BrokenPipe, BrokenPipe}));
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_TRUE(form->Timer1.Enabled());

    ConnectPrinter();
    Tick();
    EXPECT_EQ(Printed(), "held");
    EXPECT_EQ(State(), (Shown{"Print Complete", "red", true, false, false, true, true, 100}));
}

TEST_F(PrinterFault, TestModeTriesTheHeldBytesAndStaysInPrintModeWhileTheyFail)
{
    DisconnectPrinter();
    SendBatch("last words");
    ClickTest();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{BrokenPipe, BrokenPipe}));
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(PrinterChannel.IsOpen());
    EXPECT_EQ(State().status, "Printing....");

    ConnectPrinter();
    ClickTest();
    EXPECT_EQ(Printed(), "last words");
    EXPECT_FALSE(PrinterChannel.IsOpen());
    EXPECT_EQ(State(), (Shown{"Test Mode", "red", false, false, true, false, false, 0}));
}

TEST_F(PrinterFault, ClosingCompletesWhenTheHeldBytesCannotBeWritten)
{
    DisconnectPrinter();
    SendBatch("lost");
    form->close();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{BrokenPipe, BrokenPipe}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Cm1.Active());
    EXPECT_FALSE(PrinterChannel.IsOpen());
    EXPECT_FALSE(form->CheckBox1->isChecked());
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

TEST_F(PrinterFault, PortIsLeftUnreadWhileOverAMebibyteWaitsForThePrinter)
{
    constexpr std::size_t Limit = 1024 * 1024;
    constexpr std::size_t QueueSize = 4096;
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
