#pragma once
// When a wait must end: a point in time, or never. Every wait of the printer
// writer (a connect, an exchange with a print server, a job's end) takes one,
// so that its limit and the session's close limit combine the same way.
// A plain value: copy it freely, use it on any one thread.
#include <algorithm>
#include <chrono>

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

private:
    explicit Deadline(Clock::time_point when) : when_(when) {}
    Clock::time_point when_;
};
