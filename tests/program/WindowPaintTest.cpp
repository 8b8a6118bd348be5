// What the live window paints, read back from a grab of it: the indicator in
// each state with the status text over it, the picture behind the labels,
// and the bevel's rule.
#include "RelayFixture.h"

#include "vcl/Bevel.h"
#include "vcl/Image.h"
#include "vcl/Label.h"
#include "vcl/Shape.h"

#include <QCheckBox>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Shares the grab of the form and the pixel counts among the tests. Positions in the grab, in the
// picture and in the child widgets' geometry are used interchangeably, which holds because the
// picture starts at the form's top-left corner.
class WindowPaint : public RelayFixture {
protected:
    // In RGB32 each pixel reads back with full alpha, so it can be compared directly with qRgb()
    // values.
    QImage Shot() const { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    const QImage& Picture() const { return form->Image1->Picture(); }

    // Counts the points inside `area` for which `test` holds.
    static int Count(const QRect& area, const std::function<bool(QPoint)>& test)
    {
        int count = 0;
        // QRect's bottom() and right() are the last row and column inside it, hence <=. An empty
        // rectangle counts 0.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += test(QPoint(x, y)) ? 1 : 0;
        return count;
    }
    static int Count(const QImage& shot, const QRect& area, const std::function<bool(QRgb)>& test)
    {
        return Count(area, [&](QPoint p) { return test(shot.pixel(p)); });
    }
    // The area must lie within the picture, since the same point is read from both images.
    int CountShowingPicture(const QImage& shot, const QRect& area) const
    {
        return Count(area, [&](QPoint p) { return shot.pixel(p) == Picture().pixel(p); });
    }
};

// One state of the indicator and the action that leads to it from the state before.
struct IndicatorStep {
    std::string state;
    std::function<void()> reach;
    std::string status;
    QRgb fill;
};

TEST_F(WindowPaint, IndicatorShowsItsColourWithTheStatusTextOverIt)
{
    StartUsual();
    const QRect shape = form->Shape1->geometry();
    // Leaves out the one-pixel outline, so that only the fill and the text over it are counted.
    const QRect inside = shape.adjusted(1, 1, -1, -1);
    const std::vector<IndicatorStep> steps = {
        {"test mode", [] {}, "Test Mode ON", qRgb(255, 255, 0)},
        {"waiting for data", [&] { ClickStart(); }, "Waiting for Data..", qRgb(0, 128, 0)},
        {"print complete", [&] { SendBatch("job"), Tick(), Tick(); }, "Print Complete", qRgb(255, 0, 0)},
    };
    // The steps build on each other: each starts from the state the last one left, so their order
    // matters.
    for (const IndicatorStep& step : steps) {
        SCOPED_TRACE(step.state);
        step.reach();
        ASSERT_EQ(form->Label1->Caption(), step.status);
        const QImage shot = Shot();
        const int area = inside.width() * inside.height();
        // The text covers part of the fill, so more than half of the inside is asked for, not all
        // of it.
        EXPECT_GT(Count(shot, inside, [&](QRgb p) { return p == step.fill; }), area / 2) << "fill";
        for (const QPoint corner : {shape.topLeft(), shape.topRight(), shape.bottomLeft(), shape.bottomRight()})
            EXPECT_EQ(shot.pixel(corner), qRgb(0, 0, 0)) << "outline at " << corner.x() << "," << corner.y();
        // The status text's glyphs are drawn in the window-text colour on top.
        const QRgb text = QPalette().color(QPalette::WindowText).rgb();
        // Only pixels of exactly the text colour count; blended glyph edges do not, which is why
        // the bound is low.
        EXPECT_GT(Count(shot, inside, [&](QRgb p) { return p == text; }), 40) << "status text";
        EXPECT_FALSE(form->CheckBox1->isVisible());
    }
}

TEST_F(WindowPaint, PictureShowsBehindTheTransparentLabels)
{
    StartUsual();
    // Makes sure that the points read below lie inside the picture.
    ASSERT_EQ(Picture().size(), QSize(324, 239));
    const QImage shot = Shot();
    // Drawn at its own size from the top-left corner, cut off at the edge.
    EXPECT_EQ(shot.pixel(0, 0), Picture().pixel(0, 0));
    // A point far from the corner would no longer match if the picture were stretched or shifted.
    EXPECT_EQ(shot.pixel(315, 195), Picture().pixel(315, 195));

    struct LabelLook {
        TLabel* label;
        std::function<bool(QRgb)> inkColour;
    };
    // Ranges rather than one exact value, so glyph pixels slightly blended with the picture still
    // count as ink.
    const auto aqua = [](QRgb p) { return qRed(p) < 90 && qGreen(p) > 200 && qBlue(p) > 200; };
    const auto yellow = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90; };
    for (const LabelLook& look : {LabelLook{form->Label4, aqua}, LabelLook{form->Label5, aqua},
                                  LabelLook{form->Label6, aqua}, LabelLook{form->Label7, aqua},
                                  LabelLook{form->Label3, yellow}}) {
        SCOPED_TRACE(look.label->objectName().toStdString());
        const QRect area = look.label->geometry();
        const int pixels = area.width() * area.height();
        // Glyphs hide some of the picture, but an opaque label background would hide nearly all of
        // it.
        EXPECT_GT(CountShowingPicture(shot, area), pixels / 3) << "picture hidden by the label";
        EXPECT_GT(Count(shot, area, look.inkColour), 30) << "text not in its colour";
    }
}

TEST_F(WindowPaint, BevelDrawsOnlyAnEtchedRuleAlongItsTop)
{
    StartUsual();
    const QImage shot = Shot();
    const QPalette palette = form->Bevel1->palette();
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();
    // The rule is two pixels high, dark above light, and covers columns 6 to 310. ASSERT stops at
    // the first wrong column instead of reporting up to 305 of them.
    for (int x = 6; x <= 310; ++x) {
        ASSERT_EQ(shot.pixel(x, 128), dark) << "x=" << x;
        ASSERT_EQ(shot.pixel(x, 129), light) << "x=" << x;
    }
    // The first two points lie just past the rule's ends and the other two below it, where a full
    // frame or a filled box would show.
    for (const QPoint outside : {QPoint(5, 128), QPoint(311, 128), QPoint(200, 132), QPoint(20, 136)})
        EXPECT_EQ(shot.pixel(outside), Picture().pixel(outside)) << outside.x() << "," << outside.y();
}

} // namespace
