// What each command does to the page model: a table of small jobs and the
// place, size and style of what they print.
#include "render/RenderTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using render::Page;
using render::PrinterKind;

// A std::string and not a char pointer, so that + joins it to literals and to Bytes. Literals
// below are split after some \x escapes, as in "\x0f" "AB", because A and B would otherwise be
// read as more hex digits.
const std::string Esc = "\x1b";
// Builds the binary part of a job. It keeps zero bytes, at which a plain literal turned into a
// std::string would end, and takes ints, so values above 127 need no cast.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(v));
    return bytes;
}

// The run that holds `text`, or nullptr.
const render::TextRun* RunWith(const Page& page, const std::u16string& text)
{
    // Gives the first run in page order that contains the text, so a case needs a text that no
    // earlier run holds. The pointer leads into page.text and lasts as long as the page.
    for (const render::TextRun& run : page.text)
        if (run.text.find(text) != std::u16string::npos)
            return &run;
    return nullptr;
}

// Measures are in inches; advanceIn is the step from one character to the next, 0.1 at 10 cpi. xIn
// and topIn belong to the start of the run, so the text of a row should open its run: in
// FeedKeepsColumn, C begins a new run at 0.2, after the two columns of AB.
struct TextCase {
    const char* name;
    std::string job;
    std::u16string text; // a run holding this is looked at
    double xIn, topIn, advanceIn;
    // The printer decides the unit of several commands: ESC 3 counts in 1/180 in on 24 pins and in
    // 1/216 in on 9, so 90 and 108 both feed 0.5 in.
    PrinterKind printer = PrinterKind::TwentyFourPin;
};

std::string CaseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

class TextPlacement : public ::testing::TestWithParam<TextCase> {};

// Place and pitch are checked apart because a command may change one and must leave the other: in
// ResetKeepsPlace, ESC @ restores the advance of 0.1 while xIn stays at 1/12, where the 12 cpi A
// ended.
TEST_P(TextPlacement, RunStartsWhereThePrinterPrintsIt)
{
    const TextCase& c = GetParam();
    render::RenderOptions options;
    options.printer = c.printer;
    auto pages = Interpret(c.job, options);
    // Has to stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(pages.empty());
    const render::TextRun* run = RunWith(pages.back(), c.text);
    ASSERT_NE(run, nullptr) << "no run holds the text";
    // Fractions such as 7/120 have no exact double, hence a tolerance here and below.
    EXPECT_NEAR(run->xIn, c.xIn, 1e-6);
    EXPECT_NEAR(run->topIn, c.topIn, 1e-6);
    EXPECT_NEAR(run->advanceIn, c.advanceIn, 1e-6);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, TextPlacement, ::testing::Values(
    TextCase{"PlainText",          "AB",                                   u"AB", 0,    0,        0.1},
    TextCase{"Elite",              Esc + "MAB",                            u"AB", 0,    0,        1.0 / 12},
    TextCase{"Fifteen",            Esc + "gAB",                            u"AB", 0,    0,        1.0 / 15},
    TextCase{"Condensed",          "\x0f" "AB",                            u"AB", 0,    0,        7.0 / 120},
    TextCase{"CondensedElite",     Esc + "M\x0f" "AB",                     u"AB", 0,    0,        1.0 / 20},
    TextCase{"CondensedCancelled", "\x0f\x12" "AB",                        u"AB", 0,    0,        0.1},
    TextCase{"DoubleWidth",        Esc + "W1AB",                           u"AB", 0,    0,        0.2},
    TextCase{"DoubleWidthLine",    "\x0e" "A\r\nB",                        u"B",  0,    1.0 / 6,  0.1},
    TextCase{"MasterSelect",       Esc + "!" + Bytes({0x21}) + "AB",       u"AB", 0,    0,        2.0 / 12},
    TextCase{"ExtraSpace24Pin",    Esc + " " + Bytes({18}) + "AB",         u"AB", 0,    0,        0.2},
    TextCase{"ExtraSpace9Pin",     Esc + " " + Bytes({12}) + "AB",         u"AB", 0,    0,        0.2, PrinterKind::NinePin},
    TextCase{"Hmi",                Esc + "c" + Bytes({72, 0}) + "AB",      u"AB", 0,    0,        0.2},
    TextCase{"PitchByPoint",       Esc + "X" + Bytes({24, 0, 0}) + "AB",   u"AB", 0,    0,        24.0 / 360},
    TextCase{"CrLf",               "A\r\nB",                               u"B",  0,    1.0 / 6,  0.1},
    TextCase{"LfAloneReturns",     "AAA\nB",                               u"B",  0,    1.0 / 6,  0.1},
    TextCase{"EighthInch",         Esc + "0\r\nB",                         u"B",  0,    1.0 / 8,  0.1},
    TextCase{"SevenSeventyTwo",    Esc + "1\r\nB",                         u"B",  0,    7.0 / 72, 0.1},
    TextCase{"NSpacing24Pin",      Esc + "3" + Bytes({90}) + "\nB",        u"B",  0,    0.5,      0.1},
    TextCase{"NSpacing9Pin",       Esc + "3" + Bytes({108}) + "\nB",       u"B",  0,    0.5,      0.1, PrinterKind::NinePin},
    TextCase{"ASpacing24Pin",      Esc + "A" + Bytes({30}) + "\nB",        u"B",  0,    0.5,      0.1},
    TextCase{"ASpacing9Pin",       Esc + "A" + Bytes({36}) + "\nB",        u"B",  0,    0.5,      0.1, PrinterKind::NinePin},
    TextCase{"PlusSpacing",        Esc + "+" + Bytes({180}) + "\nB",       u"B",  0,    0.5,      0.1},
    TextCase{"FeedKeepsColumn",    "AB" + Esc + "J" + Bytes({90}) + "C",   u"C",  0.2,  0.5,      0.1},
    TextCase{"ReverseFeed",        Esc + "J" + Bytes({216}) + Esc + "j" + Bytes({108}) + "C", u"C", 0, 0.5, 0.1, PrinterKind::NinePin},
    TextCase{"DefaultTab",         "A\tB",                                 u"B",  0.8,  0,        0.1},
    TextCase{"SetTabs",            Esc + "D" + Bytes({3, 20, 0}) + "\t\tB", u"B", 2.0,  0,        0.1},
    TextCase{"Backspace",          "AB\bC",                                u"C",  0.1,  0,        0.1},
    TextCase{"AbsoluteX",          Esc + "$" + Bytes({90, 0}) + "B",       u"B",  1.5,  0,        0.1},
    TextCase{"RelativeX",          "A" + Esc + "\\" + Bytes({180, 0}) + "B", u"B", 1.1, 0,        0.1},
    TextCase{"RelativeXBack",      "AAAAA" + Esc + "\\" + Bytes({0xB8, 0xFF}) + "B", u"B", 0.1, 0, 0.1},
    TextCase{"LeftMargin",         Esc + "l" + Bytes({5}) + "A\r\nB",      u"B",  0.5,  1.0 / 6,  0.1},
    TextCase{"WrapAtRightMargin",  Esc + "Q" + Bytes({10}) + "0123456789AB", u"AB", 0,  1.0 / 6,  0.1},
    TextCase{"UnitsAbsoluteY",     Esc + "(U" + Bytes({1, 0, 10}) + Esc + "(V" + Bytes({2, 0, 0x68, 0x01}) + "B", u"B", 0, 1.0, 0.1},
    TextCase{"UnitsRelativeY",     "A" + Esc + "(v" + Bytes({2, 0, 180, 0}) + "B", u"B", 0.1, 0.5, 0.1},
    TextCase{"TopMargin",          Esc + "(c" + Bytes({4, 0, 180, 0, 0x10, 0x0E}) + "B", u"B", 0, 0.5, 0.1},
    TextCase{"VerticalTab",        Esc + "B" + Bytes({6, 0}) + "A\x0b" "B", u"B", 0,   1.0,      0.1},
    TextCase{"ResetKeepsPlace",    Esc + "M" + "A" + Esc + "@" + "B",      u"B",  1.0 / 12, 0,    0.1},
    TextCase{"PrintDataAsText",    Esc + "(^" + Bytes({3, 0, 'A', 0x0c, 'B'}) + "C", u"AB", 0, 0, 0.1}
), CaseName);
// clang-format on

struct StyleCase {
    const char* name;
    std::string job;
    // A predicate, so that a row can join conditions or test a measure. Superscript also wants a
    // height of 1/9 in, two thirds of the usual 1/6. MasterAll sends 0xC8, which is 0x80
    // underline, 0x40 italic and 0x08 emphasized.
    std::function<bool(const render::TextRun&)> holds;
};

std::string StyleName(const ::testing::TestParamInfo<StyleCase>& info)
{
    return info.param.name;
}

class TextStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(TextStyle, RunCarriesTheStyle)
{
    // The X printed after the commands shows the style then in force. The jobs hold no X of their
    // own, so RunWith cannot stop at an earlier run.
    auto pages = Interpret(GetParam().job + "X");
    ASSERT_EQ(pages.size(), 1u);
    const render::TextRun* run = RunWith(pages[0], u"X");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(GetParam().holds(*run));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, TextStyle, ::testing::Values(
    StyleCase{"Emphasized",   Esc + "E",                 [](const render::TextRun& r) { return r.style.bold; }},
    StyleCase{"EmphasizedOff", Esc + "E" + Esc + "F",    [](const render::TextRun& r) { return !r.style.bold; }},
    StyleCase{"DoubleStrike", Esc + "G",                 [](const render::TextRun& r) { return r.style.bold; }},
    StyleCase{"Italic",       Esc + "4",                 [](const render::TextRun& r) { return r.style.italic; }},
    StyleCase{"Underline",    Esc + "-1",                [](const render::TextRun& r) { return r.style.underline; }},
    StyleCase{"UnderlineOff", Esc + "-1" + Esc + "-0",   [](const render::TextRun& r) { return !r.style.underline; }},
    StyleCase{"ScoreUnderline", Esc + "(-" + Bytes({3, 0, 1, 1, 1}), [](const render::TextRun& r) { return r.style.underline; }},
    StyleCase{"MasterAll",    Esc + "!" + Bytes({0xC8}), [](const render::TextRun& r) { return r.style.bold && r.style.italic && r.style.underline; }},
    StyleCase{"Superscript",  Esc + "S0",                [](const render::TextRun& r) { return r.style.superscript && std::abs(r.heightIn - 1.0 / 9) < 1e-9; }},
    StyleCase{"Subscript",    Esc + "S1",                [](const render::TextRun& r) { return r.style.subscript && r.topIn > 0; }},
    StyleCase{"ScriptOff",    Esc + "S1" + Esc + "T",    [](const render::TextRun& r) { return !r.style.subscript && r.topIn == 0; }},
    StyleCase{"DoubleHeight", Esc + "w1",                [](const render::TextRun& r) { return std::abs(r.heightIn - 2.0 / 6) < 1e-9; }},
    StyleCase{"DoubleWidthShape", Esc + "W1",            [](const render::TextRun& r) { return std::abs(r.glyphWidthIn - 0.2) < 1e-9; }},
    StyleCase{"Colour",       Esc + "r1",                [](const render::TextRun& r) { return r.style.colour == render::InkColour::Magenta; }},
    StyleCase{"ResetClearsStyle", Esc + "E" + Esc + "4" + Esc + "@", [](const render::TextRun& r) { return !r.style.bold && !r.style.italic; }}
), StyleName);
// clang-format on

struct CharacterCase {
    const char* name;
    std::string job; // ends with the code looked at
    // One UTF-16 unit, so characters beyond U+FFFF do not fit. The letters in Pc866Cyrillic and
    // Pc437Greek look like a Latin A but are Cyrillic and Greek code points; retyped as Latin they
    // would make the rows fail.
    char16_t expected;
};

std::string CharacterName(const ::testing::TestParamInfo<CharacterCase>& info)
{
    return info.param.name;
}

// Rows with ESC ( t work in two steps: its three data bytes assign a character table to slot 1,
// then 0x1B, 't', 1 selects that slot. Without the second step the code would still print from the
// table used before.
class Characters : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(Characters, CodePrintsAsTheTableSays)
{
    auto pages = Interpret(GetParam().job);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].text.empty());
    // The code looked at comes last, unless it prints nothing. UpperControlsOn uses that: after
    // ESC 7 the codes 0x8D and 0x80 are controls, so the A before them remains the last character.
    EXPECT_EQ(pages[0].text.back().text.back(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tables, Characters, ::testing::Values(
    CharacterCase{"Pc437BoxCorner",   Bytes({0xC9}),                                       u'╔'},
    CharacterCase{"Pc437Shade",       Bytes({0xB1}),                                       u'▒'},
    CharacterCase{"Pc437Beta",        Bytes({0xE1}),                                       u'ß'},
    CharacterCase{"Pc850",            Esc + "(t" + Bytes({3, 0, 1, 3, 0, 0x1B, 't', 1, 0xD5}), u'ı'},
    CharacterCase{"Pc858Euro",        Esc + "(t" + Bytes({3, 0, 1, 44, 0, 0x1B, 't', 1, 0xD5}), u'€'},
    CharacterCase{"Pc866Cyrillic",    Esc + "(t" + Bytes({3, 0, 1, 14, 0, 0x1B, 't', 1, 0x80}), u'А'},
    CharacterCase{"Pc437Greek",       Esc + "(t" + Bytes({3, 0, 1, 1, 16, 0x1B, 't', 1, 0x80}), u'Α'},
    CharacterCase{"Latin1",           Esc + "(t" + Bytes({3, 0, 1, 29, 16, 0x1B, 't', 1, 0xE9}), u'é'},
    CharacterCase{"Latin9Euro",       Esc + "(t" + Bytes({3, 0, 1, 29, 15, 0x1B, 't', 1, 0xA4}), u'€'},
    CharacterCase{"ItalicTable",      Esc + "t0" + Bytes({0xC1}),                          u'A'},
    CharacterCase{"Germany",          Esc + "R" + Bytes({2}) + "[",                        u'Ä'},
    CharacterCase{"UnitedKingdom",    Esc + "R" + Bytes({3}) + "#",                        u'£'},
    CharacterCase{"Legal",            Esc + "R" + Bytes({64}) + "~",                       u'™'},
    CharacterCase{"UpperControlsOn",  Esc + "7" + "A" + Bytes({0x8D}) + Bytes({0x80}),     u'A'},
    CharacterCase{"UpperPrintable",   Esc + "7" + Esc + "6" + Bytes({0x80}),               u'Ç'},
    CharacterCase{"EighthBitCleared", Esc + "=" + Bytes({0xC1}),                           u'A'}
), CharacterName);
// clang-format on

TEST(Characters, ItalicTableDrawsItalic)
{
    // 0xC1 is 0x80 + 0x41, an A in the italic table. The ItalicTable row checks the letter but not
    // the slant. The rows run as Tables/Characters, so this plain TEST can share the suite name
    // without using the fixture.
    auto pages = Interpret(Esc + "t0" + Bytes({0xC1}));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].text.size(), 1u);
    EXPECT_TRUE(pages[0].text[0].style.italic);
}

// --- Pages ---------------------------------------------------------------

struct PagesCase {
    const char* name;
    std::string job;
    // A page after the last feed counts once something is printed on it: 50 feeds after A give 50
    // pages, not 51, and "A\f" gives one. An empty job still gives one blank page.
    std::size_t pages;
    // The height of the first page. Cut sheets take it from the paper, so CutSheetKeepsSize stays
    // at 11 although ESC C asks for 2 in.
    double heightIn;
    render::Paper paper = render::Paper::Continuous;
};

std::string PagesName(const ::testing::TestParamInfo<PagesCase>& info)
{
    return info.param.name;
}

// The line counts sit on the edge of a page at 1/6 in a line. ESC N with 60 leaves 66 - 60 = 6
// lines, so the seventh begins page two. In MarginsCrossedIgnored the top margin 0x0E10 is
// 3600/360 = 10 in and the bottom one 180/360 = 0.5 in; the pair has no effect, and 61 lines stay
// on one page.
class PageBreaks : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PageBreaks, JobMakesThePagesThePrinterWould)
{
    render::RenderOptions options;
    options.paper = GetParam().paper;
    auto pages = Interpret(GetParam().job, options);
    // The rows expect one page or more, so pages[0] exists once this holds.
    ASSERT_EQ(pages.size(), GetParam().pages);
    EXPECT_NEAR(pages[0].heightIn, GetParam().heightIn, 1e-6);
}

std::string Lines(int count)
{
    std::string job;
    for (int i = 0; i < count; ++i)
        job += "line\r\n";
    return job;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, PageBreaks, ::testing::Values(
    PagesCase{"EmptyJobOneBlankPage",  "",                                          1, 11},
    PagesCase{"FormFeed",              "A\fB",                                      2, 11},
    PagesCase{"FormFeedAtEnd",         "A\f",                                       1, 11},
    PagesCase{"FormFeedStorm",         "A" + std::string(50, '\f'),                 50, 11},
    PagesCase{"SixtySixLinesFit",      Lines(65) + "last",                          1, 11},
    PagesCase{"SixtySeventhLineBreaks", Lines(66) + "last",                         2, 11},
    PagesCase{"FormLengthInLines",     Esc + "C" + Bytes({3}) + Lines(3) + "X",     2, 0.5},
    PagesCase{"FormLengthInInches",    Esc + "C" + Bytes({0, 2}) + Lines(12) + "X", 2, 2},
    PagesCase{"FormLengthZeroIgnored", Esc + "C" + Bytes({0}) + "A\fB",             2, 11},
    PagesCase{"FormLengthZeroInches",  Esc + "C" + Bytes({0, 0}) + "A",             1, 11},
    PagesCase{"FormLengthUnits",       Esc + "(C" + Bytes({2, 0, 0x68, 0x01}) + Lines(6) + "X", 2, 1},
    PagesCase{"SkipPerforation",       Esc + "N" + Bytes({60}) + Lines(6) + "X",    2, 11},
    PagesCase{"MarginsCrossedIgnored", Esc + "(c" + Bytes({4, 0, 0x10, 0x0E, 180, 0}) + Lines(60) + "X", 1, 11},
    PagesCase{"BottomMargin",          Esc + "(c" + Bytes({4, 0, 0, 0, 0x68, 0x01}) + Lines(6) + "X", 2, 11},
    PagesCase{"CutSheetA4",            "A",                                         1, 297 / 25.4, render::Paper::A4},
    PagesCase{"CutSheetKeepsSize",     Esc + "C" + Bytes({0, 2}) + "A",             1, 11, render::Paper::Letter}
), PagesName);
// clang-format on

TEST(Text, CancelDropsTheLineSoFar)
{
    // The literal is split after \x18 because the a and f of "after" are hex digits and would join
    // the escape. The line "keep" is finished before the cancel code and must survive it.
    auto pages = Interpret("keep\r\ndrop\x18"
                           "after");
    ASSERT_EQ(pages.size(), 1u);
    // The bar closes each run, so the comparison also fixes the number of runs.
    std::u16string all;
    for (const auto& run : pages[0].text)
        all += run.text + u"|";
    EXPECT_EQ(all, u"keep|after|");
}

// A command may be cut at whatever byte, so its state must carry over to the next piece. The job
// mixes commands that find their end in different ways: ESC * has 2 columns of 3 bytes, ESC .
// expands 0xFF, 0xAA to two bytes for 16 dots, and ESC ( B states its length.
TEST(Text, FedByteByByteGivesTheSamePages)
{
    const std::string job = Esc + "E" + "Bold" + Esc + "F\r\n" + Esc + "*" + Bytes({39, 2, 0, 1, 2, 3, 4, 5, 6}) + Esc
        + "." + Bytes({1, 10, 10, 1, 16, 0, 0xFF, 0xAA}) + Esc + "(B" + Bytes({2, 0, 9, 9})
        + "\x0f"
          "end\f2";
    // Two counters, because a shared one would add both runs up and hide a difference.
    render::SkippedCommands wholeSkipped, pieceSkipped;
    auto whole = Interpret(job, {}, &wholeSkipped, false);
    auto pieces = Interpret(job, {}, &pieceSkipped, true);
    ASSERT_EQ(whole.size(), pieces.size());
    for (std::size_t p = 0; p < whole.size(); ++p) {
        ASSERT_EQ(whole[p].text.size(), pieces[p].text.size());
        for (std::size_t i = 0; i < whole[p].text.size(); ++i)
            EXPECT_EQ(whole[p].text[i].text, pieces[p].text[i].text);
        ASSERT_EQ(whole[p].images.size(), pieces[p].images.size());
        for (std::size_t i = 0; i < whole[p].images.size(); ++i)
            EXPECT_EQ(whole[p].images[i].bits, pieces[p].images[i].bits);
    }
    EXPECT_EQ(wholeSkipped.Total(), pieceSkipped.Total());
}

// --- Graphics -------------------------------------------------------------

struct GraphicsCase {
    const char* name;
    std::string job;
    // The density of the data differs by printer: ESC K has 60 dots per inch across on both, but
    // 72 down on 9 pins and 60 down on 24. Raster rows give the pitch in 1/3600 in, so 10 means
    // 360.
    double dotsPerInchX, dotsPerInchY;
    int width, height;
    // Counted from the top left, the high bit of a column byte uppermost. In Star24Dot180 a column
    // takes three bytes: 0x80, 0, 0 is (0, 0) and 0, 0, 1 is (1, 23). List a dot once, because the
    // number of entries is compared with the ink.
    std::vector<std::pair<int, int>> dots; // (x, y) that must be ink
    std::u16string after = u"";            // text printed after the image...
    double afterXIn = 0;                   // ... starts here
    PrinterKind printer = PrinterKind::TwentyFourPin;
};

std::string GraphicsName(const ::testing::TestParamInfo<GraphicsCase>& info)
{
    return info.param.name;
}

// In RasterRunLength 40 dots need five bytes: three of 0x81 give ink at 0, 7, 8, 15, 16 and 23,
// then 0x00 gives none and 0x01 gives 39. In NinePinNinth a column takes two bytes, and the top
// bit of the second is the ninth pin, so 0x01, 0x80 gives rows 7 and 8.
class Graphics : public ::testing::TestWithParam<GraphicsCase> {};

TEST_P(Graphics, ImageHasItsDensityAndDots)
{
    const GraphicsCase& c = GetParam();
    render::RenderOptions options;
    options.printer = c.printer;
    auto pages = Interpret(c.job, options);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].images.size(), 1u);
    const render::BitImage& image = pages[0].images[0];
    EXPECT_DOUBLE_EQ(image.dotsPerInchX, c.dotsPerInchX);
    EXPECT_DOUBLE_EQ(image.dotsPerInchY, c.dotsPerInchY);
    // Asserted before the dots are read, since the listed coordinates could lie outside a smaller
    // image.
    ASSERT_EQ(image.widthDots, c.width);
    ASSERT_EQ(image.heightDots, c.height);
    // The count and the loop over c.dots together prove the exact picture: a missing dot fails the
    // loop, an extra one raises the count.
    int ink = 0;
    for (int y = 0; y < image.heightDots; ++y)
        for (int x = 0; x < image.widthDots; ++x)
            ink += image.Dot(x, y);
    EXPECT_EQ(ink, int(c.dots.size()));
    for (auto [x, y] : c.dots)
        EXPECT_TRUE(image.Dot(x, y)) << "(" << x << ", " << y << ")";
    // Text after the image shows where the head was left: in EscK9Pin two columns at 60 dpi end at
    // 2/60 in, and A starts there.
    if (!c.after.empty()) {
        const render::TextRun* run = RunWith(pages[0], c.after);
        ASSERT_NE(run, nullptr);
        EXPECT_NEAR(run->xIn, c.afterXIn, 1e-6);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, Graphics, ::testing::Values(
    GraphicsCase{"EscK9Pin",   Esc + "K" + Bytes({2, 0, 0x80, 0x01}) + "A",          60, 72, 2, 8, {{0, 0}, {1, 7}}, u"A", 2.0 / 60, PrinterKind::NinePin},
    GraphicsCase{"EscK24Pin",  Esc + "K" + Bytes({1, 0, 0x81}),                      60, 60, 1, 8, {{0, 0}, {0, 7}}},
    GraphicsCase{"EscL",       Esc + "L" + Bytes({1, 0, 0x40}),                      120, 60, 1, 8, {{0, 1}}},
    GraphicsCase{"EscY",       Esc + "Y" + Bytes({1, 0, 0x20}),                      120, 60, 1, 8, {{0, 2}}},
    GraphicsCase{"EscZ",       Esc + "Z" + Bytes({3, 0, 0, 0, 0x10}),                240, 60, 3, 8, {{2, 3}}, u"", 0},
    GraphicsCase{"Reassigned", Esc + "?K" + Bytes({3}) + Esc + "K" + Bytes({1, 0, 1}), 240, 60, 1, 8, {{0, 7}}},
    GraphicsCase{"Star80",     Esc + "*" + Bytes({4, 1, 0, 0x80}),                   80, 60, 1, 8, {{0, 0}}},
    GraphicsCase{"Star90",     Esc + "*" + Bytes({6, 1, 0, 0x80}),                   90, 60, 1, 8, {{0, 0}}},
    GraphicsCase{"Star24Dot180", Esc + "*" + Bytes({39, 2, 0, 0x80, 0, 0, 0, 0, 1}) + "A", 180, 180, 2, 24, {{0, 0}, {1, 23}}, u"A", 2.0 / 180},
    GraphicsCase{"Star24Dot360", Esc + "*" + Bytes({40, 1, 0, 0, 0x80, 0}),          360, 180, 1, 24, {{0, 8}}},
    GraphicsCase{"Star48Dot",  Esc + "*" + Bytes({72, 1, 0, 0, 0, 0, 0, 0, 1}),      360, 360, 1, 48, {{0, 47}}},
    GraphicsCase{"NinePinNinth", Esc + "^" + Bytes({0, 1, 0, 0x01, 0x80}),           60, 72, 1, 9, {{0, 7}, {0, 8}}, u"", 0, PrinterKind::NinePin},
    GraphicsCase{"RasterPlain", Esc + "." + Bytes({0, 10, 10, 2, 10, 0, 0x80, 0x00, 0x00, 0x40}), 360, 360, 10, 2, {{0, 0}, {9, 1}}},
    // Run-length: 0xFE repeats the next byte 3 times; 0x01 takes the next 2 as they are.
    GraphicsCase{"RasterRunLength", Esc + "." + Bytes({1, 20, 20, 1, 40, 0, 0xFE, 0x81, 0x01, 0x00, 0x01}), 180, 180, 40, 1, {{0, 0}, {7, 0}, {8, 0}, {15, 0}, {16, 0}, {23, 0}, {39, 0}}},
    // A count that claims 65,535 columns and brings two: the two are kept.
    GraphicsCase{"CutShort",   Esc + "*" + Bytes({0, 0xFF, 0xFF, 0x80, 0x01}),     60, 60, 2, 8, {{0, 0}, {1, 7}}}
), GraphicsName);
// clang-format on

TEST(Graphics, ColumnsPastTheRightMarginAreDropped)
{
    std::string job = Esc + "Q" + Bytes({1}) + Esc + "K" + Bytes({20, 0}); // one column of 10 cpi: 6 dots at 60 dpi
    job += std::string(20, '\xFF');
    job += "AB";
    auto pages = Interpret(job);
    ASSERT_FALSE(pages.empty());
    ASSERT_EQ(pages[0].images.size(), 1u);
    EXPECT_EQ(pages[0].images[0].widthDots, 6);
    // The 14 bytes beyond are consumed, not printed as text.
    std::u16string all;
    // On a line one column wide the letters can fall on different lines, so the runs are joined
    // before comparing.
    for (const auto& page : pages)
        for (const auto& run : page.text)
            all += run.text;
    EXPECT_EQ(all, u"AB");
}

// The dot height depends on the other passes, so the first image too must come out at 1/216 in
// once the second is there. The return before ESC J puts both passes on the same column.
TEST(Graphics, InterleavedPassesGetDotsAsTallAsTheirStep)
{
    // Two 8-dot passes 1/216 in apart on a 9-pin printer: rows 1/72 in apart, dots 1/216 in tall.
    std::string job = Esc + "K" + Bytes({1, 0, 0xFF}) + "\r" + Esc + "J" + Bytes({1}) + Esc + "K" + Bytes({1, 0, 0xFF});
    render::RenderOptions options;
    options.printer = PrinterKind::NinePin;
    auto pages = Interpret(job, options);
    ASSERT_EQ(pages[0].images.size(), 2u);
    for (const auto& image : pages[0].images)
        EXPECT_NEAR(image.dotHeightIn, 1.0 / 216, 1e-9);
    // One pass alone keeps its full row pitch.
    auto single = Interpret(Esc + "K" + Bytes({1, 0, 0xFF}), options);
    EXPECT_NEAR(single[0].images[0].dotHeightIn, 1.0 / 72, 1e-9);
}

// --- Skipped commands -----------------------------------------------------

struct SkipCase {
    const char* name;
    std::string job;     // followed by "ok"
    std::string counted; // the name counted, "" for nothing counted
};

std::string SkipName(const ::testing::TestParamInfo<SkipCase>& info)
{
    return info.param.name;
}

// Several rows carry letters as arguments, which would show in the page text if a command were
// read too short. In UserCharacters24 the characters A and B have three header bytes each; the
// middle one, 2 and then 1, is the number of columns, with three data bytes a column, so 6 and
// then 3 bytes follow.
class Skipping : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skipping, CommandIsConsumedWholeAndCountedWhenNotDrawn)
{
    render::SkippedCommands skipped;
    // The "ok" is the mark: leftover arguments would stand before it, and a command that took too
    // much would eat into it.
    auto pages = Interpret(GetParam().job + "ok", {}, &skipped);
    std::u16string all;
    for (const auto& page : pages)
        for (const auto& run : page.text)
            all += run.text;
    EXPECT_EQ(all, u"ok");
    // An empty name stands for a command that is accepted quietly, such as ESC U. TiffRaster
    // expects the mode in the name, "ESC . 2", because modes 0 and 1 of ESC . are drawn.
    if (GetParam().counted.empty())
        EXPECT_EQ(skipped.Total(), 0u) << skipped.Names();
    else {
        EXPECT_EQ(skipped.Total(), 1u) << skipped.Names();
        EXPECT_EQ(skipped.Names(), GetParam().counted);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, Skipping, ::testing::Values(
    SkipCase{"UnknownLetter",    Esc + "~",                                        "ESC ~"},
    SkipCase{"UnknownByte",      Esc + "\xF0",                                     "ESC 0xF0"},
    SkipCase{"BarCode",          Esc + "(B" + Bytes({5, 0, 'A', 'B', 'C', 'D', 'E'}), "ESC ( B"},
    SkipCase{"UnknownExtended",  Esc + "(z" + Bytes({3, 0, 'x', 'y', 'z'}),         "ESC ( z"},
    SkipCase{"LongExtended",     Esc + "(z" + Bytes({0, 1}) + std::string(256, 'q'), "ESC ( z"},
    SkipCase{"UserCharacters24", Esc + "&" + Bytes({0, 'A', 'B', 0, 2, 0, 1, 2, 3, 4, 5, 6, 0, 1, 0, 7, 8, 9}), "ESC &"},
    SkipCase{"Justification",    Esc + "a" + Bytes({1}),                            "ESC a"},
    SkipCase{"TiffRaster",       Esc + "." + Bytes({2, 10, 10, 1, 0, 0}),             "ESC . 2"},
    SkipCase{"Microweave",       Esc + "(i" + Bytes({1, 0, 1}),                     ""},
    SkipCase{"Unidirectional",   Esc + "U" + Bytes({1}),                            ""},
    SkipCase{"Quality",          Esc + "x" + Bytes({1}),                            ""},
    SkipCase{"Typeface",         Esc + "k" + Bytes({1}),                            ""},
    SkipCase{"GraphicsMode",     Esc + "(G" + Bytes({1, 0, 1}),                     ""},
    SkipCase{"Tabs",             Esc + "D" + Bytes({8, 16, 24, 0}),                 ""}
), SkipName);
// clang-format on

TEST(Skipping, CommandCutOffAtTheEndEndsCleanly)
{
    // The cuts fall at different stages: after ESC, in the length, in the column count, inside the
    // data, and in a tab list before its closing zero.
    for (const std::string& cut : {Esc, Esc + "(", Esc + "(B" + Bytes({9}), Esc + "*" + Bytes({39, 10}),
                                   Esc + "*" + Bytes({39, 10, 0, 1, 2}), Esc + "." + Bytes({1, 10, 10, 24, 0x40}),
                                   Esc + "D" + Bytes({8, 16}), Esc + "&" + Bytes({0, 'A', 'Z', 0, 4})}) {
        auto pages = Interpret("text" + cut);
        ASSERT_EQ(pages.size(), 1u);
        // Leftover bytes printed as text, such as the A and Z of the cut ESC &, would change this
        // run or add another.
        ASSERT_EQ(pages[0].text.size(), 1u);
        EXPECT_EQ(pages[0].text[0].text, u"text");
    }
}

} // namespace

namespace {

// v is the row pitch in 1/3600 in. ESC ( v with 1 moves down one default unit, 1/360 in or
// 10/3600, so the bands lie 10 steps apart while rows lie 3, 7 or 11 apart.
TEST(Graphics, DotsStayWithinTheirRowsAtAnyRasterPitch)
{
    // Row pitches that are no whole number of the interleave grid (3/3600 in):
    // two bands a row's height apart must not get dots taller than a row.
    for (int v : {3, 7, 11}) {
        const std::string band = Esc + "." + Bytes({0, v, 10, 2, 8, 0, 0xFF, 0xFF});
        const std::string job = band + "\r" + Esc + "(v" + Bytes({2, 0, 1, 0}) + band;
        auto pages = Interpret(job);
        ASSERT_EQ(pages.size(), 1u);
        // dotsPerInchY is 3600 / v, so its inverse is the height of a row, 7/3600 in for v = 7.
        // The 1e-12 allows for rounding.
        for (const auto& image : pages[0].images)
            EXPECT_LE(image.dotHeightIn, 1 / image.dotsPerInchY + 1e-12) << "v = " << v;
    }
}

} // namespace
