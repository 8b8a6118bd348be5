// Real ESC/P and ESC/P2 streams: ghostscript draws a page and writes it in a
// printer's language; velloran-pdf renders that stream back, and the PDF,
// rasterised at the printer's resolution, must show ghostscript's own
// picture of the page dot for dot, within a pixel.
#include "render/RenderTools.h"

#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// Lines, a circle, a filled box and text: curves and straight edges at every
// angle, and thin strokes where a misplaced pass would show. On a half sheet
// (8.5 x 5.5 in), which is quicker to draw and compare than a whole one,
// and all of it within every device's printable area.
const char* const TestPage = R"(%!PS
/Helvetica-Bold findfont 40 scalefont setfont
72 300 moveto (Velloran 1234) show
newpath 300 160 90 0 360 arc 4 setlinewidth stroke
72 60 moveto 500 340 lineto 8 setlinewidth stroke
100 260 moveto 540 260 lineto 0.5 setlinewidth stroke
420 50 80 60 rectfill
showpage
)";

struct Device {
    const char* name;
    const char* pins; // velloran-pdf --pins
    int dotsPerInchX;
    int dotsPerInchY;
    // The stream places its first line itself from the sheet's top (ESC ( c
    // sets the top margin): no printable-area offset down the page.
    bool topFromStream = false;
};

std::string PrintName(const ::testing::TestParamInfo<Device>& info)
{
    return info.param.name;
}

class GhostscriptRoundTrip : public ::testing::TestWithParam<Device> {};

// Where the device's printable area starts on the sheet, in points from the
// left and the top: the printer's first dot is there.
std::pair<double, double> PrintableOrigin(const std::string& device)
{
    RunResult result = RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dDEVICEWIDTHPOINTS=612",
                                   "-dDEVICEHEIGHTPOINTS=396", "-dFIXEDMEDIA", "-sDEVICE=" + device,
                                   "-sOutputFile=/dev/null", "-c", "currentpagedevice /.HWMargins get {=} forall"});
    std::istringstream margins(result.out);
    double left = 0, bottom = 0, right = 0, top = 0;
    margins >> left >> bottom >> right >> top;
    if (!margins)
        throw std::runtime_error("gs gave no margins for " + device + ": " + result.out + result.err);
    return {left, top};
}

TEST_P(GhostscriptRoundTrip, RenderedPageMatchesGhostscriptsOwnWithinAPixel)
{
    const Device device = GetParam();
    TempDir folder;
    const auto page = folder.writeFile("page.ps", TestPage);
    const auto stream = folder / "page.prn";
    const auto expected = folder / "expected.pgm";
    const auto pdf = folder / "page.pdf";
    const std::string resolution = std::to_string(device.dotsPerInchX) + "x" + std::to_string(device.dotsPerInchY);
    for (const auto& [gsDevice, output] :
         {std::pair<std::string, std::filesystem::path>{device.name, stream}, {"pgmraw", expected}}) {
        std::vector<std::string> argv{"gs",
                                      "-q",
                                      "-dSAFER",
                                      "-dBATCH",
                                      "-dNOPAUSE",
                                      "-dDEVICEWIDTHPOINTS=612",
                                      "-dDEVICEHEIGHTPOINTS=396",
                                      "-dFIXEDMEDIA",
                                      "-sDEVICE=" + gsDevice,
                                      "-sOutputFile=" + output.string()};
        if (gsDevice == "pgmraw")
            argv.push_back("-r" + resolution);
        argv.push_back(page.string());
        RunResult gs = RunProgram(argv);
        ASSERT_EQ(gs.exitCode, 0) << gs.err;
    }

    // Continuous paper: the page is 8.5 in wide, as the half sheet, and longer.
    RunResult converted = RunConverter({"--pins", device.pins, "-o", pdf.string(), stream.string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "") << "the stream held commands left out";

    const QImage drawn(QString::fromStdString(expected.string()));
    ASSERT_FALSE(drawn.isNull());
    const QImage reference = drawn.convertToFormat(QImage::Format_Grayscale8);
    const QImage rendered = Rasterise(pdf, device.dotsPerInchX, device.dotsPerInchY, reference.height());
    ASSERT_EQ(rendered.size(), reference.size());

    // Ghostscript's page starts at the sheet's corner, the printer's at its
    // printable area: the stream's dot (0, 0) is the page's dot at the margins.
    const auto [leftPoints, topPoints] = PrintableOrigin(device.name);
    const int offsetX = int(std::lround(leftPoints / 72 * device.dotsPerInchX));
    const int offsetY = device.topFromStream ? 0 : int(std::lround(topPoints / 72 * device.dotsPerInchY));

    const long inkRendered = DotCount(rendered), inkDrawn = DotCount(reference);
    ASSERT_GT(inkDrawn, 10000);
    const long extra = DotsWithoutMatch(rendered, reference, 1, offsetX, offsetY);
    const long missing = DotsWithoutMatch(reference, rendered, 1, -offsetX, -offsetY);
    EXPECT_EQ(extra, 0) << inkRendered << " dots rendered, " << inkDrawn << " drawn by ghostscript";
    EXPECT_EQ(missing, 0) << inkRendered << " dots rendered, " << inkDrawn << " drawn by ghostscript";
}

INSTANTIATE_TEST_SUITE_P(Devices, GhostscriptRoundTrip,
                         ::testing::Values(Device{"epson", "9", 240, 72},     // 9-pin ESC * 3, one pass a band
                                           Device{"eps9high", "9", 240, 216}, // 9-pin, three passes 1/216 in apart
                                           Device{"lq850", "24", 360,
                                                  360}, // 24-pin ESC * 40, two passes 1/360 in apart
                                           Device{"stcolor", "24", 360, 360, true}), // ESC/P2 raster, ESC ( c, ESC ( V
                         PrintName);

} // namespace
