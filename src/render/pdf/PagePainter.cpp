#include "render/pdf/PagePainter.h"

#include "render/ComposeImages.h"

#include <QColor>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {
namespace {

QColor InkOf(InkColour colour)
{
    switch (colour) {
    case InkColour::Black:
        break;
    case InkColour::Magenta:
        return QColor(255, 0, 255);
    case InkColour::Cyan:
        return QColor(0, 255, 255);
    case InkColour::Violet:
        return QColor(128, 0, 255);
    case InkColour::Yellow:
        return QColor(255, 255, 0);
    case InkColour::Red:
        return QColor(255, 0, 0);
    case InkColour::Green:
        return QColor(0, 160, 0);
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

} // namespace

PagePainter::PagePainter()
{
    preferred_ = QFontDatabase::families().contains(PreferredFamily);
    regular_ = preferred_ ? QFont(PreferredFamily) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    regular_.setStyleHint(QFont::Monospace);
    regular_.setKerning(false);
    for (int variant = 0; variant < 4; ++variant) {
        QFont font = regular_;
        font.setPixelSize(RawPixelSize);
        font.setBold(variant & 1);
        font.setItalic(variant & 2);
        fonts_[variant] = QRawFont::fromFont(font);
    }
    const QList<quint32> zero = fonts_[0].glyphIndexesForString(QStringLiteral("0"));
    if (!zero.isEmpty()) {
        const QList<QPointF> advances = fonts_[0].advancesForGlyphIndexes(zero);
        if (!advances.isEmpty() && advances[0].x() > 0)
            advancePerPixel_ = advances[0].x() / RawPixelSize;
    }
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

    // Text as glyph runs: the characters' places are the printer's, so
    // there is nothing to lay out (and no shaping to pay for); the font
    // is drawn at RawPixelSize and scaled to the cell.
    for (const TextRun& run : page.text) {
        const QRawFont& font = fonts_[(run.style.bold ? 1 : 0) + (run.style.italic ? 2 : 0)];
        const double scaleY = run.heightIn * dotsPerInch / RawPixelSize;
        // The shape is as wide as the pitch; what the advance adds beyond it
        // (extra spacing) goes between the characters.
        const double scaleX = run.glyphWidthIn * dotsPerInch / (advancePerPixel_ * RawPixelSize);
        const double advance = run.advanceIn * dotsPerInch / scaleX;
        // Blanks are left out: their place is kept by the others' positions
        // (a third of a typical line's glyphs, each costing the PDF as much as a letter).
        QString text;
        QList<QPointF> positions;
        text.reserve(qsizetype(run.text.size()));
        positions.reserve(qsizetype(run.text.size()));
        for (std::size_t i = 0; i < run.text.size(); ++i)
            if (run.text[i] != u' ') {
                text.append(QChar(run.text[i]));
                positions.append(QPointF(double(i) * advance, 0));
            }
        const QColor ink = InkOf(run.style.colour);
        painter.save();
        painter.translate(run.xIn * dotsPerInch, (run.topIn + run.heightIn * 0.78) * dotsPerInch);
        painter.scale(scaleX, scaleY);
        const QList<quint32> indexes = font.glyphIndexesForString(text);
        if (!text.isEmpty() && indexes.size() == positions.size()) { // one glyph a character, as in all the tables
            QGlyphRun glyphs;
            glyphs.setRawFont(font);
            glyphs.setGlyphIndexes(indexes);
            glyphs.setPositions(positions);
            painter.setPen(ink);
            painter.drawGlyphRun(QPointF(0, 0), glyphs);
        }
        if (run.style.underline) // under the blanks too, as the printer underlines them
            painter.fillRect(QRectF(0, font.underlinePosition(), double(run.text.size()) * advance,
                                    std::max(font.lineThickness(), 1.0)),
                             ink);
        painter.restore();
    }
    painter.restore();
}

} // namespace render
