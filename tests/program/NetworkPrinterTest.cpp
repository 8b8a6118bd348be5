// Network printers that behave as real ones do, played by real listeners:
// "Print Complete" shows only once the printer has the job, each job arrives
// once, a printer that does not take the job is boxed within its limit and
// never shown as done, and no byte taken in print mode is dropped uncounted.
// Each case prints what the user sees and when ("seen:" lines).
#include "RelayFixture.h"

#include "util/JobListener.h"
#include "util/StuckPeer.h"
#include "util/TestBytes.h"

#include "printer/channel/PrinterTimings.h"
#include "vcl/Label.h"

#include <QCheckBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int BoxWaitMs = 45000;
// What the pty playing the line takes in one write without blocking the test.
constexpr std::size_t JobBytes = 3000;

class NetworkPrinter : public RelayFixture {
protected:
    void TearDown() override
    {
        RelayFixture::TearDown();
        PrinterChannel.SetTimings({});
    }

    void StartWith(const std::string& device)
    {
        ShowWindowPrintingTo(device);
        ClickStart();
        started_ = Clock::now();
    }

    // The remote machine sends `job` and stops; the window's idle ticks come.
    void SendJobAndStop(const std::string& job)
    {
        SendBatch(job);
        Tick();
        Tick();
        idle_ = Clock::now();
    }

    bool BoxCame(std::size_t count = 1, int limitMs = BoxWaitMs)
    {
        return QTest::qWaitFor([&] { return presenter.boxes.size() >= count; }, limitMs);
    }

    // Prints what the user sees now, and how long after the idle tick.
    void Seen(const std::string& what)
    {
        const double after = std::chrono::duration<double>(Clock::now() - idle_).count();
        std::printf("seen: %s: \"%s\"%s, %.1f s after the idle tick\n", what.c_str(), State().status.c_str(),
                    presenter.boxes.empty() ? "" : (", box \"" + presenter.boxes.back().text + "\"").c_str(), after);
    }

    static std::vector<std::string> NonEmpty(const std::vector<std::string>& jobs)
    {
        // A connection that carried nothing prints nothing.
        std::vector<std::string> printed;
        for (const std::string& job : jobs)
            if (!job.empty())
                printed.push_back(job);
        return printed;
    }

    Clock::time_point started_{};
    Clock::time_point idle_{};
};

// A printer that shuts its sending side at accept and reads everything.
TEST_F(NetworkPrinter, HalfClosingPrinterGetsEachJobOnceWithoutABox)
{
    JobListener printer(JobListener::HalfClosesAtAccept);
    StartWith("socket://" + printer.Address());
    const std::string first = RandomBytes(JobBytes, 1);
    const std::string second = "second" + AllByteValues(2);
    for (const std::string& job : {first, second}) {
        SendJobAndStop(job);
        ASSERT_TRUE(StatusBecomes("Print Complete"));
        Seen("half-closing printer");
    }
    ClickTest();
    ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, BoxWaitMs));
    EXPECT_EQ(NonEmpty(printer.Jobs()), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes.front().text;
}

// A printer that reads 800 bytes a second: the job is complete only once
// it has read the last byte.
TEST_F(NetworkPrinter, SlowPrinterIsCompleteOnlyOnceItHasReadTheWholeJob)
{
    JobListener printer(JobListener::ReadsSlowly);
    StartWith("socket://" + printer.Address());
    const std::string job = RandomBytes(JobBytes, 2);
    SendJobAndStop(job);
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_LT(printer.BytesInProgress(), job.size());
    ASSERT_TRUE(StatusBecomes("Print Complete", BoxWaitMs));
    Seen("printer reading 800 B/s, 3,000-byte job");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printer.Jobs().empty(); }, 1000));
    EXPECT_EQ(printer.Jobs(), std::vector<std::string>{job});
    EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes.front().text;
}

// A printer that closes every connection at once, reading nothing: never
// "Print Complete"; one box, the label red; leaving print mode counts the
// job, which waits in the job folder.
TEST_F(NetworkPrinter, PrinterThatClosesAtOnceIsNeverCompleteAndTheJobIsCounted)
{
    JobListener printer(JobListener::ClosesAtOnce);
    printerFails = true;
    StartWith("socket://" + printer.Address());
    SendJobAndStop(RandomBytes(JobBytes, 3));
    ASSERT_TRUE(BoxCame());
    Seen("printer closing at once");
    EXPECT_EQ(presenter.boxes[0].text, "Printer not reachable (" + printer.Address() + ")");
    EXPECT_TRUE(form->Label6->Faulty());
    QTest::qWait(2500); // the job is tried again meanwhile
    Tick();
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_GT(printer.Connections(), 2u);

    const auto closeStart = Clock::now();
    ClickTest();
    ASSERT_TRUE(BoxCame(2));
    EXPECT_LT(Clock::now() - closeStart, PrinterTimings{}.CloseBound());
    EXPECT_EQ(presenter.boxes[1].text,
              "Printer not reachable (" + printer.Address() + "): " + std::to_string(JobBytes)
                  + " bytes wait in the job folder for the next START PRINT or start.");
    EXPECT_EQ(presenter.boxes.size(), 2u);
}

// A printer that accepts and never reads; the job fits in the socket buffers,
// so the wait for its end gives the printer up (with a short limit here).
TEST_F(NetworkPrinter, PrinterThatNeverReadsIsAStallNeverComplete)
{
    PrinterTimings timings;
    timings.socketJobEnd = std::chrono::seconds(2);
    PrinterChannel.SetTimings(timings);
    StuckPeer printer(StuckPeer::NeverReads);
    StartWith("socket://" + printer.Address());
    SendJobAndStop(RandomBytes(JobBytes, 4));
    ASSERT_TRUE(BoxCame());
    Seen("printer never reading, 3,000-byte job");
    EXPECT_EQ(presenter.boxes[0].text, "Printer not responding.");
    EXPECT_TRUE(form->Label6->Faulty());
    Tick();
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// START PRINT to a printer whose connect is never answered, while the remote
// machine already sends: the box counts the bytes that were not printed.
TEST_F(NetworkPrinter, BlackholedConnectCountsTheBytesTakenMeanwhile)
{
    StuckPeer printer(StuckPeer::NeverAccepts);
    printerFails = true;
    StartWith("socket://" + printer.Address());
    SendJobAndStop(RandomBytes(JobBytes, 5));
    ASSERT_TRUE(BoxCame());
    Seen("blackholed connect at START PRINT");
    EXPECT_EQ(presenter.boxes[0].text, "Printer not reachable (" + printer.Address() + "): "
                                           + std::to_string(JobBytes) + " bytes of the job were not printed.");
    EXPECT_FALSE(form->CheckBox1->isChecked());
}

// START PRINT and TEST MODE, five times, against a printer whose connect is
// never answered, then the window is closed: no session that was left goes
// on connecting, and no box comes from them.
TEST_F(NetworkPrinter, LeftSessionsNeverConnectAndClosingShowsNoBox)
{
    StuckPeer printer(StuckPeer::NeverAccepts);
    ShowWindowPrintingTo("socket://" + printer.Address());
    for (int round = 0; round < 5; ++round) {
        ClickStart();
        ClickTest();
    }
    const auto closeStart = Clock::now();
    form->close();
    const double took = std::chrono::duration<double>(Clock::now() - closeStart).count();
    std::printf("seen: window closed %.1f s after five left sessions, %zu boxes\n", took, presenter.boxes.size());
    EXPECT_LT(Clock::now() - closeStart, PrinterTimings{}.abandonBound * 2);
    EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes.front().text;
    EXPECT_FALSE(PrinterChannel.Closing());
}

// Addresses refused at START PRINT, at once.
TEST_F(NetworkPrinter, OwnPortAndUnsafeQueueNamesAreRefusedAtStartPrint)
{
    struct Case {
        std::string device;
        std::string box;
    } cases[] = {
        {"COM2", "Printer device is the program's own serial port (COM2)"},
        {"com2:", "Printer device is the program's own serial port (COM2)"},
        {(dir / "COM2").string(), "Printer device is the program's own serial port (COM2)"},
        {line.slavePath(), "Printer device is the program's own serial port (COM2)"},
        {"cups:../admin", "Invalid printer address (cups:../admin)"},
        {"cups:a/b", "Invalid printer address (cups:a/b)"},
        {"cups:a#b", "Invalid printer address (cups:a#b)"},
        {"cups:a b", "Invalid printer address (cups:a b)"},
        {"cups:a\tb", "Invalid printer address (cups:a\tb)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        StartWith(c.device);
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, c.box);
        EXPECT_EQ(State(), (Shown{"Test Mode ON", "yellow", false, false, true, false, false, 0}));
        SendBatch("x"); // nothing goes back down the line
        EXPECT_EQ(form->Cm1.WaitingCount(), 0u);
        presenter.boxes.clear();
        form.reset();
    }
}

} // namespace
