// STARTPRINT in the configuration: once the start-up has reached the port
// (open, or waited for), the window does what START PRINT does, with the same
// statuses and the same boxes when the printer cannot be opened (then print
// mode waits for the printer, with nobody to press START PRINT); a value that
// is no number is refused as other numbers are, and the window stays in test mode.
#include "RelayFixture.h"

#include "rtl/ErrorMessages.h"
#include "util/JobListener.h"
#include "util/TempDir.h"
#include "util/TestBytes.h"
#include "vcl/Label.h"

#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

BoxRecord Error(const std::string& text)
{
    return {BoxRecord::Error, "VELLORAN", text};
}

const Shown TestModeAtStart{"Test Mode ON", "yellow", false, false, true, false, false, 0};
const Shown Waiting{"Waiting for Data..", "green", true, true, false, true, false, 0};

struct StartPrintCase {
    std::string name;
    std::string keys;     // first in [QUARVEN]: the first occurrence of a key counts
    bool portLinked;      // COM2 leads to the pty; otherwise it is waited for
    std::string printer;  // PRINTDEVICE; "" for the usual printer file
    std::vector<BoxRecord> boxes;
    Shown shown;
};

void PrintTo(const StartPrintCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartPrint : public RelayFixture, public ::testing::WithParamInterface<StartPrintCase> {};

TEST_P(StartPrint, StartsAsTheConfigurationSays)
{
    const StartPrintCase& c = GetParam();
    const std::string printer = c.printer.empty() ? PrinterPath() : c.printer;
    WriteIni("[QUARVEN]\n" + c.keys + "COMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + printer + "\n");
    if (c.portLinked)
        LinkPort(2);

    ShowWindow();
    // A printer's failure comes from the writer thread, after the click.
    if (!c.boxes.empty()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 30000)) << "no box came";
    }

    EXPECT_EQ(presenter.boxes, c.boxes);
    EXPECT_EQ(State(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartPrint,
    ::testing::Values(
        StartPrintCase{"NoKeyStartsInTestMode", "", true, "", {}, TestModeAtStart},
        StartPrintCase{"ZeroStartsInTestMode", "STARTPRINT=0\n", true, "", {}, TestModeAtStart},
        StartPrintCase{"OneStartsInPrintMode", "STARTPRINT=1\n", true, "", {}, Waiting},
        StartPrintCase{"HexOneStartsInPrintMode", "STARTPRINT= 0x1\n", true, "", {}, Waiting},
        StartPrintCase{"AWaitedPortStartsInPrintModeAfterItsBox", "STARTPRINT=1\n", false, "",
                       {Error("Invalid port number (COM2)")}, Waiting},
        StartPrintCase{"NoNumberIsRefused", "STARTPRINT=yes\n", true, "",
                       {Error("'yes' is not a valid integer value.")}, TestModeAtStart},
        StartPrintCase{"StartUpStoppedEarlyStaysInTestMode", "STARTPRINT=1\nCOMPORTNO=two\n", true, "",
                       {Error("'two' is not a valid integer value.")}, TestModeAtStart},
        StartPrintCase{"APrinterThatCannotBeOpenedIsBoxedAndPrintModeWaitsForIt", "STARTPRINT=1\n", true,
                       "/nonexistent-folder/printer.out", {Error("File not found.")}, Waiting},
        StartPrintCase{"AFolderForTheJobsThatIsNotThereIsBoxed", "STARTPRINT=1\n", true, "/nonexistent-folder/",
                       {Error(PrinterFolderFailedMessage("/nonexistent-folder/", "File not found") + ".")}, Waiting}),
    [](const ::testing::TestParamInfo<StartPrintCase>& info) { return info.param.name; });

using StartPrintJob = RelayFixture;

TEST_F(StartPrintJob, TheFirstJobPrintsWithNoClick)
{
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nSTARTPRINT=1\nPRINTDEVICE=" + PrinterPath() + "\n");
    LinkPort(2);
    ShowWindow();

    const std::string job = AllByteValues(3);
    SendJob(job, job);
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_TRUE(presenter.boxes.empty());
}

// Print mode asked at start, and a printer that cannot be opened yet (a
// print server not up yet after a power cut): the window stays in print
// mode, the printer's name red with the reason, its failure boxed once; the
// jobs that come meanwhile wait in the job folder and print, in order and
// once, when the printer comes. A button pressed ends the wait.
class StartPrintRetry : public RelayFixture {
protected:
    // One try of START PRINT, as the retry timer makes it.
    void TryAgain() { form->PrintModeRetry.Timer().OnTimer(); }
    // Starts in print mode with the network printer `printerPort` switched
    // off, and waits for the box of its failure.
    void StartWithTheNetworkPrinterOff(JobListener& printerPort)
    {
        printerFails = true;
        printerPort.GoDown();
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nSTARTPRINT=1\nPRINTDEVICE=socket://" + printerPort.Address()
                 + "\n");
        LinkPort(2);
        ShowWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 30000));
    }
};

TEST_F(StartPrintRetry, AFileInAFolderNotThereYetIsWaitedForInPrintModeAndGetsWhatCameMeanwhile)
{
    printerFails = true;
    const std::filesystem::path folder = std::filesystem::path(PrinterPath()).parent_path() / "mounted-later";
    const std::string printer = (folder / "printer.out").string();
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nSTARTPRINT=1\nPRINTDEVICE=" + printer + "\n");
    LinkPort(2);
    ShowWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 30000));
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{Error("File not found.")});
    EXPECT_EQ(State(), Waiting);
    EXPECT_EQ(form->Label6->Fault(), "File not found");
    EXPECT_FALSE(form->PrintModeRetry.Timer().Enabled());

    const std::string job = AllByteValues(2);
    SendBatch(job); // kept, not dropped
    EXPECT_EQ(State().status, "Printing....");
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(printer) == job; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Label6->Faulty(); }, 10000));
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

TEST_F(StartPrintRetry, ANetworkPrinterSwitchedOffIsWaitedForAndBoxedOnce)
{
    JobListener printerPort;
    ASSERT_NO_FATAL_FAILURE(StartWithTheNetworkPrinterOff(printerPort));
    const BoxRecord refused = Error("Printer not reachable (" + printerPort.Address() + ")");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{refused});
    EXPECT_EQ(State(), Waiting);
    EXPECT_TRUE(form->Label6->Faulty());

    const std::string job = AllByteValues(2);
    SendBatch(job);
    QTest::qWait(2500); // refused again meanwhile: quietly
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{refused});
    printerPort.ComeBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printerPort.BytesInProgress() == job.size(); }, 30000));
    Tick();
    Tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printerPort.Jobs() == std::vector<std::string>{job}; }, 30000));
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{refused});
}

// Two jobs the remote machine sends with a quiet tick between them, while
// the printer is away: the printer gets two jobs, in order, each once, and
// the window says "Print Complete" only once it has them.
TEST_F(StartPrintRetry, JobsSentApartWhileTheNetworkPrinterIsAwayReachItAsJobsOfTheirOwn)
{
    JobListener printerPort;
    ASSERT_NO_FATAL_FAILURE(StartWithTheNetworkPrinterOff(printerPort));

    const std::string first = "first job\f";
    const std::string second = "second job\f";
    for (const std::string& job : {first, second}) {
        SendBatch(job);
        Tick();
        Tick(); // quiet: the job has ended
        EXPECT_EQ(State().status, "Printing....");
    }
    printerPort.ComeBack();
    const auto received = [&] {
        std::size_t bytes = printerPort.BytesInProgress();
        for (const std::string& job : printerPort.Jobs())
            bytes += job.size();
        return bytes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return received() == first.size() + second.size(); }, 30000));
    Tick(); // quiet ticks once the printer has every byte change nothing
    ASSERT_TRUE(StatusBecomes("Print Complete"));
    EXPECT_EQ(printerPort.Jobs(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(printerPort.Connections(), 2u);
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// A START PRINT that fails at once (the printer is the program's own port)
// is tried again at every tick of its timer, boxed once while it fails the
// same way; the user's own START PRINT ends the tries.
TEST_F(StartPrintRetry, AFailureAtOnceIsTriedAgainQuietlyUntilAButtonIsPressed)
{
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nSTARTPRINT=1\nPRINTDEVICE=COM2\n");
    LinkPort(2);
    ShowWindow();
    const BoxRecord refused = Error("Printer device is the program's own serial port (COM2)");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{refused});
    EXPECT_EQ(State(), TestModeAtStart);
    EXPECT_TRUE(form->PrintModeRetry.Timer().Enabled());
    EXPECT_EQ(form->PrintModeRetry.Timer().Interval(), 10000);

    TryAgain();
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{refused}) << "the same failure was boxed again";
    EXPECT_TRUE(form->PrintModeRetry.Timer().Enabled());

    form->Button1->click(); // the user's own try: its failure is boxed, and the tries end
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{refused, refused}));
    EXPECT_FALSE(form->PrintModeRetry.Timer().Enabled());
    TryAgain();
    EXPECT_EQ(presenter.boxes.size(), 2u) << "tried again after a button was pressed";
    EXPECT_EQ(State(), TestModeAtStart);
}

TEST_F(StartPrintRetry, TestModePressedEndsTheWait)
{
    const std::filesystem::path folder = std::filesystem::path(PrinterPath()).parent_path() / "mounted-later";
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nSTARTPRINT=1\nPRINTDEVICE=" + (folder / "printer.out").string()
             + "\n");
    LinkPort(2);
    ShowWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 30000));
    form->Button2->click();
    EXPECT_EQ(State().status, "Test Mode");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PrinterChannel.Closing(); }, 30000));
    std::filesystem::create_directory(folder);
    QTest::qWait(2500); // a try would come within a second
    EXPECT_FALSE(std::filesystem::exists(folder / "printer.out")) << "the printer was tried after TEST MODE";
    form->Button1->click(); // the user's own START PRINT opens it at once
    EXPECT_TRUE(std::filesystem::exists(folder / "printer.out"));
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

} // namespace
