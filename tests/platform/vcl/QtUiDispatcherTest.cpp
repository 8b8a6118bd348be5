/*
 * Checks that tasks given to QtUiDispatcher::Post run later on the GUI thread, in the order they
 * were posted. The tests themselves run on that thread, so no task can run until
 * ProcessEventsUntil lets the event loop turn, and a check that nothing has run yet can't race. An
 * exception from a task becomes an error box, and a destroyed dispatcher takes its waiting tasks
 * with it.
 */
#include "vcl/QtUiDispatcher.h"

#include "util/qt/RecordingPresenter.h"
#include "rtl/Exceptions.h"
#include "vcl/Application.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

class QtUiDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { SetApplicationTitle("VELLORAN"); }

    // Runs the GUI thread's loop until `done`; false if it never happens.
    static bool ProcessEventsUntil(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(done, 10000);
    }

    RecordingPresenter presenter;
    QtUiDispatcher dispatcher;
    std::vector<int> ran; // touched by the tasks, on the GUI thread only
    std::vector<QThread*> ranOn;
};

TEST_F(QtUiDispatcherTest, TasksPostedFromAnotherThreadRunOnTheGuiThreadInOrder)
{
    constexpr int taskCount = 200;
    std::thread watcher([this] {
        for (int i = 0; i < taskCount; ++i)
            dispatcher.Post([this, i] {
                ran.push_back(i);
                ranOn.push_back(QThread::currentThread());
            });
    });
    watcher.join();
    EXPECT_TRUE(ran.empty()) << "the GUI thread was waiting in join: no task may have run yet";

    ASSERT_TRUE(ProcessEventsUntil([this] { return ran.size() == taskCount; }));
    std::vector<int> expected(taskCount);
    for (int i = 0; i < taskCount; ++i)
        expected[i] = i;
    EXPECT_EQ(ran, expected);
    for (QThread* thread : ranOn)
        ASSERT_EQ(thread, qApp->thread());
}

TEST_F(QtUiDispatcherTest, PostFromTheGuiThreadDoesNotRunTheTaskInline)
{
    dispatcher.Post([this] { ran.push_back(1); });
    // A task run inside Post would already have filled the list.
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(ProcessEventsUntil([this] { return !ran.empty(); }));
}

TEST_F(QtUiDispatcherTest, ThrowingTaskShowsTheErrorBoxAndLaterTasksStillRun)
{
    std::thread watcher([this] {
        dispatcher.Post([this] { ran.push_back(1); });
        dispatcher.Post([] { throw EComPortError("Error setting parameters from DCB"); });
        dispatcher.Post([this] { ran.push_back(3); });
    });
    watcher.join();

    // Two entries are awaited for three tasks, because the throwing one adds none. The 3 was
    // posted after it, so once that arrives the error box has been dealt with.
    ASSERT_TRUE(ProcessEventsUntil([this] { return ran.size() == 2; }));
    EXPECT_EQ(ran, std::vector<int>({1, 3}));
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN",
                                                        "Error setting parameters from DCB."}}));
}

TEST_F(QtUiDispatcherTest, TasksStillQueuedWhenTheDispatcherGoesAreDropped)
{
    auto shortLived = std::make_unique<QtUiDispatcher>();
    shortLived->Post([this] { ran.push_back(1); });
    shortLived.reset();
    dispatcher.Post([this] { ran.push_back(2); }); // queued behind it, still delivered

    // The second task's arrival shows that the first one's turn has passed, so its absence means
    // it was dropped and not merely late.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<int>({2}));
}

} // namespace
