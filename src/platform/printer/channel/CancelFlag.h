#pragma once
// One printer session's say-so to stop waiting. Every blocking step of its
// destination (connecting, an exchange with a print server, sending, waiting
// for a printer to confirm a job's end) looks at it at least every CheckStep,
// and gives up once it is cancelled: at once (the channel is abandoned), or
// when the session's close limit comes. The flag libcups takes for a connect
// is the same one.
//
// Threads: Cancel and CancelAt on any thread (the window's); the rest on the
// writer thread, which runs the destination.
#include "rtl/Deadline.h"

#include <atomic>
#include <chrono>

class CancelFlag {
public:
    // How often a wait looks at the flag: every wait of our own polls in
    // steps this long, and libcups's exchanges call back after this long
    // without progress.
    static constexpr std::chrono::milliseconds CheckStep{50};

    // Cancels at once.
    void Cancel();
    // Cancels once `when` comes; the earliest time asked counts.
    void CancelAt(Deadline::Clock::time_point when);

    // Whether waiting must stop now.
    bool Cancelled();
    // When waiting must stop at the latest (a passed deadline once cancelled).
    Deadline Until() const;
    // The flag as libcups reads it (non-zero: cancelled), for httpConnect2.
    int* ForLibcups() { return &flag_; }

private:
    mutable int flag_ = 0; // written and read here through std::atomic_ref; libcups reads it plainly
    std::atomic<Deadline::Clock::rep> cancelAt_{Deadline::Clock::time_point::max().time_since_epoch().count()};
};
