#pragma once
// The writer thread: runs the printer sessions handed to it one after the
// other, so a channel opened while an earlier one closes waits for it.
// Enqueue and Stop are called on the window's thread.
#include "rtl/WorkerThread.h"

#include <deque>
#include <memory>

struct PrinterSession;

class PrinterWriter {
public:
    PrinterWriter();
    ~PrinterWriter() { Stop(); }
    PrinterWriter(const PrinterWriter&) = delete;
    PrinterWriter& operator=(const PrinterWriter&) = delete;

    // Queues `session` behind those still running; starts the thread when needed.
    void Enqueue(std::shared_ptr<PrinterSession> session);
    // Runs what is queued to its end and ends the thread; abandon the
    // sessions first for a quick end.
    void Stop();

    // The name the thread carries, for tools (top -H, gdb) and tests.
    static constexpr const char* ThreadName = "printer writer";

private:
    // Runs the queued sessions, the oldest first, until none is left.
    Deadline Round(WorkerThread::Lock& lock);

    std::deque<std::shared_ptr<PrinterSession>> queue_; // guarded by the thread's lock
    WorkerThread thread_;
};
