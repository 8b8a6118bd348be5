#pragma once
// Threads: the window's thread only.
#include "vcl/PaintPause.h"

#include <QColor>
#include <QWidget>

// A filled rectangle with a 1-pixel black outline, the size of the control.
//
// The relay's test mode flips the colour once per batch, so a new colour is
// painted at most once per PaintPause::PauseMs, the last one always;
// BrushColor() is always the latest colour set.
class TShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ BrushColor WRITE SetBrushColor)

public:
    explicit TShape(QWidget* parent = nullptr);

    QColor BrushColor() const { return brushColor_; }
    void SetBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brushColor_ = Qt::white;
    PaintPause paintPause_;
};
