#pragma once
// PWG raster read back with libcups (cupsRasterOpen in read mode), the way a
// printer's software reads it, for the tests of the raster writer.

#include <QImage>
#include <QRectF>

#include <cups/raster.h>

#include <filesystem>
#include <string>
#include <vector>

struct RasterPage {
    cups_page_header2_t header;
    // The page as grey, whatever its colour space: 0 is full ink, 255 paper.
    QImage grey;
};

// Every page of the stream in `file`; fails the test (ADD_FAILURE) and stops
// at what is there when a header or a row cannot be read.
std::vector<RasterPage> ReadPwgRaster(const std::filesystem::path& file);

// The share (0 to 1) of the dots within `inches` (from the page's top-left
// corner) that carry ink (darker than half), on a grey picture of
// `dotsPerInch` or a page read back.
double InkShare(const QImage& grey, double dotsPerInch, const QRectF& inches);
double InkShare(const RasterPage& page, const QRectF& inches);

// A job of two pages for the picture writers. Page 1: a line of text at the
// top ("HELLO WORLD", 1.1 in wide), a solid graphics bar 1 in down (ESC * 0:
// 240 columns of 8 dots at 60 dpi, 4 in wide and 8/60 in high), and nothing
// else. Page 2: a line of text ("PAGE TWO").
std::string TextAndBarJob();
// Checks that page `pageNumber` (1 or 2) of that job, as a grey picture,
// has ink where the job printed and none elsewhere.
void ExpectTextAndBarInk(const QImage& grey, double dotsPerInch, int pageNumber);
