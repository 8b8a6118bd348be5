/*
 * Checks what the message box functions show, when they drop or hold back a box, and which line
 * each call writes to stderr. In most tests a RecordingPresenter takes the place of the screen: it
 * notes the boxes and runs whileOpen while one of them counts as open, so a nested call can be
 * tried without a window. An error box raised during another is dropped, unless it was raised as
 * one that must reach the user, in which case it waits. The stderr line is written for dropped
 * boxes too.
 */
#include "vcl/MessageBoxes.h"

#include "util/StderrCapture.h"
#include "util/qt/RecordingPresenter.h"
#include "rtl/Exceptions.h"
#include "vcl/Application.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A full stop is added when the last byte, taken as unsigned, is greater than '.', which is 0x2E.
// So '/' at 0x2F gets one and '-' at 0x2D does not. Compared as a signed char, 0xE9 would be -23
// and lose its full stop. An empty message has no last byte and stays empty.
TEST(ErrorBoxTextTest, AppendsAFullStopOnlyAfterALastByteThatSortsAfterIt)
{
    struct Case {
        std::string message;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Disk full", "Disk full."},
        {"Done.", "Done."},
        {"Invalid port number (COM0)", "Invalid port number (COM0)"}, // ')' < '.'
        {"Stop!", "Stop!"},
        {"a, b,", "a, b,"},
        {"range 1-", "range 1-"},
        {"trailing space ", "trailing space "},
        {"path /dev/", "path /dev/."}, // '/' is the byte right after '.'
        {"I/O error 5", "I/O error 5."},
        {"Really?", "Really?."},
        {"caf\xE9", "caf\xE9."},                       // a high byte sorts after '.' as unsigned
        {"na\xC3\xAF\xC3\xAF", "na\xC3\xAF\xC3\xAF."}, // so does a UTF-8 tail byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.expected) << "message: '" << c.message << "'";
}

class MessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override { SetApplicationTitle("VELLORAN"); }
    // Each test gets a new presenter with an empty list of boxes, and it is in place from its
    // construction on.
    RecordingPresenter presenter;
};

TEST_F(MessageBoxesTest, ErrorBoxHasTheTitleAsCaptionAndAFullStop)
{
    ShowErrorBox("File access denied");
    EXPECT_EQ(presenter.boxes,
              std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "File access denied."}}));
}

TEST_F(MessageBoxesTest, WarningBoxHasItsOwnCaptionAndTheTextAsItIs)
{
    ShowWarningBox("No printer selected");
    EXPECT_EQ(presenter.boxes,
              std::vector<BoxRecord>({{BoxRecord::Warning, "Warning", "No printer selected"}}));
}

TEST_F(MessageBoxesTest, ErrorBoxWhileOneIsOpenIsDroppedAndTheNextOneAfterItShows)
{
    // The hook runs for one box only. The second box is raised while the first is open and must be
    // lost for good, not shown later.
    presenter.whileOpen = [] { ShowErrorBox("second"); };
    ShowErrorBox("first");
    ShowErrorBox("third");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "first."},
                                                       {BoxRecord::Error, "VELLORAN", "third."}}));
}

TEST_F(MessageBoxesTest, AMessageThatMustReachTheUserWaitsForTheOpenBoxAndShowsAfterIt)
{
    StderrCapture captured;
    // Both boxes are raised while the first is open. Only the one that must not be dropped
    // appears, and only after the first has closed.
    presenter.whileOpen = [] {
        ShowErrorBoxNeverDropped("7 bytes were not printed");
        ShowErrorBox("dropped");
    };
    ShowErrorBox("Printer out of paper");
    ShowErrorBoxNeverDropped("no box open: at once");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "Printer out of paper."},
                                                       {BoxRecord::Error, "VELLORAN", "7 bytes were not printed."},
                                                       {BoxRecord::Error, "VELLORAN", "no box open: at once."}}));
    // The lines follow the order of the calls, not of the boxes, and carry the message without the
    // added full stop.
    EXPECT_EQ(captured.Text(), "velloran: Printer out of paper\nvelloran: 7 bytes were not printed\n"
                               "velloran: dropped\nvelloran: no box open: at once\n");
}

TEST_F(MessageBoxesTest, WarningBoxesAreNotLimitedToOne)
{
    presenter.whileOpen = [this] {
        // The hook sets up the next one before it opens its own box, which puts three boxes inside
        // one another. They are noted as they open, so the outermost comes first.
        presenter.whileOpen = [] { ShowWarningBox("inner"); };
        ShowWarningBox("middle");
    };
    ShowErrorBox("outer");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "outer."},
                                                       {BoxRecord::Warning, "Warning", "middle"},
                                                       {BoxRecord::Warning, "Warning", "inner"}}));
}

TEST_F(MessageBoxesTest, ErrorBoxThatFailsToShowDoesNotBlockLaterOnes)
{
    // The exception leaves ShowErrorBox while its box counts as open. That state must be undone on
    // this way out too, or every later error box would be dropped.
    presenter.whileOpen = [] { throw std::runtime_error("no window"); };
    EXPECT_THROW(ShowErrorBox("first"), std::runtime_error);
    ShowErrorBox("second");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "first."},
                                                       {BoxRecord::Error, "VELLORAN", "second."}}));
}

TEST_F(MessageBoxesTest, EveryBoxWritesOneLineWithTheSystemsReasonADroppedOneToo)
{
    StderrCapture captured;
    presenter.whileOpen = [] { ShowErrorBox("Line disconnected (COM2)", EIO); };
    // RunGuarded turns the exception into an error box. The system's reason for ENOSPC goes into
    // the stderr line, after the message.
    RunGuarded([] { throw EInOutError("Disk full", ENOSPC); });
    ShowWarningBox("BAUD SPEED NOT SUPPORTED");
    ShowErrorBox("Print stopped");
    EXPECT_EQ(captured.Text(), "velloran: Disk full: No space left on device\n"
                               "velloran: Line disconnected (COM2): Input/output error\n"
                               "velloran: BAUD SPEED NOT SUPPORTED\n"
                               "velloran: Print stopped\n");
    // Four lines but three boxes: the one about COM2 was raised during the first and dropped.
    EXPECT_EQ(presenter.boxes.size(), 3u);
}

// Without a window, boxes are their lines alone and none waits for an answer:
// under the offscreen platform a real box would wait for ever.
TEST(LinesOnlyBoxes, EveryBoxIsItsLineAndReturnsAtOnce)
{
    SetApplicationTitle("VELLORAN");
    StderrCapture captured;
    // This test does without the fixture, since a RecordingPresenter would take the boxes itself.
    PresentBoxesAsLinesOnly();
    ShowErrorBox("Line disconnected (COM2)", EIO);
    ShowWarningBox("BAUD SPEED NOT SUPPORTED");
    ShowErrorBoxNeverDropped("Printer not responding: 12 bytes of the job were not printed");
    ShowErrorBox("Print stopped");
    // The lines-only presenter is taken out again, so it does not stay in force for the tests that
    // follow.
    SetBoxPresenter(nullptr);
    EXPECT_EQ(captured.Text(), "velloran: Line disconnected (COM2): Input/output error\n"
                               "velloran: BAUD SPEED NOT SUPPORTED\n"
                               "velloran: Printer not responding: 12 bytes of the job were not printed\n"
                               "velloran: Print stopped\n");
}

} // namespace
