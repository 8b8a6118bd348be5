// The controls' behaviour that differs from plain Qt widgets.
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "vcl/Image.h"
#include "vcl/Colors.h"
#include "vcl/Label.h"
#include "vcl/ProgressBar.h"
#include "vcl/Timer.h"

#include <QEvent>
#include <QImage>
#include <QFontMetrics>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

TEST(Timer, SwitchingOnARunningTimerDoesNotRestartItsPeriod)
{
    // Qt may move a 5 s tick by up to 250 ms, so the margins are wide.
    TTimer timer(5000);
    timer.SetEnabled(true);
    QTest::qWait(1000);
    timer.SetEnabled(true);
    EXPECT_LE(timer.RemainingMs(), 4400);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.RemainingMs(), -1);
    timer.SetEnabled(true);
    EXPECT_GT(timer.RemainingMs(), 4600) << "a stopped timer starts a full period";
}

TEST(Timer, TicksRunTheHandlerUntilSwitchedOff)
{
    TTimer timer(10);
    int ticks = 0;
    timer.OnTimer = [&] {
        if (++ticks == 3)
            timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 3; }, 5000));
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
        bar.SetPosition(50);
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.held) << "set " << c.set;
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST(ProgressBar, ARunOfStepsIsPaintedOnceAPauseAndEndsOnItsLastPosition)
{
    TProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(185, 16);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::qWait(2 * TProgressBar::PaintPauseMs);
    PaintCounter counter(bar);

    bar.SetPosition(1);
    EXPECT_EQ(bar.value(), 1) << "a step after a pause is shown at once";
    for (int position = 2; position <= 60; ++position) {
        bar.SetPosition(position);
        EXPECT_EQ(bar.Position(), position);
    }
    EXPECT_LE(counter.paints, 1) << "every step painted";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 60; }, 5000)) << "the last step never shown";
    EXPECT_EQ(bar.Position(), 60);
}

TEST(Label, CaptionIsPlainTextThatKeepsItsSpaces)
{
    TLabel label;
    label.SetCaption("COM2   <b>9600</b>");
    EXPECT_EQ(label.Caption(), "COM2   <b>9600</b>");
    EXPECT_EQ(label.text(), QString("COM2   <b>9600</b>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(Label, AutoSizeGrowsToTheRightAndFixedSizeKeepsItsWidth)
{
    TLabel growing;
    growing.setGeometry(136, 136, 65, 24);
    growing.SetCaption("COM2   115200 and more");
    EXPECT_EQ(growing.x(), 136);
    EXPECT_EQ(growing.y(), 136);
    EXPECT_GE(growing.width(), QFontMetrics(growing.font()).horizontalAdvance(growing.text()));

    TLabel fixed;
    fixed.SetAutoSize(false);
    fixed.setGeometry(128, 64, 169, 24);
    fixed.SetCaption("Waiting for Data.. and a good deal more text than fits");
    EXPECT_EQ(fixed.geometry(), QRect(128, 64, 169, 24));
}

// How many pixels of the widget's rendering have exactly `colour`.
int PixelsOf(QWidget& widget, const QColor& colour)
{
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
    label->setObjectName("Device");
    label->SetCaption("/dev/usb/lp0");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QFont usualFont = label->font();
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
    EXPECT_GT(PixelsOf(*label, clAqua), 0);
    EXPECT_EQ(PixelsOf(*label, clRed), 0);
    EXPECT_EQ(label->toolTip(), "");
}

TEST(Label, AShortenedCaptionKeepsItsFullTextAboveTheFaultInTheTooltip)
{
    QWidget window;
    window.resize(200, 40);
    auto* label = new TLabel(&window);
    label->move(100, 0);
    const std::string longName = "/var/spool/velloran/a-very-long-printer-file-name.prn";
    label->SetCaption(longName);
    ASSERT_EQ(label->toolTip().toStdString(), longName);
    label->SetFault("Disk full");
    EXPECT_EQ(label->toolTip().toStdString(), longName + "\nDisk full");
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
    EXPECT_EQ(image.Picture(), old);
}

} // namespace
