#pragma once
// Threads: the window's thread only.
#include <QWidget>

// An etched horizontal rule along the top edge of the control: a shadow line
// with a highlight line under it. Nothing else of the control is drawn.
class TBevel : public QWidget {
    Q_OBJECT

public:
    explicit TBevel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
