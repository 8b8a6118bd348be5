// The printer file hits the file size limit ("Disk full") while the remote
// machine keeps sending, and the limit is lifted again: one box for the
// failure, the printer's name in red meanwhile, the window keeps running, and
// the file ends up holding the whole job in order.
// The limit applies to the whole process, so the case runs in a child.
#include "RelayFixture.h"

#include "util/RandomFeed.h"
#include "vcl/Label.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

const BoxRecord DiskFull{BoxRecord::Error, "VELLORAN", "Disk full."};

bool SetFileSizeLimit(rlim_t bytes)
{
    const rlimit limit{bytes, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

class DiskFullRelay : public RelayFixture {
protected:
    void Run()
    {
        printerFails = true;
        // The limit is the whole process's, so job files would meet it too:
        // this case keeps no jobs on disk, to see the printer file alone.
        WriteIni(UsualIni() + "SPOOLLIMIT=0\n");
        LinkPort(2);
        ShowWindow();
        ClickStart();
        ASSERT_TRUE(SetFileSizeLimit(64 * 1024));
        const RandomFeed job(3, 512 * 1024);
        std::atomic<bool> allSent = false;
        // Asked to stop and joined when it goes, also on a failed assertion.
        std::jthread remote([&](std::stop_token stop) { allSent = job.PlayInto(line.masterFd(), stop); });
        // While the first box is open the window goes on taking in what the
        // line brings (the remote machine has sent all by then: the line
        // holds much of it), and no second box opens.
        bool takenWhileOpen = false;
        std::size_t boxesWhileOpen = 0;
        presenter.whileOpen = [&] {
            const std::size_t before = presenter.boxes.size();
            const auto atOpen = ReceivedCount;
            takenWhileOpen = QTest::qWaitFor([&] { return ReceivedCount > atOpen; }, 10000);
            boxesWhileOpen = presenter.boxes.size() - before;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return allSent.load(); }, 30000));
        EXPECT_TRUE(takenWhileOpen) << "no box opened, or the line brought nothing while it was open";
        // Every byte is in: in the file, or held back for the printer.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->Cm1.WaitingCount() == 0
                    && ReadFileBytes(PrinterPath()).size() + PrinterChannel.Unwritten() == job.Total();
            },
            10000));
        EXPECT_EQ(boxesWhileOpen, 0u) << "a second box opened over the first";
        EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>{DiskFull});
        EXPECT_EQ(form->Label6->Fault(), "Disk full");
        Tick();
        Tick();
        EXPECT_EQ(State().status, "Printing....") << "complete while part of the job is held";

        ASSERT_TRUE(SetFileSizeLimit(RLIM_INFINITY));
        // The writer retries what is held by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterChannel.Unwritten() == 0; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Label6->Faulty(); }, 10000));
        Tick();
        Tick();
        EXPECT_EQ(State().status, "Print Complete");
        EXPECT_EQ(job.CompareWith(PrinterPath()), "");
        ClickTest();
        EXPECT_EQ(State().status, "Test Mode");
    }
};

TEST_F(DiskFullRelay, OneBoxAtATimeAndTheWholeJobOnceTheLimitIsLifted)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Run();
            // Ends without destroying the window and Qt, which outlive this scope.
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
