#pragma once
#include <QTimer>

#include <functional>

// Paces a control's repaints when its state changes faster than anyone can
// see: the first change after a quiet spell is painted at once, later ones at
// most once per PauseMs, and the last change is always painted. The timer runs
// only after a change, so a control at rest costs nothing. The control's state
// itself is set at once; only its painting waits. GUI thread only.
class PaintPause {
public:
    static constexpr int PauseMs = 40;

    // `paint` shows the control's current state, e.g. by calling update().
    explicit PaintPause(std::function<void()> paint);

    // The state changed: paints now, or once the running pause ends.
    void Changed();

private:
    void PauseEnded();

    std::function<void()> paint_;
    QTimer pause_; // single shot, running only after a paint
    bool pending_ = false;
};
