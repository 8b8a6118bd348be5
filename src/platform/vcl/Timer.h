#pragma once
#include <QTimer>

#include <functional>

// A repeating timer driven by the message loop. Switching it on while it
// runs changes nothing; switching it on when stopped starts a full period.
// OnTimer runs through the error-box guard. Its ticks keep to the
// millisecond (Qt::PreciseTimer): Qt's default lets a 5 s tick move by
// 250 ms either way, so a job would end 4.75 to 10.5 s after its last batch.
//
// Threads: the window's thread only.
class TTimer {
public:
    explicit TTimer(int intervalMs);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }
    // Milliseconds until the next tick; -1 when stopped.
    int RemainingMs() const { return timer_.remainingTime(); }
    bool Precise() const { return timer_.timerType() == Qt::PreciseTimer; }

    std::function<void()> OnTimer;

private:
    QTimer timer_;
};
