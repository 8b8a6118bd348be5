#pragma once
#include "util/WaitUntil.h"
// A stand-in for the user-interface thread: one thread running posted tasks
// in order, so the serial component can be tested without a window toolkit.
#include "rtl/UiDispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

class ThreadUi : public UiDispatcher {
public:
    ThreadUi() : thread_([this] { Loop(); }) {}
    ~ThreadUi() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Post(std::function<void()> task) override
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_all();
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

    bool IsUiThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    std::size_t PendingTasks() const
    {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

