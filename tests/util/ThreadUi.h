#pragma once
// A stand-in for the user-interface thread: one thread running posted tasks
// in order, so the serial component and the printer channel can be tested
// without a window toolkit.
//
// Threads: Post, Run, IsUiThread and PendingTasks from any thread; Run never
// from the stand-in's own thread (it would wait for itself).
#include "rtl/UiDispatcher.h"
#include "rtl/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class ThreadUi : public UiDispatcher {
public:
    ThreadUi() : thread_("thread ui", [this](WorkerThread::Lock& lock) { return RunTasks(lock); }) { thread_.Start(); }
    // Runs the tasks posted so far, then ends the thread.
    ~ThreadUi() override { thread_.Stop(); }

    void Post(std::function<void()> task) override
    {
        thread_.Wake([&] { tasks_.push_back(std::move(task)); });
    }

    // Runs `fn` on the user-interface thread and returns its result, or
    // throws what it threw.
    template <class F>
    auto Run(F fn) -> decltype(fn())
    {
        using Result = decltype(fn());
        // The caller moves the exception out of the shared outcome, so only
        // the caller's thread ever releases it. (Through std::future the UI
        // thread could release it last, by reference counts inside libstdc++
        // that ThreadSanitizer cannot see, which it reports as a race.)
        struct Outcome {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            std::exception_ptr error;
            std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
        };
        auto outcome = std::make_shared<Outcome>();
        Post([outcome, fn = std::move(fn)]() mutable {
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                    outcome->value.emplace(true);
                } else {
                    outcome->value.emplace(fn());
                }
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(outcome->mutex);
            outcome->error = std::move(error);
            outcome->finished = true;
            outcome->done.notify_all();
        });
        std::unique_lock lock(outcome->mutex);
        outcome->done.wait(lock, [&] { return outcome->finished; });
        if (auto error = std::move(outcome->error)) {
            lock.unlock();
            std::rethrow_exception(std::move(error));
        }
        if constexpr (!std::is_void_v<Result>)
            return std::move(*outcome->value);
    }

    bool IsUiThread() const { return thread_.IsCurrent(); }

    std::size_t PendingTasks()
    {
        const WorkerThread::Lock lock = thread_.Hold();
        return tasks_.size();
    }

private:
    // Runs every task posted, in order, each without the lock.
    Deadline RunTasks(WorkerThread::Lock& lock)
    {
        while (!tasks_.empty()) {
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        return Deadline::Never();
    }

    std::deque<std::function<void()>> tasks_; // guarded by the thread's lock
    WorkerThread thread_;
};
