// The ESC/P interpreter on any bytes, fed in pieces whose sizes come from
// the input itself (a command split anywhere must be read as a whole one).
// Checked on every page: what the interpreter promises a painter (images
// whose bits fill their size, within the page's limits; runs with text and
// positive sizes; nothing outside the numbers a page can hold).
#include "render/EscpInterpreter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_escp: %s\n", what);
        std::abort();
    }
}

struct CheckingSink : render::PageSink {
    void TakePage(const render::Page& page) override
    {
        std::size_t imageBytes = 0, characters = 0;
        for (const render::BitImage& image : page.images) {
            Check(image.widthDots > 0 && image.heightDots > 0, "an empty image");
            Check(image.widthDots <= render::EscpInterpreter::MaxImageWidthDots, "an image wider than the limit");
            Check(image.bits.size() == std::size_t(image.BytesPerRow()) * image.heightDots, "image bits not its size");
            Check(image.dotHeightIn > 0 && image.dotHeightIn <= 1 / image.dotsPerInchY + 1e-9,
                  "a dot taller than its row");
            Check(std::isfinite(image.xIn) && std::isfinite(image.topIn), "an image nowhere");
            imageBytes += image.bits.size();
        }
        for (const render::TextRun& run : page.text) {
            Check(!run.text.empty(), "an empty run");
            Check(run.heightIn > 0 && run.glyphWidthIn > 0 && run.advanceIn > 0, "a run of no size");
            Check(std::isfinite(run.xIn) && std::isfinite(run.topIn), "a run nowhere");
            characters += run.text.size();
        }
        Check(imageBytes <= render::EscpInterpreter::MaxPageImageBytes, "a page over its image limit");
        Check(characters <= render::EscpInterpreter::MaxPageCharacters, "a page over its text limit");
        Check(page.widthIn > 0 && page.heightIn > 0 && page.heightIn <= 22 + 1e-9, "a page of impossible size");
        ++pages;
    }
    std::size_t pages = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CheckingSink sink;
    render::RenderOptions options;
    options.printer = (data[0] & 1) ? render::PrinterKind::NinePin : render::PrinterKind::TwentyFourPin;
    options.paper = render::Paper((data[0] >> 1) % 3);
    const std::size_t piece = 1 + (data[0] >> 3); // 1 to 32 bytes a piece
    render::EscpInterpreter interpreter(sink, options);
    for (std::size_t at = 1; at < size; at += piece)
        interpreter.Feed({data + at, std::min(piece, size - at)});
    interpreter.Finish();
    Check(sink.pages >= 1, "a job without a page");
    return 0;
}
