// The job's end as the real Timer1 finds it, with no tick called by hand: a
// timer with the wrong interval, or one whose tick reaches no handler, fails here.
#include "RelayFixture.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST_F(RelayFixture, TheRealTimerCallsAJobCompleteFiveToTenSecondsAfterItsLastBatch)
{
    StartUsual();
    ClickStart();
    SendBatch("the whole job");
    const auto lastBatch = Clock::now();
    // A tick with no batch since the tick before ends the job: a 5 s timer
    // does so 5 to 10 s after the last batch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return State().status == "Print Complete"; }, 15000))
        << "no tick ended the job; the status is " << State().status;
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - lastBatch);
    EXPECT_GE(waited, milliseconds(4900));
    EXPECT_LE(waited, milliseconds(11500));
    EXPECT_FALSE(State().timerRunning);
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "the whole job");
}

} // namespace
