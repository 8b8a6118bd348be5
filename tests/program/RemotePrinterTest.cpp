// Print queues and network printers as PRINTDEVICE, against a real private
// CUPS scheduler whose raw queue prints to a listener playing a printer's raw
// port: every remote job arrives as one job, byte for byte; a destination that
// does not exist is refused at START PRINT; a printer that is down for a while
// gets the job whole once it is back.
#include "RelayFixture.h"

#include "util/LocalPrintServer.h"
#include "util/TestBytes.h"

#include "vcl/Label.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int JobWaitMs = 30000;
const std::string Queue = "relay";

// One scheduler and one printer for the whole suite: starting a scheduler
// takes a while.
class RemotePrinter : public RelayFixture {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<LocalPrintServer>(Queue);
        listener = &server->Printer();
        cupsd = &server->Cupsd();
    }
    static void TearDownTestSuite()
    {
        server.reset();
    }

    void StartWith(const std::string& device)
    {
        ShowWindowPrintingTo(device);
        ClickStart();
    }

    // Sends a job, lets "Print Complete" come, and waits for the printer to
    // have `count` jobs in all.
    void PrintJob(const std::string& bytes, std::size_t count)
    {
        SendBatch(bytes);
        Tick();
        Tick();
        ASSERT_TRUE(StatusBecomes("Print Complete"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener->Jobs().size() >= count; }, JobWaitMs))
            << listener->Jobs().size() << " jobs; the scheduler's log:\n" << cupsd->Log();
    }

    // Prints to the listener's port straight; it reads `bytes`, then goes
    // down, losing the job it was reading.
    void PrinterReadsThenGoesDown(const std::string& bytes)
    {
        StartWith("socket://" + listener->Address());
        SendBatch(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener->BytesInProgress() == bytes.size(); }, JobWaitMs));
        listener->GoDown();
    }

    static std::unique_ptr<LocalPrintServer> server;
    static JobListener* listener;
    static PrivateCupsd* cupsd;
};

std::unique_ptr<LocalPrintServer> RemotePrinter::server;
JobListener* RemotePrinter::listener = nullptr;
PrivateCupsd* RemotePrinter::cupsd = nullptr;

TEST_F(RemotePrinter, EachRemoteJobIsOnePrintJobByteForByte)
{
    const std::string forms[] = {
        "cups:" + Queue,
        "IPP://127.0.0.1:" + std::to_string(cupsd->Port()) + "/printers/" + Queue,
        "socket://" + listener->Address(),
    };
    for (const std::string& device : forms) {
        SCOPED_TRACE(device);
        const std::size_t before = listener->Jobs().size();
        StartWith(device);
        EXPECT_EQ(form->Label6->Caption(), device);
        const std::string first = AllByteValues(4) + device;
        const std::string second = "second job\r\n\f" + AllByteValues();
        PrintJob(first, before + 1);
        PrintJob(second, before + 2);
        ClickTest();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, JobWaitMs));
        const std::vector<std::string> jobs = listener->Jobs();
        ASSERT_EQ(jobs.size(), before + 2);
        EXPECT_EQ(jobs[before], first);
        EXPECT_EQ(jobs[before + 1], second);
        EXPECT_TRUE(presenter.boxes.empty());
        form.reset();
    }
    // The queue's jobs are named after the port, so that users find them.
    const std::vector<std::string> titles = cupsd->JobTitles(Queue);
    ASSERT_EQ(titles.size(), 4u);
    for (const std::string& title : titles)
        EXPECT_THAT(title, ::testing::MatchesRegex("COM2 job [0-9]+"));
    EXPECT_NE(titles[0], titles[1]);
}

TEST_F(RemotePrinter, MissingDestinationIsRefusedAtStartPrint)
{
    struct Case {
        std::string device;
        std::string box;
    } cases[] = {
        {"cups:nosuch", "Printer queue not found (nosuch)"},
        {"Socket://127.0.0.1:" + std::to_string(FreeLoopbackPort()), // nobody listens
         "Printer not reachable (127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        StartWith(c.device);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs));
        EXPECT_EQ(presenter.boxes[0].text.substr(0, c.box.size()), c.box);
        // The window shows again what it showed before the click.
        EXPECT_EQ(State(), (Shown{"Test Mode ON", "yellow", false, false, true, false, false, 0}));
        presenter.boxes.clear();
        form.reset();
    }
}

TEST_F(RemotePrinter, PrinterDownForAWhileGetsTheJobWholeOnceBack)
{
    const std::size_t before = listener->Jobs().size();
    const std::string start = AllByteValues(8);
    PrinterReadsThenGoesDown(start);
    printerFails = true;
    const std::string rest = "the rest" + AllByteValues();
    SendBatch(rest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs));
    EXPECT_EQ(presenter.boxes[0].text, "Printer not reachable (" + listener->Address() + ")");
    EXPECT_TRUE(form->Label6->Faulty());
    Tick();
    Tick();
    EXPECT_NE(State().status, "Print Complete");

    listener->ComeBack();
    ASSERT_TRUE(QTest::qWaitFor([] { return PrinterChannel.Unwritten() == 0; }, JobWaitMs));
    Tick();
    Tick();
    EXPECT_TRUE(StatusBecomes("Print Complete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->Jobs().size() == before + 1; }, JobWaitMs));
    EXPECT_EQ(listener->Jobs()[before], start + rest);
    EXPECT_FALSE(form->Label6->Faulty());
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// The printer goes away once it has read the whole job but before the job has
// ended: the end fails, the status stays "Printing...." (the printer does not
// have the job), and the job goes again whole once the printer is back; only
// then "Print Complete" shows.
TEST_F(RemotePrinter, JobWhoseEndFailsIsSentAgainWholeAndOnlyThenComplete)
{
    const std::size_t before = listener->Jobs().size();
    const std::string job = AllByteValues(3);
    PrinterReadsThenGoesDown(job);
    Tick();
    Tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs));
    EXPECT_EQ(presenter.boxes[0].text, "Printer not reachable (" + listener->Address() + ")");
    EXPECT_TRUE(form->Label6->Faulty());
    QTest::qWait(1500); // a retry or two against the printer that is down
    Tick();
    EXPECT_EQ(State().status, "Printing....");

    listener->ComeBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->Jobs().size() == before + 1; }, JobWaitMs));
    EXPECT_EQ(listener->Jobs()[before], job);
    EXPECT_TRUE(StatusBecomes("Print Complete"));
    EXPECT_FALSE(form->Label6->Faulty());
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// The scheduler stops in the middle of a job and starts again: the job is
// kept meanwhile and printed whole, once, when the scheduler is back.
TEST_F(RemotePrinter, SchedulerStoppedMidJobGetsTheJobWholeOnceBack)
{
    const std::size_t before = listener->Jobs().size();
    StartWith("cups:" + Queue);
    const std::string start = AllByteValues(8);
    SendBatch(start);
    cupsd->Stop();
    printerFails = true;
    const std::string rest = "after the restart" + AllByteValues();
    SendBatch(rest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs));
    EXPECT_EQ(presenter.boxes[0].text, "Printer not reachable (" + cupsd->SocketPath() + ")");
    EXPECT_TRUE(form->Label6->Faulty());

    cupsd->Start();
    ASSERT_TRUE(QTest::qWaitFor([] { return PrinterChannel.Unwritten() == 0; }, JobWaitMs));
    Tick();
    Tick();
    EXPECT_TRUE(StatusBecomes("Print Complete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener->Jobs().size() > before; }, JobWaitMs))
        << cupsd->Log();
    QTest::qWait(2000); // a stray second job would come about now
    const std::vector<std::string> jobs = listener->Jobs();
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs[before], start + rest);
    EXPECT_FALSE(form->Label6->Faulty());
}

} // namespace
