// Test mode and print mode: the states the window goes through, the progress
// bar's count, the indicator's flipping and what reaches the printer file.
#include "RelayFixture.h"

#include "util/TestBytes.h"
#include "vcl/ProgressBar.h"
#include "vcl/Shape.h"

#include <QCheckBox>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// One move in a scripted run. The steps share one window, so each expected state builds on all the
// steps before it and their order matters.
struct Step {
    std::string what;
    std::function<void()> action;
    Shown shown;
    // nullopt skips the file check, whereas "" demands that the file reads as empty.
    std::optional<std::string> printed; // the printer file afterwards, when it matters
};

// A job ends at the first tick that finds no notice since the tick before. After the second batch,
// one tick takes note of it and still shows "Printing....", and the next turns to "Print Complete"
// and fills the bar to 100. A later batch starts a new job at 1 and appends to the same file,
// since only START PRINT empties it.
TEST_F(RelayFixture, StatesFollowButtonsDataAndTicks)
{
    StartUsual();
    // Expected bytes holding a NUL are given with their length, as a plain literal would end at
    // the NUL and "A\0C" would compare as "A".
    const std::vector<Step> steps = {
        {"start-up", [] {}, {"Test Mode ON", "yellow", false, false, true, false, false, 0}, ""},
        {"START PRINT", [&] { ClickStart(); },
         {"Waiting for Data..", "green", true, true, false, true, false, 0}, ""},
        {"tick with nothing received", [&] { Tick(); },
         {"Waiting for Data..", "green", true, true, false, true, false, 0}, ""},
        {"first batch", [&] { SendBatch("A"); },
         {"Printing....", "green", true, true, false, true, true, 1}, "A"},
        {"tick after the batch", [&] { Tick(); },
         {"Printing....", "green", true, true, false, true, true, 1}, "A"},
        {"second batch", [&] { SendBatch(std::string(1, '\0')); },
         {"Printing....", "green", true, true, false, true, true, 2}, std::string("A\0", 2)},
        {"tick that sees it", [&] { Tick(); },
         {"Printing....", "green", true, true, false, true, true, 2}, std::nullopt},
        {"quiet tick", [&] { Tick(); },
         {"Print Complete", "red", true, false, false, true, true, 100}, std::nullopt},
        {"next job, same file", [&] { SendBatch("C"); },
         {"Printing....", "red", true, true, false, true, true, 1}, std::string("A\0C", 3)},
        {"its quiet ticks", [&] { Tick(), Tick(); },
         {"Print Complete", "red", true, false, false, true, true, 100}, std::nullopt},
        {"TEST MODE", [&] { ClickTest(); },
         {"Test Mode", "red", false, false, true, false, false, 100}, std::string("A\0C", 3)},
        {"batch in test mode", [&] { SendBatch("D"); },
         {"Test Mode", "yellow", false, false, true, false, false, 100}, std::string("A\0C", 3)},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(State(), step.shown) << "after " << step.what;
        if (step.printed) {
            EXPECT_EQ(ReadFileBytes(PrinterPath()), *step.printed) << "after " << step.what;
        }
    }
    EXPECT_FALSE(PrinterChannel.IsOpen());
    EXPECT_TRUE(presenter.boxes.empty());
}

// The bar counts data notices, not bytes, and goes from 99 back to 1, so 100 shows only for a
// completed job.
TEST_F(RelayFixture, ProgressCountsNoticesAndWrapsAtTheHundredth)
{
    StartUsual();
    ClickStart();
    // One byte per batch keeps one notice per batch, which the exact positions below depend on.
    const auto batches = [&](int count) {
        for (int i = 0; i < count; ++i)
            SendBatch("x");
    };
    struct Case {
        std::string what;
        std::function<void()> action;
        int position;
    };
    // Positions run on from case to case: 99, then 1, 2 and 3, and 34 more batches give 37.
    // Changing one count shifts the cases after it.
    const std::vector<Case> cases = {
        {"99 batches", [&] { batches(99); }, 99},
        {"the 100th", [&] { batches(1); }, 1},
        {"the 101st", [&] { batches(1); }, 2},
        {"a notice that finds nothing", [&] { form->cm1DataRecived(form->Cm1, 0); }, 3},
        {"up to 37", [&] { batches(34); }, 37},
        {"TEST MODE and START PRINT keep it", [&] { ClickTest(), ClickStart(); }, 37},
        {"the next job's first batch", [&] { batches(1); }, 38},
        {"Print Complete fills it", [&] { Tick(), Tick(); }, 100},
        {"a batch after that", [&] { batches(1); }, 1},
    };
    for (const Case& c : cases) {
        c.action();
        EXPECT_EQ(form->ProgressBar1->Position(), c.position) << "after " << c.what;
    }
    // The START PRINT in the middle of the cases emptied the file, so only the batch that gave 38
    // and the one after "Print Complete" remain.
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "xx") << "the last period's two batches";
}

TEST_F(RelayFixture, TestModeFlipsTheIndicatorPerBatchFromEitherColour)
{
    StartUsual();
    struct Case {
        std::string what;
        std::function<void()> action;
        std::string indicator;
    };
    // The colour toggles from whatever it was: yellow at start-up turns red first, while the red
    // left by TEST MODE turns yellow first. A notice without bytes toggles it too.
    const std::vector<Case> cases = {
        {"start-up", [] {}, "yellow"},
        {"1st batch", [&] { SendBatch("a"); }, "red"},
        {"2nd batch", [&] { SendBatch("b"); }, "yellow"},
        {"3rd batch", [&] { SendBatch("c"); }, "red"},
        {"START PRINT, TEST MODE", [&] { ClickStart(), ClickTest(); }, "red"},
        {"1st batch after TEST MODE", [&] { SendBatch("d"); }, "yellow"},
        {"a notice that finds nothing", [&] { form->cm1DataRecived(form->Cm1, 0); }, "red"},
    };
    for (const Case& c : cases) {
        c.action();
        EXPECT_EQ(State().indicator, c.indicator) << "after " << c.what;
    }
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "") << "test mode prints nothing";
}

TEST_F(RelayFixture, StartPrintEmptiesThePrinterFileAndDropsWhatArrivedBefore)
{
    dir.writeFile("printer.out", "an old job");
    StartUsual();
    // Sent without waiting for its notice, so the bytes may still be unread when START PRINT is
    // pressed.
    line.send("sent in test mode");
    ClickStart();
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "");
    // SendJob waits for the exact file content, so leftovers of the earlier text would make it
    // fail. All byte values show that nothing is translated on the way.
    SendJob(AllByteValues(), AllByteValues());
    ClickTest();
    ClickStart(); // opens once the last period's close is done
    // The click can return before the file is reopened, so the emptying is waited for here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(PrinterPath()).empty(); }, 10000));
    SendJob("second period", "second period");
}

TEST_F(RelayFixture, JobIsNotCompleteWhileReceivedBytesWaitUnread)
{
    StartUsual();
    ClickStart();
    SendBatch("a");
    Tick();
    // Bytes the port watcher handed to the printer whose notice the window
    // has not handled yet (its loop is busy) are part of the job: the tick
    // does not end it before them.
    line.send("b");
    // msleep, unlike qWait, does not run the window's event loop, so the notice for "b" stays
    // queued while the watcher thread hands the byte over. The wait is limited to about 5 seconds.
    for (int tries = 0; PrinterChannel.HandedOver() < 2 && tries < 1000; ++tries)
        QThread::msleep(5);
    ASSERT_EQ(PrinterChannel.HandedOver(), 2u);
    // Without "b" this would be the quiet tick that ends the job.
    Tick();
    EXPECT_EQ(State().status, "Printing....");

    // Sends nothing more; it runs the loop until the file holds "ab" and the notice is handled.
    // The first tick below then sees that notice and the second is quiet.
    SendJob("", "ab");
    Tick();
    Tick();
    EXPECT_EQ(State().status, "Print Complete");
}

TEST_F(RelayFixture, ClosingDuringAJobPrintsItAndClosesThePort)
{
    StartUsual();
    ClickStart();
    SendJob("the job", "the job");
    // The checks follow without any wait, so close() itself must have finished the printing and
    // closed both printer and port.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(PrinterChannel.IsOpen());
    EXPECT_FALSE(form->Cm1.Active());
    EXPECT_EQ(ReadFileBytes(PrinterPath()), "the job");
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(RelayFixture, ClosingInTestModeClosesThePort)
{
    StartUsual();
    SendBatch("z");
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Cm1.Active());
    // The printer file is created by START PRINT, so a run spent in test mode leaves none behind,
    // even after a batch.
    EXPECT_FALSE(std::filesystem::exists(PrinterPath()));
    EXPECT_TRUE(presenter.boxes.empty());
}

} // namespace
