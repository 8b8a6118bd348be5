#include "vcl/Label.h"

#include "vcl/Colors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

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
    const bool changed = caption != caption_;
    caption_ = caption;
    ShowCaption();
    if (changed && OnChange)
        OnChange();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    ShowCaption();
}

void TLabel::SetFault(const std::string& reason)
{
    if (reason == fault_)
        return;
    const bool wasFaulty = Faulty();
    fault_ = reason;
    // The label's own style sheet wins over the window's, which gives the
    // usual colour and the font; only the colour is overridden.
    if (Faulty() != wasFaulty)
        setStyleSheet(Faulty() ? QStringLiteral("color: %1;").arg(clRed.name()) : QString());
    ShowCaption();
    if (OnChange)
        OnChange();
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
    ShowToolTip(full, false);
    if (autoSize_)
        FitToText();
}

void TLabel::ShowToolTip(const QString& fullCaption, bool shortened)
{
    QStringList lines;
    if (shortened)
        lines << fullCaption;
    if (Faulty())
        lines << QString::fromLocal8Bit(fault_);
    setToolTip(lines.join('\n'));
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
    ShowToolTip(full, true);
    resize(room, height());
}
