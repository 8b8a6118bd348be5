// START PRINT drops what waited on the port; a data notice about those bytes
// that is still queued must not start a job.
#include "RelayFixture.h"

#include "util/ThreadProbe.h"
#include "util/WaitUntil.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST_F(RelayFixture, ANoticeQueuedBeforeStartPrintDoesNotStartAJob)
{
    StartUsual();
    line.send("stale");
    // The watcher has read the bytes, posted their notice and sleeps again: the
    // notice sits in the window's queue, which is not running now.
    const auto watchers = ThreadsNamed(TAfComPort::WatcherThreadName);
    ASSERT_EQ(watchers.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return form->Cm1.WaitingCount() == 5 && SleepsInPollForAtLeast(watchers[0], 100ms); }));

    ClickStart();
    QTest::qWait(300);
    Tick();
    Tick();
    EXPECT_EQ(State(), (Shown{"Waiting for Data..", "green", true, true, false, true, false, 0}));
    EXPECT_EQ(ReceivedCount, 0);
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "");

    SendJob("the job", "the job");
    EXPECT_EQ(State().status, "Printing....");
}

} // namespace
