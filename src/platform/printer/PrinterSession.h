#pragma once
// One open printer channel as its writer thread sees it: the destination, the
// bytes handed over and not yet taken, and the requests from the window's
// thread (close, give up, end of job). The fields under `mutex` are shared;
// the destination belongs to the writer thread once the session is queued.
#include "printer/ByteQueue.h"
#include "printer/PrinterDestination.h"
#include "printer/PrinterReport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct PrinterSession {
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    PrinterSession(std::unique_ptr<PrinterDestination> destination, bool opened, Milliseconds stallLimit)
        : destination(std::move(destination)), opened(opened), stallLimitMs(stallLimit.count())
    {
    }

    const std::unique_ptr<PrinterDestination> destination;
    const bool opened; // opened already on the window's thread
    // Hands a report to the window's thread; set before the session is
    // queued, then called from the writer thread only.
    std::function<void(PrinterReport)> report;
    std::atomic<std::int64_t> stallLimitMs;

    std::mutex mutex;
    std::condition_variable wake; // the writer waits on it for any change below
    ByteQueue pending;            // handed over, not yet taken by the device (a write in progress included)
    std::uint64_t handedOver = 0; // bytes handed over in all
    std::uint64_t taken = 0;      // bytes the device took in all
    bool jobEndRequested = false; // the job ends once `taken` reaches `jobEnd`
    std::uint64_t jobEnd = 0;
    bool closing = false; // close once all is taken, or the close limits are reached
    Clock::time_point closeStart{};
    bool abandoned = false; // close at once, dropping what is pending
};

// Runs `session` to its end on the calling thread (the writer thread):
// opens it when not opened yet, writes what is handed over, retries and
// reopens as needed, and closes it when asked, reporting as it goes.
void RunPrinterSession(PrinterSession& session);
