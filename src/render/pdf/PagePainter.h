#pragma once
// Paints a page model with a QPainter: text as text in a monospaced font
// (DejaVu Sans Mono, found through fontconfig; the system's fixed-pitch font
// when it is missing), bit images as images with square-edged dots. Used for
// PDF pages and for raster pages alike. A painter and its fonts belong to one
// thread; Qt needs a QGuiApplication for fonts.

#include "render/Page.h"

#include <QFont>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <array>

namespace render {

class PagePainter {
public:
    PagePainter();

    // Paints `page` on `painter`, whose device has `dotsPerInch` units an
    // inch with the page's top-left corner at (0, 0).
    void Paint(QPainter& painter, const Page& page, double dotsPerInch) const;

    // The family the text is set in, and whether it is the one meant.
    QString FontFamily() const { return regular_.family(); }
    bool HasPreferredFont() const { return preferred_; }

    static constexpr const char* PreferredFamily = "DejaVu Sans Mono";

private:
    static constexpr int RawPixelSize = 100;

    QFont regular_;
    bool preferred_ = false;
    std::array<QRawFont, 4> fonts_; // regular, bold, italic, bold italic at RawPixelSize
    double advancePerPixel_ = 0.6;  // the font's character advance at a size of 1 pixel, in pixels
};

} // namespace render
