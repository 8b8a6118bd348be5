#pragma once
#include "util/WaitUntil.h"
// A stand-in for the user-interface thread: one thread running posted tasks
// in order, so the serial component can be tested without a window toolkit.
#include "serial/UiDispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <thread>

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

    // Runs `fn` on the user-interface thread and returns its result.
    template <class F>
    auto Run(F fn) -> decltype(fn())
    {
        // Shared, so the task outlives the caller's wait while the UI thread finishes it.
        auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
        auto result = task->get_future();
        Post([task] { (*task)(); });
        return result.get();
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

