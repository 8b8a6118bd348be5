#pragma once
// One open printer channel as its threads see it: the destination, the
// bytes handed over, the jobs they make up, and the requests from the
// window's thread (close, give up, end of job). The window's thread or the
// port watcher hands bytes over to `pending`; the spool writer moves them
// into the jobs (their job files, see SpoolJob), or the port watcher does at
// once while the spool writer is idle (SpoolAtOnce); the printer writer sends the jobs from there,
// but a FIFO may take a batch from the spool writer at once (atOnceFd). The
// fields under `mutex` are shared; the destination belongs to the printer
// writer once the session is queued.
//
// Bounds (see PrinterTimings): once `abandoned` is set and `cancel`
// cancelled, the writer ends the session within timings.abandonBound. Once
// `closing` is set and `cancel` is to cancel at closeStart +
// timings.closeTotal, the session ends (the printer closed, its last report
// made) within timings.CloseBound() of closeStart, whatever the printer or
// server does; sooner when the printer takes nothing for timings.closeIdle
// while bytes wait for it. A closed session's jobs that the printer did not
// have stay in their files for the next session (and run), as far as they
// are in files; only what is in memory alone is given up. Looking up a printer's host name (getaddrinfo) is
// the one wait no flag reaches.
#include "printer/channel/ByteQueue.h"
#include "printer/channel/CancelFlag.h"
#include "printer/channel/PrinterReport.h"
#include "printer/channel/PrinterTimings.h"
#include "printer/destinations/PrinterDestination.h"
#include "printer/spool/JobFolder.h"
#include "printer/spool/SpoolJob.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

struct PrinterSession {
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    PrinterSession(std::unique_ptr<PrinterDestination> destination, bool opened, const PrinterTimings& timings,
                   std::shared_ptr<JobFolder> folder = nullptr, bool untilOpened = false)
        : destination(std::move(destination)), opened(opened), untilOpened(untilOpened), timings(timings),
          confirmsJobs(this->destination->ConfirmsJobs()), folder(std::move(folder)),
          stallLimitMs(timings.stall.count())
    {
        this->destination->WatchCancel(cancel);
    }

    const std::unique_ptr<PrinterDestination> destination;
    const bool opened; // opened already on the window's thread
    // A printer that cannot be opened is tried again (every timings.retryStep,
    // its failure reported once) until it opens or the session closes, its
    // jobs kept meanwhile; otherwise the first failure ends the session.
    const bool untilOpened;
    const PrinterTimings timings;
    const bool confirmsJobs; // every job's end is reported (JobEnded) once the printer confirms it
    // Where the jobs are kept on disk; null keeps them in memory.
    const std::shared_ptr<JobFolder> folder;
    // Hands a report to the window's thread; set before the session is
    // queued, then called from the writer thread only.
    std::function<void(PrinterReport)> report;
    std::atomic<std::int64_t> stallLimitMs; // timings.stall, or as set since
    // Cuts every wait of the destination short: Abandon cancels it at once,
    // Close at closeStart + timings.closeTotal.
    CancelFlag cancel;

    std::mutex mutex;
    std::condition_variable wake; // the writer waits on it for any change below
    ByteQueue pending;            // handed over, not yet in a job
    std::uint64_t handedOver = 0; // bytes handed over in all
    std::uint64_t spooled = 0;    // of them, moved into jobs
    std::deque<std::uint64_t> jobEnds; // where the remote jobs end, counted as `handedOver`
    // Oldest first; the front one is being printed, the back one may still grow.
    std::deque<std::shared_ptr<SpoolJob>> jobs;
    // Printed jobs to print again, each after the bytes handed over before it.
    struct Again {
        std::uint64_t at; // counted as `handedOver`
        std::shared_ptr<SpoolJob> job;
    };
    std::deque<Again> printAgain;
    std::uint64_t taken = 0;      // bytes the device took in all
    bool spoolFailed = false;     // the job folder failed: the rest of the session is kept in memory
    bool diskLow = false;         // the job folder's file system is nearly full
    Clock::time_point diskLookedAt{}; // when the spool writer last looked (diskLow)
    bool writerDone = false;      // the printer writer is done with this session
    bool jobsKept = false;        // the writer left the unprinted jobs' files for the next session
    std::uint64_t lastJobEnd = 0; // the last job end handed over, counted as `handedOver`
    std::uint64_t confirmedJobEnd = 0; // the last job end the printer confirmed, counted so too
    // The job end the window asked for while the printer (one that prints
    // what it takes) had not taken all of it; counted so too, 0 for none.
    // Its JobEnded report comes once the printer has taken the job.
    std::uint64_t awaitedJobEnd = 0;
    Clock::time_point lastSync{}; // when the spool writer last synced a job file
    // Moving bytes into the jobs: the spool writer, or the port watcher at
    // once (SpoolAtOnce); the other leaves it be meanwhile.
    bool spooling = false;
    bool syncDue = false;            // the spool writer's round is due within a second, for a sync
    bool spoolAtOnceStalled = false; // a round at once waited for the disk: none again
    // Writing at once: a FIFO's non-blocking descriptor (WritableAtOnce), set
    // by the printer writer only while it waits with nothing to write and no
    // failure, -1 otherwise. The spool writer may then write a batch it has
    // just put in the front job's file straight to it, when the printer has
    // every byte before it; it sets `writingAtOnce` and writes outside the
    // lock, and the printer writer does nothing with the printer or its jobs
    // until that is over. What the FIFO does not take waits in the file for
    // the printer writer, woken for it.
    int atOnceFd = -1;
    bool printerWriterWaits = false; // the printer writer waits with nothing to do
    bool writingAtOnce = false;
    Clock::time_point takenAtOnce{}; // when the spool writer's write last took bytes
    Clock::time_point recordSynced{}; // when a job record was last synced (TakenRecordOf)
    // A job whose record the port watcher wrote at once when its sync was
    // due: the spool writer syncs it, since the watcher never waits for the disk.
    std::weak_ptr<SpoolJob> recordToSync;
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
