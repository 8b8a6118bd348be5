/*
 * Runs print jobs through the interpreter or the converter program and compares the resulting
 * pictures dot by dot. Interpret works within the test process and returns the pages; RunConverter
 * and Rasterise start other programs, the second turning the first page of a PDF into an 8-bit
 * grey picture. Both counting functions rely on Ink, which reads one byte a dot, so they need
 * pictures in that format.
 */
#include "render/RenderTools.h"

#include "util/Process.h"
#include "util/TempDir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

std::vector<render::Page> Interpret(const std::string& bytes, render::RenderOptions options,
                                    render::SkippedCommands* skipped, bool byteByByte)
{
    PageCollector collector;
    render::EscpInterpreter interpreter(collector, options);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Feeding single bytes cuts every command at every possible place; the pages should not depend
    // on it.
    if (byteByByte)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            interpreter.Feed({data + i, 1});
    else
        interpreter.Feed({data, bytes.size()});
    interpreter.Finish();
    if (skipped)
        *skipped = interpreter.Skipped();
    return collector.pages;
}

RunResult RunConverter(const std::vector<std::string>& arguments, const std::filesystem::path& input)
{
    std::vector<std::string> argv{VELLORAN_PDF_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, input);
}

QImage Rasterise(const std::filesystem::path& pdf, int dotsPerInchX, int dotsPerInchY, int heightPixels)
{
    TempDir folder;
    // Antialiasing is off for text and for shapes, so edges come out as full dots and not as greys
    // that the ink threshold would have to settle.
    std::vector<std::string> argv{"pdftoppm",
                                  "-gray",
                                  "-aa",
                                  "no",
                                  "-aaVector",
                                  "no",
                                  "-f",
                                  "1",
                                  "-l",
                                  "1",
                                  "-singlefile",
                                  "-rx",
                                  std::to_string(dotsPerInchX),
                                  "-ry",
                                  std::to_string(dotsPerInchY)};
    if (heightPixels > 0)
        argv.insert(argv.end(), {"-y", "0", "-H", std::to_string(heightPixels)});
    argv.insert(argv.end(), {pdf.string(), (folder / "page").string()});
    RunResult result = RunProgram(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("pdftoppm: " + result.err);
    // pdftoppm adds .pgm to the name it was given, and with -singlefile no page number. The
    // picture is loaded into memory before the folder goes away.
    QImage image(QString::fromStdString((folder / "page.pgm").string()));
    if (image.isNull())
        throw std::runtime_error("pdftoppm wrote no readable page");
    return image.convertToFormat(QImage::Format_Grayscale8);
}

namespace {

bool Ink(const QImage& image, int x, int y)
{
    // A place outside the picture is paper. The bounds are tested first, so callers can pass
    // shifted coordinates without checking them.
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.constScanLine(y)[x] < 128;
}

} // namespace

// Looks one way only: a's dot at (10, 20) with offset (5, 0) and tolerance 1 is matched by ink in
// b at columns 14 to 16, rows 19 to 21. Extra ink in b goes unnoticed, so a full comparison needs
// a second call with the pictures swapped and the offsets negated.
long DotsWithoutMatch(const QImage& a, const QImage& b, int tolerance, int offsetX, int offsetY)
{
    long missing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!Ink(a, x, y))
                continue;
            bool found = false;
            for (int dy = -tolerance; dy <= tolerance && !found; ++dy)
                for (int dx = -tolerance; dx <= tolerance && !found; ++dx)
                    found = Ink(b, x + offsetX + dx, y + offsetY + dy);
            missing += found ? 0 : 1;
        }
    return missing;
}

long DotCount(const QImage& image)
{
    long count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += Ink(image, x, y) ? 1 : 0;
    return count;
}
