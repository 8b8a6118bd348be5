#include "vcl/Label.h"

#include <QString>

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

std::string TLabel::Caption() const
{
    return text().toLocal8Bit().toStdString();
}

void TLabel::SetCaption(const std::string& caption)
{
    setText(QString::fromLocal8Bit(caption));
    if (autoSize_)
        adjustSize();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    if (autoSize_)
        adjustSize();
}
