#pragma once
#include <QProgressBar>

// A progress bar whose position, when set outside its range, is held at the
// nearest end instead of being ignored.
class TProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position);
};
