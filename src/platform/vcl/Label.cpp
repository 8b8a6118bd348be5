#include "vcl/Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QString>

namespace {

// Room kept free between a label and its window's right edge.
constexpr int RightMargin = 4;

} // namespace

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    ShowCaption();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    ShowCaption();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The form description sets the text before the font (a style sheet's
    // font arrives later still), so the fit is made again for the new font.
    if (event->type() == QEvent::FontChange)
        ShowCaption();
}

void TLabel::ShowCaption()
{
    const QString full = QString::fromLocal8Bit(caption_);
    setText(full);
    setToolTip(QString());
    if (autoSize_)
        FitToText();
}

void TLabel::FitToText()
{
    adjustSize();
    if (!parentWidget())
        return;
    const int room = parentWidget()->width() - x() - RightMargin;
    if (width() <= room || room <= 0)
        return;
    const QString full = text();
    setText(fontMetrics().elidedText(full, Qt::ElideMiddle, room - (width() - fontMetrics().horizontalAdvance(full))));
    setToolTip(full);
    resize(room, height());
}
