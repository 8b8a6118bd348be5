#pragma once
// A page model drawn as a picture of the whole sheet, white where nothing was
// printed, for the writers that send pages as pictures (PWG raster, JPEG).
// One thread; needs a QGuiApplication for the fonts.

#include "render/Page.h"
#include "render/pdf/PagePainter.h"

#include <QImage>

namespace render {

// `page` at `dotsPerInch` both ways, in `format` (one QPainter can draw on:
// Grayscale8, RGB888, RGB32).
QImage DrawPagePicture(const PagePainter& painter, const Page& page, int dotsPerInch, QImage::Format format);

} // namespace render
