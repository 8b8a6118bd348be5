#include "render/pwg/PagePicture.h"

#include <QPainter>

#include <cmath>

namespace render {

QImage DrawPagePicture(const PagePainter& painter, const Page& page, int dotsPerInch, QImage::Format format)
{
    QImage picture(int(std::lround(page.widthIn * dotsPerInch)), int(std::lround(page.heightIn * dotsPerInch)), format);
    picture.fill(Qt::white);
    {
        QPainter qpainter(&picture); // ends before the picture is handed back
        painter.Paint(qpainter, page, dotsPerInch);
    }
    return picture;
}

} // namespace render
