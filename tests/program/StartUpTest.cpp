// Start-up: the configuration file, the speed warning, the port and what the
// information labels show, including the start-ups that stop early.
#include "RelayFixture.h"

#include "util/Links.h"
#include "util/StderrCapture.h"
#include "util/Terminal.h"
#include "util/TestBytes.h"
#include "vcl/Label.h"
#include "vcl/QtUiDispatcher.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

// The refused speed follows this text directly, so the closing " : " is part of what is compared.
// BAUD=110 gives "... : 110", and a start-up without a configuration file gives "... : 0".
const std::string SpeedWarning =
    "BAUD SPEED NOT SUPPORTED. Change the ini file. (600,1200,2400,4800,9600,19200,38400,57600,115200) : ";

// One row of the start-up table: what is on disk first, then what must be seen afterwards. Rows
// fill the fields by position, so a new field belongs at the end with a default, as portFault has,
// or every row must change.
struct StartUpCase {
    std::string name;
    std::optional<std::string> ini; // nullopt: no configuration file at all
    int linkedPort;                 // the COM<n> link to the pty
    int deadPort;                   // a COM<n> link to no device; 0 for none
    std::vector<BoxRecord> boxes;
    std::string portLabel;   // Label7
    std::string deviceLabel; // Label6
    // Kept apart from deviceLabel because the two differ when the start-up stops before the
    // printer is read: the label then shows "LPT1:" while this is still empty.
    std::string printerDevice;
    bool portOpen;
    // The component's speed, which can differ from the one in portLabel: with BAUD=110 the label
    // shows 110 while this stays br115200.
    TAfBaudrate speed;
    int comNumber;
    std::string portFault = {}; // Label7's reason for showing red; none: aqua
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// place of its raw bytes, so it has to stay in the same namespace as StartUpCase.
void PrintTo(const StartUpCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartUp : public RelayFixture, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUp, ShowsWhatTheConfigurationSays)
{
    const StartUpCase& c = GetParam();
    if (c.ini)
        WriteIni(*c.ini);
    LinkPort(c.linkedPort);
    // Nothing creates "unplugged", so the link dangles and opening it fails with "No such file or
    // directory", the reason the NoSuchPort row expects in the label.
    if (c.deadPort != 0)
        std::filesystem::create_symlink(dir / "unplugged", dir / ("COM" + std::to_string(c.deadPort)));
    // Stays empty unless a box opens, so "no box" and "the window was hidden" remain distinct
    // results.
    std::optional<bool> windowVisibleDuringBox;
    presenter.whileOpen = [&] { windowVisibleDuringBox = form->isVisible(); };

    ShowWindow();

    // Compares the whole list, so an extra box, a missing one or a wrong title fails the row too.
    EXPECT_EQ(presenter.boxes, c.boxes);
    if (!c.boxes.empty()) {
        // An empty optional is not equal to false, so this also fails if the callback never ran.
        EXPECT_EQ(windowVisibleDuringBox, false) << "the box must come before the window";
    }
    EXPECT_EQ(form->Label7->Caption(), c.portLabel);
    EXPECT_EQ(form->Label6->Caption(), c.deviceLabel);
    EXPECT_EQ(PrinterDevice, c.printerDevice);
    EXPECT_EQ(form->Cm1.Connected(), c.portOpen);
    EXPECT_EQ(form->Label7->Fault(), c.portFault);
    EXPECT_EQ(form->Cm1.BaudRate, c.speed);
    EXPECT_EQ(form->Cm1.ComNumber(), c.comNumber);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Label1->Caption(), "Test Mode ON");
}

BoxRecord Warning(const std::string& text)
{
    return {BoxRecord::Warning, "Warning", text};
}

BoxRecord Error(const std::string& text)
{
    return {BoxRecord::Error, "VELLORAN", text};
}

// The rows show how far a start-up gets. A bad port number leaves "COM1:" and "LPT1:" as they
// were; a bad speed stops later, with COM2 already shown; port 0 stops after the speed is set but
// before the printer is read. COMPORTNO=65537 is 65536 + 1, so its low 16 bits give COM1, and "$2"
// is read as hexadecimal. Each name becomes part of a test name, so it must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartUp,
    ::testing::Values(
        StartUpCase{"Usual", "[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=LPT2\n", 2, 0, {},
                    "COM2   9600", "LPT2", "LPT2", true, br9600, 2},
        StartUpCase{"HexPortAndTopSpeed", "[quarven]\ncomportno=$2\nbaud=115200\n", 2, 0, {},
                    "COM2   115200", "LPT1", "LPT1", true, br115200, 2},
        StartUpCase{"NoIniFile", std::nullopt, 1, 0, {Warning(SpeedWarning + "0")},
                    "COM1   0", "LPT1", "LPT1", true, br115200, 1},
        StartUpCase{"SpeedTheComponentHasButIsRefused", "[QUARVEN]\nCOMPORTNO=2\nBAUD=110\n", 2, 0,
                    {Warning(SpeedWarning + "110")}, "COM2   110", "LPT1", "LPT1", true, br115200, 2},
        StartUpCase{"PortNumberKeepsItsLow16Bits", "[QUARVEN]\nCOMPORTNO=65537\nBAUD=2400\n", 1, 0, {},
                    "COM1   2400", "LPT1", "LPT1", true, br2400, 1},
        StartUpCase{"PortNotANumber", "[QUARVEN]\nCOMPORTNO=two\nBAUD=9600\n", 2, 0,
                    {Error("'two' is not a valid integer value.")}, "COM1:", "LPT1:", "", false,
                    br115200, 1},
        StartUpCase{"PortEmpty", "[QUARVEN]\nCOMPORTNO=\nBAUD=9600\n", 2, 0,
                    {Error("'' is not a valid integer value.")}, "COM1:", "LPT1:", "", false, br115200,
                    1},
        StartUpCase{"SpeedNotANumber", "[QUARVEN]\nCOMPORTNO=2\nBAUD=9600 baud\n", 2, 0,
                    {Error("'9600 baud' is not a valid integer value.")}, "COM2", "LPT1:", "", false,
                    br115200, 2},
        StartUpCase{"PortZero", "[QUARVEN]\nCOMPORTNO=0\nBAUD=9600\n", 2, 0,
                    {Error("Invalid port number (COM0)")}, "COM0   9600", "LPT1:", "", false, br9600, 0,
                    "Invalid port number (COM0)\nMend the cause, then start Velloran again."},
        // The port is waited for: the start-up goes on to the printer.
        StartUpCase{"NoSuchPort", "[QUARVEN]\nCOMPORTNO=3\nBAUD=9600\nPRINTDEVICE=LPT2\n", 2, 3,
                    {Error("Invalid port number (COM3)")}, "COM3   9600", "LPT2", "LPT2", false, br9600, 3,
                    "Invalid port number (COM3): No such file or directory\n"
                    "Velloran is waiting for the port and opens it as soon as it can."}),
    [](const ::testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });

TEST_F(RelayFixture, PortHeldByAnotherProgramAtStartIsTakenOnceReleased)
{
    WriteIni(UsualIni());
    LinkPort(2);
    // Declared before the port that is given it, so it is destroyed after that port.
    QtUiDispatcher otherDispatcher;
    TAfComPort otherProgram(otherDispatcher);
    // Points the second port at the test's own folder, so its COM2 is the same link the form will
    // open.
    otherProgram.DeviceFolder = dir.path().string() + "/";
    otherProgram.SetComNumber(2);
    // The port has to be held before the window is shown, or the form would get it first and there
    // would be no failure to recover from.
    otherProgram.Open();

    ShowWindow();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{Error("Can't open device COM2.")}));
    EXPECT_FALSE(form->Cm1.Connected());
    // The label adds a system reason after the colon that the box leaves out. Only the text on
    // either side of that reason is fixed here.
    EXPECT_TRUE(form->Label7->Fault().starts_with("Can't open device COM2: ")) << form->Label7->Fault();
    EXPECT_TRUE(form->Label7->Fault().ends_with("\nVelloran is waiting for the port and opens it as soon as it can."));
    EXPECT_EQ(form->Label6->Caption(), PrinterPath()) << "the printer was not read";

    otherProgram.Close();
    // No call asks the form to try again. qWaitFor runs the event loop, which lets the form's own
    // retry happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.Connected(); }, 2000)) << "not taken within 2 s";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Label7->Faulty(); }, 10000));
    ClickStart();
    SendJob("a job", "a job");
    // The one box is the one from the start: neither the retries nor the recovery opened another.
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// COM2 leads to a shell's terminal: the start-up says so in a box, and the
// terminal stays as that shell has it, then and while the port is waited for.
TEST_F(RelayFixture, AnotherProgramsTerminalAtStartIsRefusedWithABoxAndLeftAsItWas)
{
    StderrCapture standardError;
    MakeCooked(line);
    const SessionOnTerminal shell(line);
    termios itsSettings{};
    // Taken after the terminal is made cooked and before the window is shown, so it is the state
    // the shell would expect to find again.
    ASSERT_EQ(::tcgetattr(line.masterFd(), &itsSettings), 0);
    // Leaves input unread on the terminal, so that a read or a flush by the form would show up as
    // missing bytes at the end of the test.
    line.send("ls\n");
    WriteIni(UsualIni());
    LinkPort(2);

    ShowWindow();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{Error("Device is another program's terminal (COM2)")}));
    // The box carries the short message, while standard error also names the link's path and the
    // session that owns the terminal. The exact comparison also proves that nothing else was
    // written up to here.
    EXPECT_EQ(standardError.Text(), "velloran: Device is another program's terminal (COM2) (COM2: "
                                        + (dir / "COM2").string() + ": controlling terminal of session "
                                        + std::to_string(shell.pid()) + ")\n");
    EXPECT_EQ(form->Label7->Fault(), "Device is another program's terminal (COM2)\n"
                                     "Velloran is waiting for the port and opens it as soon as it can.");
    EXPECT_EQ(PrinterDevice, PrinterPath()) << "the start-up did not go on";
    QTest::qWait(1500); // and one attempt to open it again

    EXPECT_FALSE(form->Cm1.Connected());
    const TerminalLook look = LookAt(line);
    EXPECT_TRUE(SameSettings(look.settings, itsSettings)) << "the terminal's settings were changed";
    EXPECT_FALSE(look.exclusive);
    EXPECT_FALSE(look.locked);
    EXPECT_EQ(PendingInput(line), "ls\n") << "what was typed on the terminal was read or flushed";
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

TEST_F(RelayFixture, PortMissingAtStartIsOpenedWhenItAppears)
{
    WriteIni(UsualIni());
    std::filesystem::create_symlink(dir / "unplugged", dir / "COM2");

    ShowWindow();
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{Error("Invalid port number (COM2)")}));
    EXPECT_TRUE(form->Label7->Faulty());
    EXPECT_EQ(PrinterDevice, PrinterPath());
    ClickStart(); // the printer can be opened before the port is there
    EXPECT_EQ(State().status, "Waiting for Data..");

    // The link changes its target while the form is running, and that is all the form gets to
    // notice the port by.
    RepointLink(dir / "COM2", line.slavePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.Connected(); }, 2000)) << "not opened within 2 s";
    // The fault may outlast the moment of connecting, so it is waited for separately and with a
    // longer limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Label7->Faulty(); }, 10000));
    const std::string job = AllByteValues(8);
    SendJob(job, job);
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

} // namespace
