/*
 * Paints a rectangle in a stored colour; a new colour is stored at once, while paintPause_ decides
 * when to call update().
 */
#include "vcl/Shape.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent), paintPause_([this] { update(); })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TShape::SetBrushColor(const QColor& color)
{
    // An unchanged colour asks for no repaint.
    if (color == brushColor_)
        return;
    brushColor_ = color;
    paintPause_.Changed();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(brushColor_);
    // The outline's pixels are the control's outermost ones.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
