// The serial line failing under the window: the remote machine's side goes
// away in the middle of a job, as an unplugged USB adapter does, and comes
// back on a new device behind the same COM2 link.
#include "RelayFixture.h"

#include "util/Links.h"
#include "util/StderrCapture.h"
#include "util/Terminal.h"
#include "util/TestBytes.h"
#include "util/ThreadProbe.h"
#include "util/WaitUntil.h"
#include "vcl/Label.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int WaitLimitMs = 10000;
const std::string WaitingTooltip =
    "Line disconnected (COM2)\nVelloran is waiting for the port and opens it as soon as it can.";

TEST_F(RelayFixture, LineUnpluggedMidJobShowsOnceAndTheJobIsNotCalledComplete)
{
    StderrCapture standardError;
    StartUsual();
    ClickStart();
    const std::string job = RandomBytes(64 * 1024, 5);
    SendJob(job.substr(0, 1000), job.substr(0, 1000));
    // Received and handed to the printer, not yet shown, when the line
    // goes: the window is not running now. They are printed all the same.
    line.send(job.substr(1000, 2000));
    ASSERT_TRUE(WaitUntil([&] { return PrinterChannel.HandedOver() == 3000; }, 5s))
        << PrinterChannel.HandedOver() << " of 3000 bytes handed over";
    UnplugPort();
    ASSERT_TRUE(WaitUntil([&] { return !form->Cm1.Connected(); }, 5s)) << "the hang-up was not seen";

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label7->Faulty(); }, WaitLimitMs));
    EXPECT_FALSE(form->Cm1.Connected());
    EXPECT_EQ(form->Label7->Fault(), WaitingTooltip);
    EXPECT_EQ(form->Label7->toolTip().toStdString(), WaitingTooltip);
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", "Line disconnected (COM2)"}}));
    const std::vector<pid_t> watchers = ThreadsNamed(TAfComPort::WatcherThreadName);
    ASSERT_EQ(watchers.size(), 1u);
    // Asleep in poll() between the attempts to open the port again: no CPU meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SleepsInPollForAtLeast(watchers[0], 500ms); }, WaitLimitMs));

    // Ticks while the line is down: once nothing has come for a whole tick
    // the job ends with what came, and is not called complete.
    for (int tick = 0; tick < 3; ++tick) {
        Tick();
        QTest::qWait(1000); // and one more attempt to open the port each time
    }
    EXPECT_EQ(State().status, "Line Lost");
    EXPECT_FALSE(State().timerRunning);
    EXPECT_EQ(presenter.boxes.size(), 1u) << "the line that stays down was boxed again";
    EXPECT_TRUE(form->Label7->Faulty());
    EXPECT_EQ(standardError.Text(), "velloran: Line disconnected (COM2)\n");

    const std::string printed = ReadFileBytes(PrinterPath());
    EXPECT_EQ(printed.size(), 3000u);
    EXPECT_TRUE(printed == job.substr(0, 3000)) << "what came before the hang-up is not printed as it came";

    const int barBefore = State().barPosition;
    EXPECT_GE(barBefore, 2) << "the bar did not step for both batches";
    ClickTest();
    EXPECT_EQ(State(), (Shown{"Test Mode", "red", false, false, true, false, false, barBefore}));
    EXPECT_FALSE(PrinterChannel.IsOpen());
    form->close();
    EXPECT_FALSE(form->Cm1.Active());
    EXPECT_TRUE(ThreadsNamed(TAfComPort::WatcherThreadName).empty()) << "the watcher outlived the port";
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// The line hangs up with COM2's link left as it was, and its pseudo-terminal
// number goes to another program: the port waits on, saying why, and that
// program's terminal is left as it has it, and what is typed there unread.
TEST_F(RelayFixture, ALineHungUpDoesNotFollowItsNumberToAnotherProgramsTerminal)
{
    StderrCapture standardError;
    StartUsual();
    ClickStart();
    const std::string number = line.slavePath();
    line.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label7->Faulty(); }, WaitLimitMs));
    termios itsSettings{};
    const auto stranger = StrangerTakes(number, "secret\n", itsSettings);
    if (!stranger)
        GTEST_SKIP() << number << " went to another program first";

    const std::string refused = "Another device took the port's name (COM2)";
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label7->Fault().starts_with(refused); }, 3000))
        << form->Label7->Fault();
    EXPECT_EQ(form->Label7->Fault(), refused + "\nVelloran is waiting for the port and opens it as soon as it can.");
    QTest::qWait(1100); // and one more attempt
    EXPECT_FALSE(form->Cm1.Connected());
    const TerminalLook look = LookAt(*stranger);
    EXPECT_TRUE(SameSettings(look.settings, itsSettings)) << "the other program's terminal was switched to raw mode";
    EXPECT_FALSE(look.exclusive);
    EXPECT_FALSE(look.locked);
    EXPECT_EQ(PendingInput(*stranger), "secret\n") << "what was typed there was read";
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "") << "what was typed there was printed";
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", "Line disconnected (COM2)"}}));
    EXPECT_EQ(standardError.Text(), "velloran: Line disconnected (COM2)\nvelloran: " + refused + " (COM2: "
                                        + (dir / "COM2").string() + ": " + number
                                        + " is a new device, and no link to it was made anew)\n");
    form->close();
}

TEST_F(RelayFixture, AJobGoesOnWhenTheLineComesBackAndThenCompletes)
{
    StartUsual();
    ClickStart();
    const std::string job = RandomBytes(6000, 9);
    SendJob(job.substr(0, 2500), job.substr(0, 2500));
    UnplugPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Label7->Faulty(); }, WaitLimitMs));
    // Back before a whole tick without data: the job goes on.
    Tick();
    EXPECT_EQ(State().status, "Printing....");
    EXPECT_TRUE(State().timerRunning);

    const PtyPair pluggedIn;
    RepointLink(dir / "COM2", pluggedIn.slavePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.Connected(); }, 2000)) << "not opened again within 2 s";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Label7->Faulty(); }, WaitLimitMs));
    EXPECT_EQ(form->Label7->toolTip().toStdString(), "");

    pluggedIn.send(job.substr(2500));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadFileBytes(PrinterPath()).size() >= job.size() && form->Cm1.AllNoticed(); }, WaitLimitMs));
    EXPECT_TRUE(ReadFileBytes(PrinterPath()) == job) << "the job is not printed byte for byte";
    Tick();
    Tick();
    EXPECT_EQ(State(), (Shown{"Print Complete", "red", true, false, false, true, true, 100}));
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

} // namespace
