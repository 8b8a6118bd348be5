/*
 * Wraps a QTimer whose timeout calls OnTimer, if set, through RunGuarded.
 */
#include "vcl/Timer.h"

#include "vcl/Application.h"

TTimer::TTimer(int intervalMs)
{
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (OnTimer)
            RunGuarded(OnTimer);
    });
}

void TTimer::SetEnabled(bool enabled)
{
    // start() on a running QTimer would restart its period.
    if (!enabled)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}
