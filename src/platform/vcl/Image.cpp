/*
 * Loads a JPEG, keeps a screen-format copy of it, and repaints just the exposed part from that
 * copy.
 */
#include "vcl/Image.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "vcl/JpegDecoder.h"

#include <QByteArray>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>

#include <cerrno>

TImage::TImage(QWidget* parent) : QWidget(parent)
{
}

void TImage::SetPicture(const QImage& picture)
{
    picture_ = picture;
    shown_ = QPixmap::fromImage(picture);
    update();
}

void TImage::LoadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An errno is chosen here: a file that exists but won't open reports EACCES, a missing one
        // ENOENT.
        const int error = file.exists() ? EACCES : ENOENT;
        throw EInOutError(IoErrorMessage(error), error);
    }
    const QByteArray data = file.readAll();
    SetPicture(DecodeJpeg(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<std::size_t>(data.size())));
    // Set last, so a throw while opening or decoding leaves the old picture and its name together.
    pictureFile_ = path;
}

void TImage::paintEvent(QPaintEvent* event)
{
    if (shown_.isNull())
        return;
    const QRect area = event->rect() & shown_.rect();
    QPainter painter(this);
    painter.drawPixmap(area.topLeft(), shown_, area);
}
