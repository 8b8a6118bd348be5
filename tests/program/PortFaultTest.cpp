// The serial line failing under the window: the remote machine's side goes
// away in the middle of a job, as an unplugged USB adapter does.
#include "RelayFixture.h"

#include "util/TestBytes.h"
#include "util/ThreadProbe.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int WaitLimitMs = 10000;

TEST_F(RelayFixture, LineUnpluggedMidJobParksTheWatcherAndTheWindowGoesOn)
{
    StartUsual();
    ClickStart();
    const std::string job = RandomBytes(64 * 1024, 5);
    SendJob(job.substr(0, 1000), job.substr(0, 1000));
    line.send(job.substr(1000, 2000)); // fits the line's buffers: the window is not running now
    line.closeMaster();

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.HungUp(); }, WaitLimitMs));
    const std::vector<pid_t> watchers = ThreadsNamed(TAfComPort::WatcherThreadName);
    ASSERT_EQ(watchers.size(), 1u);
    // Parked: asleep in poll() with no time-out, so it costs no CPU until woken.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SleepsInPollWithoutTimeout(watchers[0]); }, WaitLimitMs));

    const std::string printed = ReadFileBytes(PrinterPath());
    EXPECT_GE(printed.size(), 1000u);
    EXPECT_TRUE(printed == job.substr(0, printed.size())) << "the printed part is not the job's start";

    ClickTest();
    EXPECT_EQ(State(), (Shown{"Test Mode", "red", false, false, true, false, false, State().barPosition}));
    EXPECT_FALSE(PrinterChannel.IsOpen());
    form->close();
    EXPECT_FALSE(form->Cm1.Active());
    EXPECT_TRUE(ThreadsNamed(TAfComPort::WatcherThreadName).empty()) << "the watcher outlived the port";
    EXPECT_TRUE(presenter.boxes.empty());
}

} // namespace
