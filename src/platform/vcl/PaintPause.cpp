/*
 * Changes during a pause collapse into one flag, which the timer turns into a single paint and a
 * new pause.
 */
#include "vcl/PaintPause.h"

#include <utility>

PaintPause::PaintPause(std::function<void()> paint) : paint_(std::move(paint))
{
    pause_.setSingleShot(true);
    pause_.setInterval(PauseMs);
    QObject::connect(&pause_, &QTimer::timeout, [this] { PauseEnded(); });
}

void PaintPause::Changed()
{
    if (pause_.isActive()) {
        pending_ = true;
        return;
    }
    paint_();
    pause_.start();
}

void PaintPause::PauseEnded()
{
    // With no new pause started, the next change paints at once.
    if (!std::exchange(pending_, false))
        return;
    paint_();
    pause_.start();
}
