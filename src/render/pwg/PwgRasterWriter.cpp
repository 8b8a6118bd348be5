#include "render/pwg/PwgRasterWriter.h"

#include "render/pwg/PagePicture.h"

#include <cups/raster.h>

#include <cmath>
#include <vector>

namespace render {
namespace {

constexpr int HundredthsOfMillimetrePerInch = 2540; // PWG sizes are in 1/100 mm

const char* NameOf(PwgType type)
{
    switch (type) {
    case PwgType::Black1:
        return "black_1";
    case PwgType::Rgb8:
        return "srgb_8";
    case PwgType::Gray8:
        break;
    }
    return "sgray_8";
}

// What the page is drawn on: grey for the grey and bilevel types (bilevel is
// grey cut at half), RGB for colour.
QImage::Format DrawingFormat(PwgType type)
{
    return type == PwgType::Rgb8 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
}

// A row of grey dots as 1-bit ink, leftmost dot in the most significant bit.
void ToBlack(const std::uint8_t* grey, int width, std::vector<unsigned char>& row)
{
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x)
        if (grey[x] < 128)
            row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
}

} // namespace

bool PwgTypeFromName(const std::string& name, PwgType& type)
{
    for (PwgType each : {PwgType::Gray8, PwgType::Black1, PwgType::Rgb8})
        if (name == NameOf(each)) {
            type = each;
            return true;
        }
    return false;
}

PwgRasterWriter::PwgRasterWriter(QIODevice& out, int dotsPerInch, PwgType type)
    : out_(out), dotsPerInch_(dotsPerInch), type_(type)
{
}

PwgRasterWriter::~PwgRasterWriter()
{
    if (raster_)
        cupsRasterClose(raster_);
}

ssize_t PwgRasterWriter::WriteToDevice(void* context, unsigned char* buffer, std::size_t length)
{
    auto* self = static_cast<PwgRasterWriter*>(context);
    if (self->failed_)
        return -1;
    qint64 written = self->out_.write(reinterpret_cast<const char*>(buffer), qint64(length));
    if (written != qint64(length)) {
        self->failed_ = true;
        return -1;
    }
    return ssize_t(length);
}

void PwgRasterWriter::TakePage(const Page& page)
{
    if (failed_)
        return;
    if (!raster_) {
        raster_ = cupsRasterOpenIO(&PwgRasterWriter::WriteToDevice, this, CUPS_RASTER_WRITE_PWG);
        if (!raster_) { // the synchronisation word could not be written
            failed_ = true;
            return;
        }
    }
    WritePage(DrawPagePicture(painter_, page, dotsPerInch_, DrawingFormat(type_)), page);
}

void PwgRasterWriter::WritePage(const QImage& picture, const Page& page)
{
    pwg_media_t* media = pwgMediaForSize(int(std::lround(page.widthIn * HundredthsOfMillimetrePerInch)),
                                         int(std::lround(page.heightIn * HundredthsOfMillimetrePerInch)));
    cups_page_header2_t header;
    if (!media
        || !cupsRasterInitPWGHeader(&header, media, NameOf(type_), dotsPerInch_, dotsPerInch_, "one-sided", nullptr)) {
        failed_ = true;
        return;
    }
    // The header's size comes from the media's, rounded to whole dots; the
    // picture is drawn to the page's own size, so both are made the same.
    header.cupsWidth = unsigned(picture.width());
    header.cupsHeight = unsigned(picture.height());
    header.cupsBytesPerLine = (header.cupsWidth * header.cupsBitsPerPixel + 7) / 8;
    if (!cupsRasterWriteHeader2(raster_, &header)) {
        failed_ = true;
        return;
    }
    std::vector<unsigned char> row(header.cupsBytesPerLine);
    for (int y = 0; y < picture.height() && !failed_; ++y) {
        const std::uint8_t* line = picture.constScanLine(y);
        if (type_ == PwgType::Black1)
            ToBlack(line, picture.width(), row);
        else
            std::copy(line, line + header.cupsBytesPerLine, row.begin());
        if (cupsRasterWritePixels(raster_, row.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
            failed_ = true;
    }
    if (!failed_)
        ++pages_;
}

void PwgRasterWriter::Finish()
{
    if (pages_ == 0 && !failed_)
        TakePage(Page{});
    if (raster_) {
        cupsRasterClose(raster_);
        raster_ = nullptr;
    }
}

} // namespace render
