#pragma once
// A timer that, while it runs, sends WriteInterruptSignal() to the thread
// that made it every `period`, so that a write blocked on a device returns
// and the thread can look at the time and at what it was asked meanwhile.
// Use it on the thread that made it.
#include <chrono>
#include <ctime>

class WatchTimer {
public:
    explicit WatchTimer(std::chrono::milliseconds period);
    ~WatchTimer();
    WatchTimer(const WatchTimer&) = delete;
    WatchTimer& operator=(const WatchTimer&) = delete;

    // 0 when the timer could be made, else the system's error number.
    int Error() const { return error_; }
    void Start();
    void Stop();

private:
    void Set(std::chrono::milliseconds period);
    std::chrono::milliseconds period_;
    timer_t id_{};
    int error_ = 0;
    bool running_ = false;
};
