#pragma once
// Threads: the window's thread only.
#include "vcl/PaintPause.h"

#include <QProgressBar>

#include <optional>

// A progress bar whose position, when set outside its range, is held at the
// nearest end instead of being ignored.
//
// QProgressBar repaints at once on nearly every step, and the relay steps once
// per batch, so the bar shows at most one position per PaintPauseMs: a step
// during the pause is shown when the pause ends. Position() is always the
// latest position set.
class TProgressBar : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int PaintPauseMs = PaintPause::PauseMs;

    explicit TProgressBar(QWidget* parent = nullptr);

    int Position() const { return pending_.value_or(value()); }
    void SetPosition(int position);

private:
    PaintPause paintPause_;
    std::optional<int> pending_; // set, not shown yet
};
