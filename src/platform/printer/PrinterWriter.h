#pragma once
// The writer thread: runs the printer sessions handed to it one after the
// other, so a channel opened while an earlier one closes waits for it.
// Enqueue and Stop are called on the window's thread.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct PrinterSession;

class PrinterWriter {
public:
    PrinterWriter() = default;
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
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<PrinterSession>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};
