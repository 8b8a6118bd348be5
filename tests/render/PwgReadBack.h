#pragma once
// PWG raster read back with libcups (cupsRasterOpen in read mode), the way a
// printer's software reads it, for the tests of the raster writer.

#include <QImage>
#include <QRectF>

#include <cups/raster.h>

#include <filesystem>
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
// corner) that carry ink (darker than half).
double InkShare(const RasterPage& page, const QRectF& inches);
