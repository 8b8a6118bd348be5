#pragma once
#include <QImage>
#include <QWidget>

// A picture drawn at its own size from the control's top-left corner, neither
// stretched nor centred; what lies beyond the control is cut off.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
