// The worker-thread helper the spool writer, the printer writer and the
// tests' stand-in window thread run on: its rounds, its wakes and its end.
#include "rtl/WorkerThread.h"

#include "util/ThreadProbe.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* Name = "worker test";

// Takes the numbers handed to it one by one, each without the lock, as the
// writers take their work.
class Taker {
public:
    // Each round is due again after `again` without a wake; never when zero.
    explicit Taker(std::chrono::milliseconds again = 0ms) : again_(again) {}

    void Hand(int number)
    {
        thread.Wake([&] { handed.push_back(number); });
    }
    // Hands `number` over without waking the thread.
    void Leave(int number)
    {
        const WorkerThread::Lock lock = thread.Hold();
        handed.push_back(number);
    }
    std::vector<int> Taken()
    {
        const WorkerThread::Lock lock = thread.Hold();
        return taken;
    }
    int Rounds()
    {
        const WorkerThread::Lock lock = thread.Hold();
        return rounds;
    }

    // Guarded by the thread's lock.
    std::deque<int> handed;
    std::vector<int> taken;
    int rounds = 0;
    bool roundsOnItsThread = true;

    WorkerThread thread{Name, [this](WorkerThread::Lock& lock) { return Round(lock); }};

private:
    Deadline Round(WorkerThread::Lock& lock)
    {
        ++rounds;
        roundsOnItsThread = roundsOnItsThread && thread.IsCurrent();
        while (!handed.empty()) {
            const int number = handed.front();
            handed.pop_front();
            lock.unlock();
            lock.lock();
            taken.push_back(number);
        }
        return again_ > 0ms ? Deadline::In(again_) : Deadline::Never();
    }

    const std::chrono::milliseconds again_;
};

std::vector<int> OneTo(int last)
{
    std::vector<int> numbers;
    for (int number = 1; number <= last; ++number)
        numbers.push_back(number);
    return numbers;
}

TEST(WorkerThread, TakesWhatEachWakeHandsOverInOrderOnItsOwnThread)
{
    Taker taker;
    taker.thread.Start();
    for (const int number : OneTo(200))
        taker.Hand(number);
    ASSERT_TRUE(WaitUntil([&] { return taker.Taken().size() == 200; }));
    EXPECT_EQ(taker.Taken(), OneTo(200));
    const WorkerThread::Lock lock = taker.thread.Hold();
    EXPECT_TRUE(taker.roundsOnItsThread);
    EXPECT_FALSE(taker.thread.IsCurrent());
}

TEST(WorkerThread, CarriesItsNameFromStartToStop)
{
    Taker taker;
    EXPECT_TRUE(ThreadsNamed(Name).empty());
    taker.thread.Start();
    EXPECT_EQ(ThreadsNamed(Name).size(), 1u);
    taker.thread.Start(); // while it runs: the same thread
    EXPECT_EQ(ThreadsNamed(Name).size(), 1u);
    taker.thread.Stop();
    EXPECT_TRUE(ThreadsNamed(Name).empty());
}

// The owner hands work over and stops at once (the printer writer runs its
// queue to its end): a round follows Stop, also when no wake came.
TEST(WorkerThread, StopComesAfterARoundThatSeesTheWorkHandedOverBeforeIt)
{
    Taker taker;
    taker.thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return taker.Rounds() == 1; })); // the round at its start
    taker.Leave(1);
    taker.Leave(2);
    taker.thread.Stop();
    EXPECT_EQ(taker.Taken(), OneTo(2));
    const WorkerThread::Lock lock = taker.thread.Hold();
    EXPECT_TRUE(taker.thread.StopAsked());
}

TEST(WorkerThread, StartsAgainAfterStop)
{
    Taker taker;
    taker.thread.Start();
    taker.Hand(1);
    taker.thread.Stop();
    taker.thread.Start();
    {
        const WorkerThread::Lock lock = taker.thread.Hold();
        EXPECT_FALSE(taker.thread.StopAsked());
    }
    taker.Hand(2);
    ASSERT_TRUE(WaitUntil([&] { return taker.Taken().size() == 2; }));
    EXPECT_EQ(taker.Taken(), OneTo(2));
    EXPECT_EQ(ThreadsNamed(Name).size(), 1u);
}

// The spool writer syncs a job's file within a second without being woken.
TEST(WorkerThread, ARoundIsDueAgainAtTheDeadlineItReturned)
{
    Taker taker(1ms);
    taker.thread.Start();
    EXPECT_TRUE(WaitUntil([&] { return taker.Rounds() >= 5; }));
    taker.Leave(1);
    EXPECT_TRUE(WaitUntil([&] { return taker.Taken() == OneTo(1); }));
}

} // namespace
