// The PWG raster writer: jobs rendered into pages of PWG raster, read back
// with libcups as a printer's software reads them, and turned into a PDF by
// cups-filters' rastertopdf where it is installed.
#include "render/PwgReadBack.h"
#include "render/RenderTools.h"

#include "render/EscpInterpreter.h"
#include "render/pwg/PwgRasterWriter.h"
#include "util/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What libcups found in the file, next to what the writer reports about itself, so that a test can
// hold one against the other.
struct Written {
    std::vector<RasterPage> pages;
    int pagesWritten = 0;
    bool failed = false;
};

Written Render(const std::filesystem::path& file, const std::string& job, int dotsPerInch, render::PwgType type,
               render::RenderOptions options = {})
{
    QFile out(QString::fromStdString(file.string()));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    render::PwgRasterWriter writer(out, dotsPerInch, type);
    render::EscpInterpreter interpreter(writer, options);
    interpreter.Feed({reinterpret_cast<const std::uint8_t*>(job.data()), job.size()});
    interpreter.Finish();
    writer.Finish();
    // QFile buffers its writes. The file has to be closed before ReadPwgRaster opens it by name,
    // or the end of the last page could still be in memory.
    out.close();
    return {ReadPwgRaster(file), writer.PagesWritten(), writer.WriteFailed()};
}

// The first two fields choose what is written, the last two are what the page header must then
// say.
struct Type {
    const char* name;
    int dotsPerInch;
    unsigned colourSpace;
    unsigned bitsPerPixel;
};

class PwgTypes : public ::testing::TestWithParam<Type> {};

std::string TypeName(const ::testing::TestParamInfo<Type>& info)
{
    // Test names may not hold every character, so the underscore is replaced: sgray_8 at 300
    // becomes sgrayx8at300. The resolution is needed to tell the two sgray_8 entries apart.
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '_', 'x');
    return name + "at" + std::to_string(info.param.dotsPerInch);
}

render::PwgType TypeOf(const std::string& name)
{
    // The starting value only keeps the result defined when the name is not known; that case is
    // reported by the check below.
    render::PwgType type = render::PwgType::Gray8;
    EXPECT_TRUE(render::PwgTypeFromName(name, type)) << name;
    return type;
}

TEST_P(PwgTypes, PagesCarryTheirSizeResolutionAndInk)
{
    const Type& param = GetParam();
    TempDir folder;
    Written result = Render(folder / "job.pwg", TextAndBarJob(), param.dotsPerInch, TypeOf(param.name));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.pagesWritten, 2);
    ASSERT_EQ(result.pages.size(), 2u);
    for (const RasterPage& page : result.pages) {
        const cups_page_header2_t& h = page.header;
        EXPECT_EQ(h.HWResolution[0], unsigned(param.dotsPerInch));
        EXPECT_EQ(h.HWResolution[1], unsigned(param.dotsPerInch));
        // The width is rounded to whole dots: 2550 at 300 dots per inch, 1275 at 150 and 5100 at
        // 600.
        EXPECT_EQ(h.cupsWidth, unsigned(std::lround(8.5 * param.dotsPerInch)));
        EXPECT_EQ(h.cupsHeight, unsigned(11 * param.dotsPerInch));
        // 8.5 * 72 and 11 * 72, the same at every resolution.
        EXPECT_EQ(h.PageSize[0], 612u); // points
        EXPECT_EQ(h.PageSize[1], 792u);
        EXPECT_EQ(h.cupsColorSpace, param.colourSpace);
        EXPECT_EQ(h.cupsBitsPerPixel, param.bitsPerPixel);
        EXPECT_STREQ(h.cupsPageSizeName, "na_letter_8.5x11in");
    }
    // The pages were turned into grey when read back, so the same ink limits hold for one-bit,
    // grey and colour raster.
    ExpectTextAndBarInk(result.pages[0].grey, param.dotsPerInch, 1);
    ExpectTextAndBarInk(result.pages[1].grey, param.dotsPerInch, 2);
}

INSTANTIATE_TEST_SUITE_P(Pwg, PwgTypes,
                         ::testing::Values(Type{"sgray_8", 300, CUPS_CSPACE_SW, 8},
                                           Type{"black_1", 300, CUPS_CSPACE_K, 1},
                                           Type{"srgb_8", 150, CUPS_CSPACE_SRGB, 24},
                                           Type{"sgray_8", 600, CUPS_CSPACE_SW, 8}),
                         TypeName);

TEST(PwgRasterWriter, KnowsOnlyItsTypes)
{
    // Starts as a type that none of the names below stands for, so the last check can pass only if
    // the lookup really stored Black1.
    render::PwgType type = render::PwgType::Rgb8;
    EXPECT_FALSE(render::PwgTypeFromName("adobe-rgb_16", type));
    EXPECT_FALSE(render::PwgTypeFromName("", type));
    EXPECT_TRUE(render::PwgTypeFromName("black_1", type));
    EXPECT_EQ(type, render::PwgType::Black1);
}

// A writer handed no page at all (the interpreter always hands one over).
TEST(PwgRasterWriter, NoPageGivesOneBlankPage)
{
    TempDir folder;
    QFile out(QString::fromStdString((folder / "job.pwg").string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    render::PwgRasterWriter writer(out, 150, render::PwgType::Gray8);
    writer.Finish();
    out.close();
    std::vector<RasterPage> pages = ReadPwgRaster(folder / "job.pwg");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header.cupsWidth, 1275u);
    EXPECT_EQ(InkShare(pages[0], {0, 0, 8.5, 11}), 0);
}

TEST(PwgRasterWriter, CutSheetsKeepTheirSize)
{
    TempDir folder;
    render::RenderOptions a4;
    a4.paper = render::Paper::A4;
    Written result = Render(folder / "job.pwg", "A4\r\n", 200, render::PwgType::Gray8, a4);
    ASSERT_EQ(result.pages.size(), 1u);
    const cups_page_header2_t& h = result.pages[0].header;
    // 210 mm at 200 dots per inch is 1653.5 dots, rounded to 1654, and 297 mm is 2338.6, rounded
    // to 2339.
    EXPECT_EQ(h.cupsWidth, unsigned(std::lround(210 / 25.4 * 200)));
    EXPECT_EQ(h.cupsHeight, unsigned(std::lround(297 / 25.4 * 200)));
    EXPECT_STREQ(h.cupsPageSizeName, "iso_a4_210x297mm");
}

TEST(PwgRasterWriter, AFailedWriteIsKept)
{
    QFile full(QStringLiteral("/dev/full"));
    // Without Unbuffered, QFile could take the bytes into its own buffer and report success, and
    // the full device would be noticed only at a later flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    render::PwgRasterWriter writer(full, 100, render::PwgType::Gray8);
    // Neither call throws on a failed write. The writer remembers the failure for the caller to
    // ask about after Finish, and does not count the page that was lost.
    writer.TakePage(render::Page{});
    writer.Finish();
    EXPECT_TRUE(writer.WriteFailed());
    EXPECT_EQ(writer.PagesWritten(), 0);
}

// cups-filters' rastertopdf reads PWG raster as CUPS does for a queue: the
// stream must make a PDF of the same pages, with the ink where it was.
TEST(PwgRasterWriter, RastertopdfReadsTheStream)
{
    const std::filesystem::path filter = "/usr/lib/cups/filter/rastertopdf";
    if (!std::filesystem::exists(filter))
        GTEST_SKIP() << "cups-filters' rastertopdf is not installed";
    TempDir folder;
    Render(folder / "job.pwg", TextAndBarJob(), 100, render::PwgType::Black1);
    // A CUPS filter takes its job as positional arguments: job number, user, title, copies,
    // options and the file to read. The two content types come from the environment, which is why
    // it is started through env. The PDF arrives on standard output.
    RunResult run = RunProgram({"/usr/bin/env", "CONTENT_TYPE=image/pwg-raster", "FINAL_CONTENT_TYPE=application/pdf",
                                filter.string(), "1", "user", "title", "1", "", (folder / "job.pwg").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    WriteFileBytes(folder / "job.pdf", run.out);
    EXPECT_EQ(QpdfProblems(folder / "job.pdf"), "");
    EXPECT_EQ(PageCountOf(folder / "job.pdf"), 2);
    // Rasterised at the raster's own 100 dots per inch, so that positions in the picture are
    // hundredths of an inch on the page.
    QImage first = Rasterise(folder / "job.pdf", 100, 100);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.width(), 850);
    EXPECT_GT(DotCount(first.copy(0, 0, 120, 17)), 50) << "the text line";
    // The bar covers columns 0 to 399 and rows 100 to about 113. The area checked lies a little
    // inside it, so a shift of a dot or two at the edges does no harm, and 3420 of its 3800 dots
    // must be exceeded.
    EXPECT_GT(DotCount(first.copy(5, 102, 380, 10)), 380 * 10 * 9 / 10) << "the graphics bar";
    EXPECT_EQ(DotCount(first.copy(0, 120, 850, 980)), 0) << "below the bar";
}

} // namespace
