/*
 * Wraps a POSIX timer that the constructor creates unarmed; Start and Stop then arm and disarm it
 * through Set, and skip that call if creation failed.
 */
#include "printer/channel/WatchTimer.h"

#include "rtl/ProcessSignals.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

WatchTimer::WatchTimer(std::chrono::milliseconds period) : period_(period)
{
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WriteInterruptSignal();
    event.sigev_notify_thread_id = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &id_) != 0)
        error_ = errno;
}

WatchTimer::~WatchTimer()
{
    if (error_ == 0)
        ::timer_delete(id_);
}

void WatchTimer::Start()
{
    // A repeated Start keeps the running schedule, so it does not postpone the next signal.
    if (!running_ && error_ == 0)
        Set(period_);
    running_ = true;
}

void WatchTimer::Stop()
{
    // A zero first expiry disarms the timer.
    if (running_ && error_ == 0)
        Set(std::chrono::milliseconds(0));
    running_ = false;
}

void WatchTimer::Set(std::chrono::milliseconds period)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period);
    // tv_nsec must stay below one second, so 1500 ms becomes 1 s and 500000000 ns.
    const timespec step{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(period - seconds).count())};
    const itimerspec schedule{step, step}; // the first signal after one period, then every period
    ::timer_settime(id_, 0, &schedule, nullptr);
}
