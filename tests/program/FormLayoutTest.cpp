// The window as designed: every control's kind, place, caption, visibility,
// enabled state and tab order, the label fonts, the window's frame, and the
// labels' fit to their text.
#include "RelayFixture.h"

#include "vcl/Colors.h"
#include "vcl/Image.h"
#include "vcl/Label.h"
#include "vcl/ProgressBar.h"

#include <QCheckBox>
#include <QFile>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Builds the form and compares it with two tables, one of controls and one of label fonts, then
// checks the tab order, the frame, the labels' fit and the background picture. The control and tab
// order cases construct the form without showing it, so they see the design before start-up
// changes a caption. The font, frame and port label cases go through StartUsual, because they need
// the running window. The picture is checked from its file with libjpeg, apart from how the window
// draws it.
struct ControlRow {
    const char* name;
    const char* kind;
    QRect rect;         // for labels sized to their text only the top-left corner counts
    // The width of such a label depends on the font found on the machine, so the size in rect is
    // not compared; the text must only fit.
    bool sizedToText;
    const char* caption; // nullptr: the control has none
    bool shown;
    bool enabled;
};

// Creation order is also paint order: later rows lie over earlier ones.
const std::vector<ControlRow> ControlTable = {
    {"Image1", "TImage", {0, 0, 321, 201}, false, nullptr, true, true},
    {"Label7", "TLabel", {136, 136, 65, 24}, true, "COM1:", true, true},
    {"Label5", "TLabel", {11, 160, 123, 24}, true, "Printer Port : ", true, true},
    {"Label4", "TLabel", {29, 136, 105, 24}, true, "Com Port : ", true, true},
    {"Shape1", "TShape", {120, 64, 185, 25}, false, nullptr, true, true},
    {"Label1", "TLabel", {128, 64, 169, 24}, false, "Test Mode ON", true, true},
    {"Bevel1", "TBevel", {6, 128, 305, 9}, false, nullptr, true, true},
    {"Label6", "TLabel", {136, 160, 55, 24}, true, "LPT1:", true, true},
    {"Label3", "TLabel", {10, 2, 285, 41}, true, "Velloran", true, true},
    {"Button1", "QPushButton", {16, 64, 89, 25}, false, "START PRINT", true, true},
    {"Button2", "QPushButton", {16, 96, 89, 25}, false, "TEST MODE", true, false},
    {"ProgressBar1", "TProgressBar", {120, 100, 185, 16}, false, nullptr, false, true},
    {"CheckBox1", "QCheckBox", {208, 160, 97, 17}, false, "CheckBox1", false, true},
};

// Gives a control's caption in the form the table uses: controls without one yield nullopt, which
// matches a nullptr row. Labels are asked for Caption() and not text(), because text() may hold a
// shortened form. The QAbstractButton cast covers both the push buttons and the check box.
std::optional<std::string> CaptionOf(const QWidget& control)
{
    if (const auto* label = qobject_cast<const TLabel*>(&control))
        return label->Caption();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->text().toStdString();
    return std::nullopt;
}

TEST_F(RelayFixture, ControlsAreMadeAsDesignedInCreationOrder)
{
    form = std::make_unique<TForm1>((dir / "QUARVEN_PRINT.EXE").string()); // not shown: no start-up yet
    // Qt lists children in the order they were added to their parent, which is also their stacking
    // order as long as none is raised or lowered.
    std::vector<std::string> created;
    for (QObject* child : form->children())
        if (child->isWidgetType())
            created.push_back(child->objectName().toStdString());

    std::vector<std::string> designed;
    for (const ControlRow& row : ControlTable) {
        designed.push_back(row.name);
        SCOPED_TRACE(row.name);
        const auto* control = form->findChild<QWidget*>(row.name);
        // Stops the case here, since the lines below dereference the control.
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.kind);
        if (row.sizedToText) {
            EXPECT_EQ(control->pos(), row.rect.topLeft());
            const auto* label = qobject_cast<const TLabel*>(control);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), control->width()) << "text cut off";
        } else {
            EXPECT_EQ(control->geometry(), row.rect);
        }
        // The nullptr test comes first because a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(CaptionOf(*control), row.caption ? std::optional<std::string>(row.caption) : std::nullopt);
        // isHidden() tells whether the control itself was hidden. isVisible() would be false for
        // each of them here, as the window is not shown.
        EXPECT_EQ(!control->isHidden(), row.shown);
        EXPECT_EQ(control->isEnabled(), row.enabled);
    }
    // Comparing the whole lists also catches a control missing from the table or made in another
    // order, which the lookup by name cannot see.
    EXPECT_EQ(created, designed);
}

TEST_F(RelayFixture, TabOrderRunsThroughTheWindowedControls)
{
    form = std::make_unique<TForm1>((dir / "QUARVEN_PRINT.EXE").string());
    const std::vector<QWidget*> designed = {form->Button1, form->Button2, form->ProgressBar1, form->CheckBox1};
    std::vector<QWidget*> order;
    // The focus chain is a ring that also holds the form and the labels, so the walk ends when it
    // is back at Button1 and keeps only the four designed controls. The test stands at the end of
    // the loop because the walk starts on the widget that ends it.
    QWidget* widget = form->Button1;
    do {
        if (std::find(designed.begin(), designed.end(), widget) != designed.end())
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form->Button1);
    EXPECT_EQ(order, designed);
}

// Holds both the font a label asks for and the faces that may really draw it, as a machine without
// the designed face substitutes another.
struct FontRow {
    const char* label;
    const char* face;
    int pixelSize;
    int weight;
    std::vector<QString> renderedBy; // the face itself first, then its free stand-ins
    std::optional<QColor> colour;    // nullopt: the system's window-text colour
};

TEST_F(RelayFixture, LabelsUseTheirDesignedFontsOrTheClosestFreeFaces)
{
    const std::vector<QString> dialogFaces = {"MS Sans Serif", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"};
    const std::vector<FontRow> fonts = {
        {"Label4", "MS Sans Serif", 19, QFont::Bold, dialogFaces, clAqua},
        {"Label5", "MS Sans Serif", 19, QFont::Bold, dialogFaces, clAqua},
        {"Label6", "MS Sans Serif", 19, QFont::Bold, dialogFaces, clAqua},
        {"Label7", "MS Sans Serif", 19, QFont::Bold, dialogFaces, clAqua},
        {"Label1", "MS Sans Serif", 19, QFont::Bold, dialogFaces, std::nullopt},
        {"Label3", "Arial Black", 29, QFont::Black, {"Arial Black", "Inter", "Lato"}, clYellow},
    };
    StartUsual();
    // A default QPalette carries the application's colours, so a label without its own colour is
    // compared with the running system's and not with a fixed value.
    const QColor windowText = QPalette().color(QPalette::WindowText);
    for (const FontRow& row : fonts) {
        SCOPED_TRACE(row.label);
        auto* label = form->findChild<TLabel*>(row.label);
        ASSERT_NE(label, nullptr);
        const QFont font = label->font();
        // QFont reports what was asked for, even if that face is not installed; QFontInfo below
        // reports what was found.
        EXPECT_EQ(font.family(), row.face);
        EXPECT_EQ(font.pixelSize(), row.pixelSize);
        EXPECT_EQ(font.weight(), row.weight);
        const QFontInfo rendered(font);
        EXPECT_NE(std::find(row.renderedBy.begin(), row.renderedBy.end(), rendered.family()), row.renderedBy.end())
            << "rendered by " << rendered.family().toStdString();
        EXPECT_GE(rendered.weight(), row.weight) << "rendered lighter than designed";
        EXPECT_EQ(label->palette().color(QPalette::WindowText), row.colour.value_or(windowText));
    }
    QCoreApplication::processEvents(); // buttons take their style sheet font when first polished
    const QFont defaultFont = form->Button1->font();
    EXPECT_EQ(defaultFont.family(), "MS Sans Serif");
    EXPECT_EQ(QFontInfo(defaultFont).pixelSize(), 11);
    EXPECT_EQ(defaultFont.weight(), QFont::Normal);
}

TEST_F(RelayFixture, WindowHasAFixedSingleBorderAndComesUpInTheScreenCentre)
{
    StartUsual();
    EXPECT_EQ(form->windowTitle(), "Velloran");
    EXPECT_EQ(form->size(), QSize(316, 196));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // The frame is not known before the window is first mapped, so the
    // centre may be off by up to half the frame's own width.
    const QPoint offCentre = form->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    // What the window manager adds around the window. With 10 pixels of added width the centre may
    // be off by 10 / 2 + 1 = 6; the extra pixel allows for integer rounding, and is all that is
    // left without a frame.
    const QSize frame = form->frameGeometry().size() - form->size();
    EXPECT_LE(std::abs(offCentre.x()), frame.width() / 2 + 1);
    EXPECT_LE(std::abs(offCentre.y()), frame.height() / 2 + 1);
    EXPECT_TRUE(form->windowIcon().availableSizes().contains(QSize(32, 32)));
}

TEST_F(RelayFixture, PortLabelGrowsToTheRightOfItsDesignWidthWithPortAndSpeed)
{
    StartUsual();
    const TLabel& label = *form->Label7;
    // The width checks below mean something only for this longer caption, so another one ends the
    // case.
    ASSERT_EQ(label.Caption(), "COM2   9600");
    EXPECT_EQ(label.pos(), QPoint(136, 136));
    EXPECT_GT(label.width(), 65);
    EXPECT_GE(label.width(), label.fontMetrics().horizontalAdvance(label.text()));
    // The label grew instead of shortening its text.
    EXPECT_EQ(label.text(), "COM2   9600");
}

TEST_F(RelayFixture, DeviceTooLongForTheWindowIsShortenedInTheMiddleAndShownInFullAsTooltip)
{
    const std::string longDevice = (dir / "a-rather-long-folder-name/for-the-printer-output/job.prn").string();
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + longDevice + "\n");
    LinkPort(2);
    ShowWindow();
    const TLabel& label = *form->Label6;
    EXPECT_EQ(label.Caption(), longDevice);
    // QRect::right() is the last column inside the rectangle, so in a window 316 wide the label
    // may reach column 315.
    EXPECT_LE(label.geometry().right(), form->width() - 1);
    // U+2026 is the ellipsis. With the file name still at the end, the cut must lie before it,
    // while Caption() keeps the full path.
    EXPECT_TRUE(label.text().contains(QChar(0x2026))) << label.text().toStdString();
    EXPECT_TRUE(label.text().endsWith("job.prn"));
    EXPECT_EQ(label.toolTip().toStdString(), longDevice);

    // A caption that fits is shown whole, with no tooltip.
    form->Label6->SetCaption("LPT2");
    EXPECT_EQ(label.text(), "LPT2");
    // The tooltip of the long caption must go with it, or it would name the wrong device.
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(BackgroundPicture, IsABaselineJfifPictureOfTheDesignedSize)
{
    // The form is a temporary that is gone after this statement; QFile keeps its own copy of the
    // path.
    QFile file(TForm1(std::string()).Image1->PictureFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the decoder is created, because creating it can
    // already report an error. The standard one ends the process on a fatal error, so a broken
    // picture does not reach the checks.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // libjpeg reads from this buffer without copying it, so bytes must live until the decoder is
    // destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    // Reading the header fills in the fields checked below; no pixels are decoded.
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_TRUE(info.saw_JFIF_marker);
    EXPECT_FALSE(info.progressive_mode);
    EXPECT_FALSE(info.arith_code);
    EXPECT_EQ(info.num_components, 3);
    EXPECT_EQ(info.image_width, 324u);
    EXPECT_EQ(info.image_height, 239u);
    jpeg_destroy_decompress(&info);
}

} // namespace
