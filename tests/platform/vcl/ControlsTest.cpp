// The controls' behaviour that differs from plain Qt widgets.
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "vcl/Image.h"
#include "vcl/Colors.h"
#include "vcl/Label.h"
#include "vcl/PaintPause.h"
#include "vcl/ProgressBar.h"
#include "vcl/Shape.h"
#include "vcl/Timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QFontMetrics>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Timer, SwitchingOnARunningTimerDoesNotRestartItsPeriod)
{
    // Qt may move a 5 s tick by up to 250 ms, so the margins are wide.
    TTimer timer(5000);
    // Once switched on, about 5000 ms remain. That is the value the next two readings are judged
    // against.
    timer.SetEnabled(true);
    QTest::qWait(1000);
    // One second into the period, about 4000 ms are left, or up to 4250 if the tick was moved 250
    // ms later. A restart would put the time back to at least 4750, so the limit of 4400 tells the
    // two apart.
    timer.SetEnabled(true);
    EXPECT_LE(timer.RemainingMs(), 4400);
    timer.SetEnabled(false);
    // A stopped timer must answer -1, so it can't be mistaken for a running one whose time is up
    // at 0.
    EXPECT_EQ(timer.RemainingMs(), -1);
    timer.SetEnabled(true);
    // The limit sits below 4750, the earliest a full period can end, and well above the 4000 ms or
    // so that would be left if the timer had gone on from where it stopped.
    EXPECT_GT(timer.RemainingMs(), 4600) << "a stopped timer starts a full period";
}

TEST(Timer, KeepsToTheMillisecond)
{
    // A coarse timer may tick 5 % early or late: a 5 s job end would drift
    // by 250 ms, enough to merge two jobs sent 10.3 s apart.
    TTimer timer(5000);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Precise());
}

TEST(Timer, TicksRunTheHandlerUntilSwitchedOff)
{
    TTimer timer(10);
    int ticks = 0;
    // The handler switches off its own timer from inside the third tick, so a tick must cope with
    // the timer being stopped while it runs.
    timer.OnTimer = [&] {
        if (++ticks == 3)
            timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 3; }, 5000));
    // Five more periods pass here. A timer still running would take the count to about 8.
    QTest::qWait(50);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());
}

TEST(ProgressBar, PositionsOutsideTheRangeAreHeldAtItsEnds)
{
    TProgressBar bar;
    bar.setRange(0, 100);
    struct Case {
        int set;
        int held;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {100, 100}, {101, 100}, {1000, 100}, {-5, 0}}) {
        // Each case starts from 50, so an expected 0 or 100 can't be left over from the case
        // before. QProgressBar::setValue ignores values outside the range, so a plain bar would
        // stay at 50 for both 101 and -5.
        bar.SetPosition(50);
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.held) << "set " << c.set;
    }
}

// Records what a widget shows at each paint it receives.
template <typename State>
class PaintLog : public QObject {
public:
    // The widget is watched through an event filter, which sees a paint event before the widget
    // handles it. The state function is therefore asked for what is about to be drawn.
    PaintLog(QWidget& widget, std::function<State()> state) : state_(std::move(state))
    {
        widget.installEventFilter(this);
    }
    std::vector<State> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.push_back(state_());
        // False passes the event on. With true the widget would never be painted and the log would
        // describe paints that did not happen.
        return false;
    }

private:
    std::function<State()> state_;
};

void ShowAndSettle(QWidget& widget)
{
    widget.show();
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Two pauses let the paints caused by showing the widget, and any pause they began, run out.
    // The next change then counts as the first after a pause.
    QTest::qWait(2 * PaintPause::PauseMs);
}

// Paints allowed while a run of changes took `elapsed`: the first change's at
// once, then one per pause begun.
qint64 PaintsAllowed(const QElapsedTimer& elapsed)
{
    // The division drops the part of a pause still running, and the last 1 adds it back. A run
    // lasting 2.5 pauses may have 1 + 2 + 1 = 4 paints.
    return 1 + elapsed.elapsed() / PaintPause::PauseMs + 1;
}

TEST(ProgressBar, ARunOfStepsIsPaintedOnceAPauseAndEndsOnItsLastPosition)
{
    TProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(185, 16);
    ShowAndSettle(bar);
    // The log starts after the widget has settled, so the paints from showing it are not counted.
    // It notes value(), the position the bar draws, which may lag behind Position() during a
    // pause.
    PaintLog<int> log(bar, [&] { return bar.value(); });

    QElapsedTimer elapsed;
    elapsed.start();
    bar.SetPosition(1);
    EXPECT_EQ(bar.value(), 1) << "a step after a pause is shown at once";
    for (int position = 2; position <= 60; ++position) {
        bar.SetPosition(position);
        // Position() must follow each step at once, even while the drawn value is being held back.
        EXPECT_EQ(bar.Position(), position);
        // Without a turn of the event loop after each step, Qt would merge all the updates into
        // one paint and the limit below would hold for any bar.
        QCoreApplication::processEvents(); // as between two batches
    }
    EXPECT_LE(static_cast<qint64>(log.painted.size()), PaintsAllowed(elapsed)) << "every step painted";
    // The last step may fall inside a pause and be painted only when that pause ends, so its paint
    // is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.painted.empty() && log.painted.back() == 60; }, 5000))
        << "the last step never painted";
    EXPECT_EQ(bar.Position(), 60);
}

TEST(Shape, AFlippingColourIsPaintedOnceAPauseAndEndsOnItsLastColour)
{
    TShape shape;
    shape.resize(50, 20);
    // Red is set before the settling, so the first flip, to yellow, is a real change.
    shape.SetBrushColor(clRed);
    ShowAndSettle(shape);
    PaintLog<QColor> log(shape, [&] { return shape.BrushColor(); });

    QElapsedTimer elapsed;
    elapsed.start();
    // 61 is odd, so the run ends on yellow, which is also the colour of its first flip.
    for (int flip = 1; flip <= 61; ++flip) {
        const QColor colour = flip % 2 ? clYellow : clRed;
        shape.SetBrushColor(colour);
        EXPECT_EQ(shape.BrushColor(), colour) << "the colour is set at once";
        QCoreApplication::processEvents(); // as between two batches
    }
    // This must be an ASSERT, because front() and back() on an empty log are undefined.
    ASSERT_FALSE(log.painted.empty()) << "a change after a pause is painted at once";
    EXPECT_EQ(log.painted.front(), clYellow);
    EXPECT_LE(static_cast<qint64>(log.painted.size()), PaintsAllowed(elapsed)) << "every flip painted";
    // The first paint is yellow too, so a yellow last entry alone proves nothing. At least two
    // paints are asked for as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.painted.back() == clYellow && log.painted.size() >= 2; }, 5000))
        << "the last colour never painted";
    // The pixel is the middle of the 50x20 shape, away from any outline.
    EXPECT_EQ(shape.grab().toImage().pixelColor(25, 10), clYellow);
}

TEST(Label, CaptionIsPlainTextThatKeepsItsSpaces)
{
    TLabel label;
    // By default QLabel guesses the format of its text: it would take the tags for rich text, drop
    // them from view and fold the three spaces into one.
    label.SetCaption("COM2   <b>9600</b>");
    EXPECT_EQ(label.Caption(), "COM2   <b>9600</b>");
    EXPECT_EQ(label.text(), QString("COM2   <b>9600</b>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(Label, AutoSizeGrowsToTheRightAndFixedSizeKeepsItsWidth)
{
    TLabel growing;
    growing.setGeometry(136, 136, 65, 24);
    // The caption is wider than the 65 pixels given, so the label has to widen, and its left edge
    // must stay at 136 while it does.
    growing.SetCaption("COM2   115200 and more");
    EXPECT_EQ(growing.x(), 136);
    EXPECT_EQ(growing.y(), 136);
    EXPECT_GE(growing.width(), QFontMetrics(growing.font()).horizontalAdvance(growing.text()));

    TLabel fixed;
    // Auto-size is switched off before the caption is set, otherwise the caption could already
    // have changed the width.
    fixed.SetAutoSize(false);
    fixed.setGeometry(128, 64, 169, 24);
    fixed.SetCaption("Waiting for Data.. and a good deal more text than fits");
    EXPECT_EQ(fixed.geometry(), QRect(128, 64, 169, 24));
}

// How many pixels of the widget's rendering have exactly `colour`.
int PixelsOf(QWidget& widget, const QColor& colour)
{
    // grab() renders the widget into a picture, whatever the screen shows. Smoothed edges of
    // letters are blends and don't match exactly, so callers only ask whether there are no such
    // pixels or some.
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

TEST(Label, AFaultDrawsTheTextRedWithTheReasonAsTooltipUntilCleared)
{
    // As on the window: the colour and the font come from the window's style sheet.
    QWidget window;
    window.setStyleSheet("#Device { font-size: 19px; font-weight: bold; color: #00ffff; }");
    window.resize(316, 60);
    auto* label = new TLabel(&window);
    // The style sheet picks the label by this object name. Without it the text would not be cyan
    // and the first count would be 0.
    label->setObjectName("Device");
    label->SetCaption("/dev/usb/lp0");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The font is read after the window is shown, when the style sheet has been applied to the
    // label.
    const QFont usualFont = label->font();
    // These two counts prove the starting state. Without them the later counts could pass on a
    // label that never changed.
    ASSERT_GT(PixelsOf(*label, clAqua), 0);
    ASSERT_EQ(PixelsOf(*label, clRed), 0);

    label->SetFault("Out of paper");
    EXPECT_TRUE(label->Faulty());
    EXPECT_GT(PixelsOf(*label, clRed), 0);
    EXPECT_EQ(PixelsOf(*label, clAqua), 0);
    EXPECT_EQ(label->toolTip(), "Out of paper");
    EXPECT_EQ(label->font(), usualFont) << "the fault changed the font, not just the colour";

    label->SetCaption("/dev/usb/lp1");
    EXPECT_EQ(label->toolTip(), "Out of paper") << "a new caption dropped the fault's tooltip";

    label->ClearFault();
    EXPECT_FALSE(label->Faulty());
    // The usual colour must come back from the style sheet, so clearing has to undo the red rather
    // than set a colour of its own.
    EXPECT_GT(PixelsOf(*label, clAqua), 0);
    EXPECT_EQ(PixelsOf(*label, clRed), 0);
    EXPECT_EQ(label->toolTip(), "");
}

TEST(Label, AShortenedCaptionKeepsItsFullTextAboveTheFaultInTheTooltip)
{
    QWidget window;
    window.resize(200, 40);
    auto* label = new TLabel(&window);
    // At x = 100 in a window 200 pixels wide, only 100 pixels are left for the label, far fewer
    // than the file name needs.
    label->move(100, 0);
    const std::string longName = "/var/spool/velloran/a-very-long-printer-file-name.prn";
    label->SetCaption(longName);
    ASSERT_EQ(label->toolTip().toStdString(), longName);
    label->SetFault("Disk full");
    // The fault goes on a second line instead of replacing the full name, which can't be read
    // anywhere else while the caption is shortened.
    EXPECT_EQ(label->toolTip().toStdString(), longName + "\nDisk full");
}

TEST(Label, ChangesOfCaptionAndFaultAreReportedOnceEach)
{
    TLabel label;
    int changes = 0;
    // Each call below is made twice with the same value, and only the first of each pair may
    // count: 1 after the captions, 2 after the faults, 3 after the clearing.
    label.OnChange = [&] { ++changes; };
    label.SetCaption("Waiting for Data..");
    label.SetCaption("Waiting for Data..");
    EXPECT_EQ(changes, 1);
    label.SetFault("Printer offline");
    label.SetFault("Printer offline");
    EXPECT_EQ(changes, 2);
    label.ClearFault();
    label.ClearFault();
    EXPECT_EQ(changes, 3);
}

TEST(Image, PictureThatCannotBeReadIsAnInOutErrorAndKeepsTheOldOne)
{
    TImage image;
    QImage old(4, 4, QImage::Format_RGB32);
    old.fill(Qt::blue);
    image.SetPicture(old);
    try {
        image.LoadPicture("/nonexistent/keyboard.jpg");
        ADD_FAILURE() << "loaded a picture that does not exist";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), IoErrorMessage(ENOENT));
    }
    // QImage compares the pixels, so this shows that the failed load left the earlier picture in
    // place.
    EXPECT_EQ(image.Picture(), old);
}

} // namespace
