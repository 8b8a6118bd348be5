#include "rtl/WorkerThread.h"

#include <pthread.h>

WorkerThread::WorkerThread(std::string name, Round round) : name_(std::move(name)), round_(std::move(round)) {}

void WorkerThread::Start()
{
    if (thread_.joinable())
        return;
    // Made under the lock, which the thread takes first: its first round sees
    // `thread_` set (IsCurrent).
    std::lock_guard lock(mutex_);
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    // Named here rather than by the thread itself, so that it carries its
    // name by the time Start returns.
    ::pthread_setname_np(thread_.native_handle(), name_.c_str());
}

void WorkerThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        woken_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void WorkerThread::Loop()
{
    Lock lock(mutex_);
    for (;;) {
        woken_ = false;
        const Deadline next = round_(lock);
        if (stopping_)
            return;
        if (next.IsNever())
            wake_.wait(lock, [this] { return woken_; });
        else
            wake_.wait_until(lock, next.When(), [this] { return woken_; });
    }
}
