/*
 * Runs queued printer sessions one at a time on a single thread, started by Enqueue and joined by
 * Stop. The mutex is released while a session runs, so more can be queued meanwhile.
 */
#include "printer/PrinterWriter.h"

#include "printer/PrinterSession.h"

#include <pthread.h>

void PrinterWriter::Enqueue(std::shared_ptr<PrinterSession> session)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(session));
        // Lets the channel be used again after Stop; left set, the new thread would end at the
        // first empty queue.
        stopping_ = false;
    }
    wake_.notify_one();
    if (!thread_.joinable())
        thread_ = std::thread([this] { Loop(); });
}

void PrinterWriter::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void PrinterWriter::Loop()
{
    ::pthread_setname_np(::pthread_self(), ThreadName);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        const std::shared_ptr<PrinterSession> session = queue_.front();
        lock.unlock();
        RunPrinterSession(*session);
        lock.lock();
        queue_.pop_front();
    }
}
