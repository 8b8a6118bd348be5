#pragma once
// One open printer channel as its writer thread sees it: the destination, the
// bytes handed over and not yet taken, and the requests from the window's
// thread (close, give up, end of job). The fields under `mutex` are shared;
// the destination belongs to the writer thread once the session is queued.
//
// Bounds: once `abandoned` is set and `cancel` cancelled, the writer ends the
// session within AbandonBound. Once `closing` is set and `cancel` is to
// cancel at closeStart + CloseTotalLimit, the session ends (the printer
// closed, its last report made) within CloseTotalLimit + CloseMargin of
// closeStart, whatever the printer or server does; sooner when the printer
// takes nothing for CloseIdleLimit while bytes wait for it. Looking up a
// printer's host name (getaddrinfo) is the one wait no flag reaches.
#include "printer/ByteQueue.h"
#include "printer/CancelFlag.h"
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

    // Closing gives up once the printer has taken nothing for CloseIdleLimit
    // while bytes wait for it, and in any case after CloseTotalLimit (the end
    // of the job included).
    static constexpr Milliseconds CloseIdleLimit{2000};
    static constexpr Milliseconds CloseTotalLimit{10000};
    // What a close may take beyond CloseTotalLimit, and Abandon in all: the
    // wait in progress noticing the cut. Our own waits look every 50 ms, a
    // blocked write returns at the next watch signal (100 ms), libcups looks
    // at the cancel flag every 250 ms while it connects and at the callback
    // every 50 ms while an exchange waits, but gives a server up to 1 s to
    // answer "100 Continue" to a request without looking at either.
    static constexpr Milliseconds CloseMargin{1500};
    static constexpr Milliseconds AbandonBound{1200};

    PrinterSession(std::unique_ptr<PrinterDestination> destination, bool opened, Milliseconds stallLimit)
        : destination(std::move(destination)), opened(opened),
          confirmsJobs(this->destination->ConfirmsJobs()), stallLimitMs(stallLimit.count())
    {
        this->destination->WatchCancel(cancel);
    }

    const std::unique_ptr<PrinterDestination> destination;
    const bool opened; // opened already on the window's thread
    const bool confirmsJobs; // a job's end is reported (JobEnded) once the printer confirms it
    // Hands a report to the window's thread; set before the session is
    // queued, then called from the writer thread only.
    std::function<void(PrinterReport)> report;
    std::atomic<std::int64_t> stallLimitMs;
    // Cuts every wait of the destination short: Abandon cancels it at once,
    // Close at closeStart + CloseTotalLimit.
    CancelFlag cancel;

    std::mutex mutex;
    std::condition_variable wake; // the writer waits on it for any change below
    ByteQueue pending;            // handed over, not yet taken by the device (a write in progress included)
    std::uint64_t handedOver = 0; // bytes handed over in all
    std::uint64_t taken = 0;      // bytes the device took in all
    bool jobEndRequested = false; // the job ends once `taken` reaches `jobEnd`
    std::uint64_t jobEnd = 0;
    bool closing = false; // close once all is taken, or the close limits are reached; a
                          // session closed, with nothing handed over, before its printer
                          // opened never opens it
    Clock::time_point closeStart{};
    bool abandoned = false; // close at once, dropping what is pending
};

// Runs `session` to its end on the calling thread (the writer thread):
// opens it when not opened yet, writes what is handed over, retries and
// reopens as needed, and closes it when asked, reporting as it goes.
void RunPrinterSession(PrinterSession& session);
