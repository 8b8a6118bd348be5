/*
 * Decodes PWG raster into grey pictures and measures how much of an area carries ink. Each row
 * passes from libcups through StoreRow into one byte a dot, so black, grey and sRGB pages end up
 * on the same scale and one threshold, below 128, decides what is ink. The sample job and the
 * check of its ink depend on each other's measurements: moving something in the job means moving
 * the areas that are checked.
 */
#include "render/PwgReadBack.h"

#include <gtest/gtest.h>

#include <QColor>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One row of the raster as grey dots.
void StoreRow(const cups_page_header2_t& header, const unsigned char* row, std::uint8_t* grey)
{
    for (unsigned x = 0; x < header.cupsWidth; ++x) {
        // In one-bit black a set bit is ink, the reverse of grey, and the leftmost dot is the
        // highest bit: x = 10 reads bit 5 of row[1].
        if (header.cupsColorSpace == CUPS_CSPACE_K && header.cupsBitsPerPixel == 1)
            grey[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        else if (header.cupsColorSpace == CUPS_CSPACE_SRGB && header.cupsBitsPerPixel == 24)
            grey[x] = std::uint8_t(qGray(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        else
            grey[x] = row[x];
    }
}

} // namespace

std::vector<RasterPage> ReadPwgRaster(const std::filesystem::path& file)
{
    std::vector<RasterPage> pages;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << file;
        return pages;
    }
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (!raster) {
        ADD_FAILURE() << file << " is not a raster stream";
        ::close(fd);
        return pages;
    }
    RasterPage page;
    while (cupsRasterReadHeader2(raster, &page.header)) {
        page.grey = QImage(int(page.header.cupsWidth), int(page.header.cupsHeight), QImage::Format_Grayscale8);
        std::vector<unsigned char> row(page.header.cupsBytesPerLine);
        for (unsigned y = 0; y < page.header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(raster, row.data(), unsigned(row.size())) != row.size()) {
                ADD_FAILURE() << "page " << pages.size() + 1 << " ends at row " << y;
                cupsRasterClose(raster);
                ::close(fd);
                return pages;
            }
            // QImage pads its lines to a multiple of four bytes, so each row is placed through
            // scanLine and not by counting on from the last.
            StoreRow(page.header, row.data(), page.grey.scanLine(int(y)));
        }
        pages.push_back(page);
    }
    cupsRasterClose(raster);
    ::close(fd);
    return pages;
}

double InkShare(const RasterPage& page, const QRectF& inches)
{
    EXPECT_EQ(page.header.HWResolution[0], page.header.HWResolution[1]);
    return InkShare(page.grey, page.header.HWResolution[0], inches);
}

double InkShare(const QImage& grey, double dotsPerInch, const QRectF& inches)
{
    // The right and bottom edges are left out, so areas that touch share no dots: {0, 0.25, 8.5,
    // 10.75} at 100 dots per inch covers columns 0 to 849 and rows 25 to 1099.
    const QRect dots = QRect(QPoint(int(inches.left() * dotsPerInch), int(inches.top() * dotsPerInch)),
                             QPoint(int(inches.right() * dotsPerInch) - 1, int(inches.bottom() * dotsPerInch) - 1))
                           .intersected(grey.rect());
    // An area wholly off the page counts as bare paper, which also avoids a division by zero.
    if (dots.isEmpty())
        return 0;
    long ink = 0;
    for (int y = dots.top(); y <= dots.bottom(); ++y) {
        const std::uint8_t* line = grey.constScanLine(y);
        for (int x = dots.left(); x <= dots.right(); ++x)
            ink += line[x] < 128;
    }
    return double(ink) / (double(dots.width()) * dots.height());
}

std::string TextAndBarJob()
{
    const std::string esc = "\x1b";
    // Six line feeds of 1/6 in bring the bar to 1 in.
    std::string job = "HELLO WORLD\r\n\n\n\n\n\n";
    // The length is given because the bytes include zeros, at which a plain literal would end. The
    // count is low byte first: 0xf0 + 256 * 0 = 240 columns, matching the 240 data bytes.
    job += esc + "*" + std::string("\x00\xf0\x00", 3) + std::string(240, '\xff') + "\r\f";
    job += "PAGE TWO\r\n";
    return job;
}

void ExpectTextAndBarInk(const QImage& grey, double dotsPerInch, int pageNumber)
{
    SCOPED_TRACE("page " + std::to_string(pageNumber));
    if (pageNumber == 1) {
        EXPECT_GT(InkShare(grey, dotsPerInch, {0, 0, 1.2, 1.0 / 6}), 0.05) << "the text line";
        EXPECT_GT(InkShare(grey, dotsPerInch, {0.05, 1.02, 3.9, 0.1}), 0.95) << "the graphics bar";
        EXPECT_EQ(InkShare(grey, dotsPerInch, {0, 0.25, 8.5, 0.7}), 0) << "between the text and the bar";
        EXPECT_EQ(InkShare(grey, dotsPerInch, {0, 1.2, 8.5, 9.8}), 0) << "below the bar";
        EXPECT_EQ(InkShare(grey, dotsPerInch, {4.1, 0, 4.4, 11}), 0) << "right of everything";
    } else {
        EXPECT_GT(InkShare(grey, dotsPerInch, {0, 0, 0.9, 1.0 / 6}), 0.05) << "page 2's text";
        EXPECT_EQ(InkShare(grey, dotsPerInch, {0, 0.25, 8.5, 10.75}), 0) << "below page 2's text";
    }
}
