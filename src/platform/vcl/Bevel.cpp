/*
 * Draws a two-pixel etched rule in the palette's own dark and light shades.
 */
#include "vcl/Bevel.h"

#include <QPainter>
#include <QPalette>

TBevel::TBevel(QWidget* parent) : QWidget(parent)
{
    // Clicks on the rule go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int right = width() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, right, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, right, 1);
}
