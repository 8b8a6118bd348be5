#pragma once
// Threads: the window's thread only.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// A picture drawn at its own size from the control's top-left corner, neither
// stretched nor centred; what lies beyond the control is cut off. The form
// description names its JPEG picture as a file or compiled-in resource.
// The picture is converted for the screen once, when set, so that repainting
// the part behind a control that changed is a plain copy.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString pictureFile READ PictureFile WRITE LoadPicture)

public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);

    const QString& PictureFile() const { return pictureFile_; }
    // Reads and decodes a JPEG picture; throws EJpegError or EInOutError.
    void LoadPicture(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QPixmap shown_; // picture_ in the screen's format
    QString pictureFile_;
};
