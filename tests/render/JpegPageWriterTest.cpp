// The JPEG page writer: one JPEG a page, decoded again by Qt's JPEG reader
// (libjpeg), with its size, its resolution and the ink where the job printed.
#include "render/PwgReadBack.h"

#include "render/EscpInterpreter.h"
#include "render/jpeg/JpegPageWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The interpreter has to finish before the writer: the job's second page has no form feed after
// it, so it is still open when the last byte is fed and must reach the writer before that is
// closed.
std::vector<QByteArray> RenderJpegs(const std::string& job, int dotsPerInch, bool colour)
{
    std::vector<QByteArray> pictures;
    render::JpegPageWriter writer([&](const QByteArray& jpeg) { pictures.push_back(jpeg); }, dotsPerInch, colour);
    render::EscpInterpreter interpreter(writer);
    interpreter.Feed({reinterpret_cast<const std::uint8_t*>(job.data()), job.size()});
    interpreter.Finish();
    writer.Finish();
    EXPECT_FALSE(writer.EncodingFailed());
    EXPECT_EQ(writer.PagesWritten(), int(pictures.size()));
    return pictures;
}

TEST(JpegPageWriter, OneJpegAPageWithItsSizeResolutionAndInk)
{
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        std::vector<QByteArray> pictures = RenderJpegs(TextAndBarJob(), 100, colour);
        ASSERT_EQ(pictures.size(), 2u);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            QImage page = QImage::fromData(pictures[i], "JPEG");
            ASSERT_FALSE(page.isNull());
            EXPECT_EQ(page.size(), QSize(850, 1100));
            // The job prints in black only, so the colour pictures must decode to equal red, green
            // and blue as well.
            EXPECT_EQ(page.allGray(), true);
            // Qt gives the resolution in whole dots per metre: 100 dots per inch become 3937, and
            // 3937 * 0.0254 is 99.9998, hence the rounding.
            EXPECT_EQ(std::lround(page.dotsPerMeterX() * 0.0254), 100);
            ExpectTextAndBarInk(page.convertToFormat(QImage::Format_Grayscale8), 100, int(i) + 1);
        }
    }
}

TEST(JpegPageWriter, NoPageGivesOneBlankPage)
{
    std::vector<QByteArray> pictures;
    render::JpegPageWriter writer([&](const QByteArray& jpeg) { pictures.push_back(jpeg); }, 50);
    writer.Finish();
    ASSERT_EQ(pictures.size(), 1u);
    QImage page = QImage::fromData(pictures[0], "JPEG").convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(page.size(), QSize(425, 550));
    EXPECT_EQ(InkShare(page, 50, {0, 0, 8.5, 11}), 0);
}

// A callback that throws stops the job where it is.
TEST(JpegPageWriter, ACallbackThatThrowsStopsTheJob)
{
    int calls = 0;
    render::JpegPageWriter writer(
        [&](const QByteArray&) {
            ++calls;
            throw std::runtime_error("printer gone");
        },
        50);
    render::EscpInterpreter interpreter(writer);
    const std::string job = TextAndBarJob();
    // The form feed after page one hands that page over inside Feed, so the exception passes
    // through the writer and the interpreter to this call. Page two is never reached, which leaves
    // the count at 1.
    EXPECT_THROW(interpreter.Feed({reinterpret_cast<const std::uint8_t*>(job.data()), job.size()}), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

} // namespace
