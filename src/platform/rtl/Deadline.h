#pragma once
// When a wait must end: a point in time, or never. The waits of the port
// watcher and the printer writer take one (a connect, an exchange with a
// print server, a job's end, the next reopen of a lost port), so that limits
// combine the same way everywhere: the earlier one counts.
// A plain value: copy it freely, use it on any one thread.
#include <algorithm>
#include <chrono>
#include <limits>

class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    static Deadline Never() { return Deadline(Clock::time_point::max()); }
    static Deadline At(Clock::time_point when) { return Deadline(when); }
    static Deadline In(Milliseconds span) { return Deadline(Clock::now() + span); }

    bool IsNever() const { return when_ == Clock::time_point::max(); }
    bool Passed() const { return !IsNever() && Clock::now() >= when_; }
    Clock::time_point When() const { return when_; }
    // The earlier of the two.
    Deadline Earlier(const Deadline& other) const { return Deadline(std::min(when_, other.when_)); }
    // What is left, rounded up to whole milliseconds and at most `cap`; zero
    // once passed.
    Milliseconds Left(Milliseconds cap) const
    {
        if (IsNever())
            return cap;
        const auto left = std::chrono::ceil<Milliseconds>(when_ - Clock::now());
        return std::clamp(left, Milliseconds(0), cap);
    }
    // The time-out poll(2) takes for this: -1 (no time-out) for never, else
    // what is left.
    int PollTimeoutMs() const
    {
        if (IsNever())
            return -1;
        return static_cast<int>(Left(Milliseconds(std::numeric_limits<int>::max())).count());
    }

private:
    explicit Deadline(Clock::time_point when) : when_(when) {}
    Clock::time_point when_;
};
