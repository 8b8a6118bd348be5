/*
 * Draws the icon with QPainter on a transparent 32 x 32 image, then turns it into an indexed image
 * with a 17-entry colour table. The parts are painted from back to front, each covering what lies
 * beneath it, and Quantised then picks a table index for each pixel.
 */
#include "ApplicationIcon.h"

#include <QPainter>
#include <QVector>

namespace {

// The 16 colours of the standard VGA palette.
const QVector<QRgb>& StandardColours()
{
    // The position in this list is the index stored in the icon's pixels, so reordering it changes
    // the indices written.
    static const QVector<QRgb> colours = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return colours;
}

void DrawPaper(QPainter& painter)
{
    painter.setPen(Qt::black);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(9, 1, 14, 12);
    painter.setPen(QColor(128, 128, 128));
    // Text lines at y 4, 6, 8 and 10; the last stops at x 16 instead of 21, like the end of a
    // paragraph.
    for (int y = 4; y <= 10; y += 2)
        painter.drawLine(11, y, y == 10 ? 16 : 21, y);
}

void DrawPrinter(QPainter& painter)
{
    painter.setPen(Qt::black);
    painter.setBrush(QColor(192, 192, 192));
    // With a one-pixel pen the outline spans x 3 to 29 and y 11 to 22, so it hides the paper's
    // lower edge at y 13 and the shading below sits one pixel inside it.
    painter.drawRect(3, 11, 26, 11);
    painter.setPen(QColor(255, 255, 255)); // light on the top and left edges
    painter.drawLine(4, 12, 28, 12);
    painter.drawLine(4, 12, 4, 21);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(4, 21, 28, 21);
    painter.drawLine(28, 13, 28, 21);
    painter.setPen(Qt::black); // the paper slot
    painter.drawLine(8, 14, 24, 14);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(8, 15, 24, 15);
    painter.fillRect(24, 18, 2, 2, QColor(0, 255, 0)); // the ready lamp
}

void DrawSerialPlug(QPainter& painter)
{
    painter.setPen(QColor(0, 0, 255)); // the cable, from the printer's back to the plug
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(19, 23, 19, 27);
    painter.drawLine(20, 23, 20, 28);
    painter.drawLine(15, 27, 19, 27);
    painter.drawLine(15, 28, 20, 28);

    const QPoint shell[] = {{1, 24}, {14, 24}, {12, 31}, {3, 31}}; // a D-sub shell
    painter.setPen(QColor(0, 0, 128));
    painter.setBrush(QColor(192, 192, 192));
    painter.drawPolygon(shell, 4);
    // Five pins above at x 3 to 11 and four below at x 4 to 10, set between them.
    for (int x = 3; x <= 11; x += 2)
        painter.fillRect(x, 26, 1, 1, Qt::black);
    for (int x = 4; x <= 10; x += 2)
        painter.fillRect(x, 28, 1, 1, Qt::black);
}

// Maps every opaque pixel to its nearest standard colour; index 16 is clear.
QImage Quantised(const QImage& drawing)
{
    QImage icon(drawing.size(), QImage::Format_Indexed8);
    QVector<QRgb> table = StandardColours();
    table.append(qRgba(0, 0, 0, 0));
    icon.setColorTable(table);
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb pixel = drawing.pixel(x, y);
            int best = 16;
            // Pixels less than half opaque keep index 16, the clear entry. For the others the
            // smallest squared distance wins: grey 200 is 3 * 8 * 8 = 192 away from grey 192 but
            // 9075 from white, so it gets index 7. On a tie the lower index stays.
            if (qAlpha(pixel) >= 128) {
                int bestDistance = INT_MAX;
                for (int index = 0; index < 16; ++index) {
                    const QRgb c = table[index];
                    const int dr = qRed(c) - qRed(pixel), dg = qGreen(c) - qGreen(pixel), db = qBlue(c) - qBlue(pixel);
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = index;
                    }
                }
            }
            icon.setPixel(x, y, static_cast<uint>(best));
        }
    return icon;
}

} // namespace

QImage RenderApplicationIcon()
{
    QImage drawing(32, 32, QImage::Format_ARGB32);
    drawing.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&drawing); // no antialiasing: every pixel is one of the 16 colours
        DrawPaper(painter);
        DrawPrinter(painter);
        DrawSerialPlug(painter);
    }
    return Quantised(drawing);
}
