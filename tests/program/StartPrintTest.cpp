// STARTPRINT in the configuration: once the start-up has reached the port
// (open, or waited for), the window does what START PRINT does, with the same
// statuses and the same boxes when the printer cannot be opened; a value that
// is no number is refused as other numbers are, and the window stays in test mode.
#include "RelayFixture.h"

#include "util/TestBytes.h"

#include <gtest/gtest.h>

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
        StartPrintCase{"APrinterThatCannotBeOpenedIsBoxedAndTestModeStays", "STARTPRINT=1\n", true,
                       "/nonexistent-folder/printer.out", {Error("File not found.")}, TestModeAtStart}),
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

} // namespace
