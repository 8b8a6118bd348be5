// The serial line hangs up after the last byte of a job, as when the remote
// machine has printed and is switched off: the job ends at the idle tick all
// the same, the printer gets it whole, and the window says that the line was
// lost. Once the line is back, the next bytes are a new job. Both for a
// printer file and for a network printer's raw port, where a job that is
// never ended is never printed.
#include "RelayFixture.h"

#include "util/JobListener.h"
#include "util/Links.h"
#include "util/TestBytes.h"
#include "vcl/Label.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int WaitLimitMs = 10000;
constexpr int JobWaitMs = 30000;
const BoxRecord LineDisconnected{BoxRecord::Error, "VELLORAN", "Line disconnected (COM2)"};

enum class Printer { File, NetworkPort };

class LineLost : public RelayFixture, public ::testing::WithParamInterface<Printer> {
protected:
    void StartPrinting()
    {
        const std::string device =
            GetParam() == Printer::File ? PrinterPath() : "socket://" + networkPrinter.Address();
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + device + "\n");
        LinkPort(2);
        ShowWindow();
        ClickStart();
        ASSERT_EQ(State().status, "Waiting for Data..");
    }

    // The remote machine prints `job` and is switched off; the ticks that
    // follow find nothing new.
    void JobThenLineGone(const std::string& job)
    {
        SendBatch(job);
        barAtLastByte = State().barPosition;
        Tick(); // sees the batch
        UnplugPort();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label7->Faulty(); }, WaitLimitMs));
        Tick();
        // A network printer confirms the job's end after the tick.
        ASSERT_TRUE(StatusBecomes("Line Lost"));
    }

    // Waits until the printer has printed `jobs`, each whole (a printer file
    // holds them one after the other), and nothing else.
    void ExpectPrinted(const std::vector<std::string>& jobs)
    {
        if (GetParam() == Printer::File) {
            const std::string all = std::accumulate(jobs.begin(), jobs.end(), std::string());
            EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(PrinterPath()) == all; }, JobWaitMs))
                << "the printer file holds " << ReadFileBytes(PrinterPath()).size() << " of " << all.size()
                << " bytes";
            // The port watcher hands bytes on before the window hears of them.
            EXPECT_TRUE(QTest::qWaitFor([&] { return form->Cm1.AllNoticed(); }, JobWaitMs));
            return;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return networkPrinter.Jobs().size() >= jobs.size(); }, JobWaitMs))
            << networkPrinter.Jobs().size() << " of " << jobs.size() << " jobs printed";
        QTest::qWait(200); // a stray further job would come about now
        EXPECT_TRUE(networkPrinter.Jobs() == jobs) << networkPrinter.Jobs().size() << " jobs printed";
    }

    // Still in print mode, the timer stopped, the bar where the job left it.
    Shown LineLostShown() const { return {"Line Lost", "red", true, false, false, true, true, barAtLastByte}; }

    // After oneJob: the printer has it alone, and the hang-up was the one box.
    void ExpectPrintedOnlyTheJob()
    {
        ExpectPrinted({oneJob});
        EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{LineDisconnected});
    }

    const std::string oneJob = "one job\r\n\f" + AllByteValues();
    JobListener networkPrinter;
    int barAtLastByte = 0;
};

TEST_P(LineLost, TheJobEndsAtTheIdleTickAndTheNextBytesAreANewJob)
{
    StartPrinting();
    const std::string first = AllByteValues(2) + "first job\r\n\f";
    JobThenLineGone(first);
    EXPECT_EQ(State(), LineLostShown());
    ExpectPrinted({first});
    // A tick that still finds the line down changes nothing and ends nothing more.
    Tick();
    EXPECT_EQ(State(), LineLostShown());
    ExpectPrinted({first});
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{LineDisconnected});

    // The line is back; the status tells how the last job ended until the next one comes.
    const PtyPair pluggedIn;
    RepointLink(dir / "COM2", pluggedIn.slavePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.Connected() && !form->Label7->Faulty(); }, WaitLimitMs));
    EXPECT_EQ(State(), LineLostShown());

    SendBatch(pluggedIn, "s");
    EXPECT_EQ(State(), (Shown{"Printing....", "red", true, true, false, true, true, barAtLastByte + 1}));
    const std::string second = "s" + AllByteValues() + "second job\r\n\f";
    SendBatch(pluggedIn, second.substr(1));
    Tick();
    Tick();
    EXPECT_TRUE(StatusBecomes("Print Complete"));
    ExpectPrinted({first, second});
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{LineDisconnected});
}

TEST_P(LineLost, TestModeAfterwardsEndsPrintModeAndPrintsNothingMore)
{
    StartPrinting();
    JobThenLineGone(oneJob);
    ASSERT_EQ(State(), LineLostShown());
    ClickTest();
    EXPECT_EQ(State(), (Shown{"Test Mode", "red", false, false, true, false, false, barAtLastByte}));
    EXPECT_FALSE(PrinterChannel.IsOpen());
    ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, JobWaitMs));
    ExpectPrintedOnlyTheJob();
}

TEST_P(LineLost, ClosingAfterwardsPrintsNothingMore)
{
    StartPrinting();
    JobThenLineGone(oneJob);
    ASSERT_EQ(State(), LineLostShown());
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Cm1.Active());
    EXPECT_FALSE(PrinterChannel.IsOpen());
    EXPECT_FALSE(PrinterChannel.Closing());
    ExpectPrintedOnlyTheJob();
}

INSTANTIATE_TEST_SUITE_P(Printers, LineLost, ::testing::Values(Printer::File, Printer::NetworkPort),
                         [](const auto& info) { return info.param == Printer::File ? "File" : "NetworkPort"; });

// In test mode there is no job to end: a tick with the line down changes
// nothing (the port's label alone shows the lost line).
TEST_F(RelayFixture, TestModeTicksWithTheLineDownChangeNothing)
{
    StartUsual();
    SendBatch("t");
    const Shown before{"Test Mode ON", "red", false, false, true, false, false, 0};
    ASSERT_EQ(State(), before);
    UnplugPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label7->Faulty(); }, WaitLimitMs));
    Tick();
    Tick();
    EXPECT_EQ(State(), before);
}

} // namespace
