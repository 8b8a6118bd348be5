#include "render/jpeg/JpegPageWriter.h"

#include "render/pwg/PagePicture.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>
#include <utility>

namespace render {
namespace {

constexpr double InchesPerMetre = 1 / 0.0254;

} // namespace

JpegPageWriter::JpegPageWriter(PageOut pageOut, int dotsPerInch, bool colour, int quality)
    : pageOut_(std::move(pageOut)), dotsPerInch_(dotsPerInch), colour_(colour), quality_(quality)
{
}

void JpegPageWriter::TakePage(const Page& page)
{
    QImage picture =
        DrawPagePicture(painter_, page, dotsPerInch_, colour_ ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    // The JPEG carries its resolution, so a printer prints it at its size.
    const int dotsPerMetre = int(std::lround(dotsPerInch_ * InchesPerMetre));
    picture.setDotsPerMeterX(dotsPerMetre);
    picture.setDotsPerMeterY(dotsPerMetre);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality_);
    if (!writer.write(picture)) {
        encodingFailed_ = true;
        return;
    }
    ++pages_;
    pageOut_(jpeg);
}

void JpegPageWriter::Finish()
{
    if (pages_ == 0 && !encodingFailed_)
        TakePage(Page{});
}

} // namespace render
