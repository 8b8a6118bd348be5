#pragma once
// A thread of its own for one kind of work, done in rounds: the spool writer,
// the printer writer and the tests' stand-in for the window's thread run on
// one. The owner keeps the work's state and guards it with this thread's
// lock: it changes the state through Wake, which then wakes the thread, and
// reads it under Hold. The thread runs a round whenever it starts or is
// woken, and again when the deadline the last round returned passes; it
// ends after the round that follows Stop (so a round sees work handed over
// before Stop).
//
// Threads: Start and Stop on the owner's thread (one thread: the window's
// for the writers), never in a round; Wake and Hold on any thread, IsCurrent
// too while no Start or Stop runs; StopAsked with the lock held (in a round,
// or under Hold).
#include "rtl/Deadline.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class WorkerThread {
public:
    using Lock = std::unique_lock<std::mutex>;
    // One round of the work, on the thread, called with the lock held; it
    // may let go of the lock around what waits and holds it again when it
    // returns. Returns when the next round is due without a wake (Never:
    // only on a wake).
    using Round = std::function<Deadline(Lock& lock)>;

    // `name` is what the thread carries for tools (top -H, gdb) and tests: at
    // most 15 bytes.
    WorkerThread(std::string name, Round round);
    ~WorkerThread() { Stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread unless it runs; it carries its name when this returns.
    void Start();
    // Changes the owner's state with `change`, under the lock, and wakes the
    // thread for a round.
    template <class Change>
    void Wake(Change&& change)
    {
        {
            std::lock_guard lock(mutex_);
            std::forward<Change>(change)();
            woken_ = true;
        }
        wake_.notify_one();
    }
    void Wake()
    {
        Wake([] {});
    }
    // Asks the thread to end, and waits until it has: after its next round,
    // or the one in progress.
    void Stop();

    // The lock that guards the owner's state, held.
    Lock Hold() { return Lock(mutex_); }
    // Whether Stop was called since the last Start.
    bool StopAsked() const { return stopping_; }
    // Whether the caller runs on this thread.
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();

    const std::string name_;
    const Round round_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;    // a Wake or Stop came since the last round began
    bool stopping_ = false; // end after the next round
    std::thread thread_;
};
