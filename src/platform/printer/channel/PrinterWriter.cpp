/*
 * Sessions queue under the worker thread's lock but run with it released, so another can be queued
 * while a printer is busy.
 */
#include "printer/channel/PrinterWriter.h"

#include "printer/channel/PrinterSession.h"

PrinterWriter::PrinterWriter() : thread_(ThreadName, [this](WorkerThread::Lock& lock) { return Round(lock); }) {}

void PrinterWriter::Enqueue(std::shared_ptr<PrinterSession> session)
{
    thread_.Wake([&] { queue_.push_back(std::move(session)); });
    thread_.Start();
}

void PrinterWriter::Stop()
{
    thread_.Stop();
}

Deadline PrinterWriter::Round(WorkerThread::Lock& lock)
{
    while (!queue_.empty()) {
        const std::shared_ptr<PrinterSession> session = queue_.front();
        lock.unlock();
        RunPrinterSession(*session);
        lock.lock();
        // Popped only after its run, with the lock held again; a push_back meanwhile leaves the
        // front in place.
        queue_.pop_front();
    }
    return Deadline::Never();
}
