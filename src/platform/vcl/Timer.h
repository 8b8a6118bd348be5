#pragma once
#include <QTimer>

#include <functional>

// A repeating timer driven by the message loop. Switching it on while it
// runs changes nothing; switching it on when stopped starts a full period.
// OnTimer runs through the error-box guard.
class TTimer {
public:
    explicit TTimer(int intervalMs);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }
    // Milliseconds until the next tick; -1 when stopped.
    int RemainingMs() const { return timer_.remainingTime(); }

    std::function<void()> OnTimer;

private:
    QTimer timer_;
};
