#include "render/pdf/PagePainter.h"

#include "render/ComposeImages.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {
namespace {

QColor InkOf(InkColour colour)
{
    switch (colour) {
    case InkColour::Black: break;
    case InkColour::Magenta: return QColor(255, 0, 255);
    case InkColour::Cyan: return QColor(0, 255, 255);
    case InkColour::Violet: return QColor(128, 0, 255);
    case InkColour::Yellow: return QColor(255, 255, 0);
    case InkColour::Red: return QColor(255, 0, 0);
    case InkColour::Green: return QColor(0, 160, 0);
    }
    return QColor(0, 0, 0);
}

// A canvas as an image: black ink as a mono image, other inks as colour
// on a transparent ground.
QImage ImageOf(const BitImage& canvas)
{
    const int bytesPerRow = canvas.BytesPerRow();
    if (canvas.colour == InkColour::Black) {
        // Black first, then white: the colour table QPdfEngine writes as a
        // 1-bit image; so ink is a 0 bit here.
        QImage mono(canvas.widthDots, canvas.heightDots, QImage::Format_Mono);
        mono.setColorTable({QColor(Qt::black).rgba(), QColor(Qt::white).rgba()});
        for (int y = 0; y < canvas.heightDots; ++y) {
            const std::uint8_t* from = &canvas.bits[std::size_t(y) * bytesPerRow];
            uchar* to = mono.scanLine(y);
            for (int i = 0; i < bytesPerRow; ++i)
                to[i] = uchar(~from[i]);
        }
        return mono;
    }
    QImage image(canvas.widthDots, canvas.heightDots, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb ink = InkOf(canvas.colour).rgba();
    for (int y = 0; y < canvas.heightDots; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < canvas.widthDots; ++x)
            if (canvas.Dot(x, y))
                row[x] = ink;
    }
    return image;
}

}  // namespace

PagePainter::PagePainter()
{
    preferred_ = QFontDatabase::families().contains(PreferredFamily);
    regular_ = preferred_ ? QFont(PreferredFamily) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    regular_.setStyleHint(QFont::Monospace);
    regular_.setKerning(false);
    QFont probe = regular_;
    probe.setPointSizeF(100);
    // Measured on an image device at 72 dpi: one point a pixel.
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
    device.setDotsPerMeterY(int(std::lround(72 / 0.0254)));
    QFontMetricsF metrics(probe, &device);
    double advance = metrics.horizontalAdvance(QLatin1Char('0'));
    if (advance > 0)
        advancePerPoint_ = advance / 100;
}

void PagePainter::Paint(QPainter& painter, const Page& page, double dotsPerInch) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A mono image becomes a stencil in the pen's colour (PDF: an image mask), never a JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.setBackgroundMode(Qt::TransparentMode);

    // Images first: a black image is drawn opaque (a 1-bit image PDF
    // viewers show sharp), so text printed over it stays on top.
    for (const BitImage& canvas : ComposeImages(page.images)) {
        QRectF target(canvas.xIn * dotsPerInch, canvas.topIn * dotsPerInch,
                      canvas.widthDots / canvas.dotsPerInchX * dotsPerInch,
                      canvas.heightDots / canvas.dotsPerInchY * dotsPerInch);
        painter.drawImage(target, ImageOf(canvas));
    }

    for (const TextRun& run : page.text) {
        const double sizePoints = run.heightIn * 72;
        QFont font = regular_;
        font.setPointSizeF(sizePoints);
        font.setBold(run.style.bold);
        font.setItalic(run.style.italic);
        font.setUnderline(run.style.underline);
        // The shape is as wide as the pitch; what the advance adds beyond it
        // (extra spacing) goes between the characters.
        const double naturalWidthIn = advancePerPoint_ * sizePoints / 72;
        const double stretch = run.glyphWidthIn / naturalWidthIn;
        const double spacingIn = run.advanceIn - run.glyphWidthIn;
        if (std::abs(spacingIn) > 1e-6)
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacingIn * dotsPerInch / stretch);
        painter.setFont(font);
        painter.setPen(InkOf(run.style.colour));
        painter.save();
        painter.translate(run.xIn * dotsPerInch, (run.topIn + run.heightIn * 0.78) * dotsPerInch);
        painter.scale(stretch, 1);
        painter.drawText(QPointF(0, 0), QString::fromUtf16(run.text.data(), qsizetype(run.text.size())));
        painter.restore();
    }
    painter.restore();
}

}  // namespace render
