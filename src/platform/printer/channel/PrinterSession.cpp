#include "printer/channel/PrinterSession.h"

#include "printer/channel/PrinterFailure.h"
#include "printer/channel/TakenRecord.h"
#include "printer/channel/WatchTimer.h"
#include "printer/spool/JobRecord.h"
#include "rtl/Deadline.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = PrinterSession::Clock;
using Milliseconds = PrinterSession::Milliseconds;

// The most copied out of the queue for one round of writes.
constexpr std::size_t ChunkBytes = 64 * 1024;

class SessionRunner {
public:
    SessionRunner(PrinterSession& session, WatchTimer& watch)
        : s_(session), destination_(*session.destination), timings_(session.timings), watch_(watch)
    {
    }

    void Run()
    {
        if (!s_.opened) {
            const Opening opening = OpenFirst();
            if (opening == Opening::GaveUp)
                return;
            if (opening == Opening::ClosedUnopened) {
                Finish(false);
                return;
            }
        }
        WarnOfFormat();
        while (TakeChunk())
            WriteChunk();
        Finish(true);
    }

private:
    // Once the printer is open: a printer that cannot print what it will be
    // sent is said so, once a channel.
    void WarnOfFormat()
    {
        std::string warning = destination_.FormatWarning(DocumentFormat{});
        if (!warning.empty())
            s_.report({PrinterReport::Warning, std::move(warning), 0});
    }

    enum class Opening {
        Opened,
        GaveUp,         // the session ended, its last report made (or abandoned)
        ClosedUnopened, // closed while the printer, tried again and again, never opened
    };

    Opening OpenFirst()
    {
        for (;;) {
            bool closedBeforeOpen = false;
            {
                std::lock_guard lock(s_.mutex);
                if (s_.abandoned)
                    return Opening::GaveUp;
                closedBeforeOpen = s_.closing && s_.handedOver == 0;
            }
            if (closedBeforeOpen) {
                // The user left print mode before the printer was opened and
                // nothing came for it: it is not opened at all.
                GiveUpUnopened(PrinterFailure{PrinterStalledMessage()});
                return Opening::GaveUp;
            }
            try {
                destination_.Open();
                return Opening::Opened;
            } catch (const EInOutError& failure) {
                if (!s_.untilOpened) {
                    GiveUpUnopened(PrinterFailure::Of(failure));
                    return Opening::GaveUp;
                }
                ReportOnce(PrinterFailure::Of(failure));
            }
            if (!RestBeforeOpening())
                return s_.abandoned ? Opening::GaveUp : Opening::ClosedUnopened;
        }
    }

    // Waits for the next try to open the printer; false when the session
    // is abandoned or its close gives up first.
    bool RestBeforeOpening()
    {
        std::unique_lock lock(s_.mutex);
        const Deadline retry = Deadline::In(s_.closing ? timings_.closingRetryStep : timings_.retryStep);
        for (;;) {
            if (s_.abandoned || (s_.closing && CloseLimitReached(Clock::now())))
                return false;
            if (retry.Passed())
                return true;
            const Deadline until = s_.closing ? retry.Earlier(CloseLimit()) : retry;
            s_.wake.wait_until(lock, until.When());
        }
    }

    // Nothing reached a printer: the failure to open says it all. The bytes
    // handed over are not printed: their job files go, and the window's
    // thread counts them when the report arrives (bytes may still come until
    // then). Jobs left by an earlier run stay for the next open.
    void GiveUpUnopened(const PrinterFailure& failure)
    {
        {
            std::lock_guard lock(s_.mutex);
            for (const auto& job : s_.jobs)
                if (!job->recovered && !job->keepFile)
                    DropFile(*job);
            s_.writerDone = true; // the spool writer moves nothing more
        }
        s_.report({PrinterReport::OpenFailed, failure.message, failure.errorCode, 0, 0, failure.detail});
    }

    // Waits until there is something to write (copied into chunk_) and
    // returns true, or returns false when the session is to end.
    bool TakeChunk()
    {
        std::unique_lock lock(s_.mutex);
        for (;;) {
            if (s_.writingAtOnce) {
                s_.wake.wait(lock); // a write at once never waits; a record's sync is one disk write
                continue;
            }
            lastTaken_ = std::max(lastTaken_, s_.takenAtOnce);
            const auto now = Clock::now();
            if (s_.abandoned)
                return false;
            SpoolJob* const job = s_.jobs.empty() ? nullptr : s_.jobs.front().get();
            if (s_.closing) {
                if (NothingUnsent())
                    return false;
                if (CloseLimitReached(now))
                    return false;
            }
            // The bytes of the next job wait until this one has ended.
            const bool ending = job && job->ended && job->Unsent() == 0;
            if (ending && RetryDue(now)) {
                lock.unlock();
                const bool ended = TryEndJob();
                lock.lock();
                if (ended)
                    JobEndedWell(lock);
                continue;
            }
            if (job && job->Unsent() > 0 && RetryDue(now)) {
                if (ReadChunk(lock, s_.jobs.front()))
                    return true;
                continue;
            }
            WaitIdle(lock, WakeAt().Earlier(WatchLingersUntil(now)));
        }
    }

    // Waits with nothing to write until `until` or a change; meanwhile the
    // spool writer may write a FIFO at once (PrinterSession::atOnceFd), as
    // long as the printer is well and the session not closing.
    void WaitIdle(std::unique_lock<std::mutex>& lock, const Deadline& until)
    {
        s_.atOnceFd = failing_ || s_.closing ? -1 : destination_.WritableAtOnce();
        s_.printerWriterWaits = true;
        if (until.IsNever())
            s_.wake.wait(lock);
        else
            s_.wake.wait_until(lock, until.When());
        s_.printerWriterWaits = false;
        s_.atOnceFd = -1;
    }

    // Arms the watch for a write or a job's end (it stays armed for a while).
    void StartWatch()
    {
        watch_.Start();
        lastWatched_ = Clock::now();
    }

    // Until when the watch stays armed while the writer waits; stops it once
    // that time has passed.
    Deadline WatchLingersUntil(Clock::time_point now)
    {
        if (now < lastWatched_ + timings_.watchLinger)
            return Deadline::At(lastWatched_ + timings_.watchLinger);
        watch_.Stop();
        return Deadline::Never();
    }

    // Whether a write may be tried now: always, unless the last one failed;
    // then once the rest is over, or at once when new bytes came for a
    // printer that is still there.
    bool RetryDue(Clock::time_point now) const
    {
        return !failing_ || now >= retryAt_ || (!MustReopen() && s_.handedOver != handedOverAtFailure_);
    }

    bool MustReopen() const { return failing_ && failing_->recovery == PrinterRecovery::Reopen; }

    // When the writer must look again, with nothing handed over meanwhile.
    Deadline WakeAt() const
    {
        Deadline at = Deadline::Never();
        if (failing_)
            at = at.Earlier(Deadline::At(retryAt_));
        if (s_.closing)
            at = at.Earlier(CloseLimit());
        return at;
    }

    // When closing gives up: once the printer has taken nothing for
    // closeIdle, and in any case closeTotal after the close (s_.mutex held).
    Deadline CloseLimit() const
    {
        return Deadline::At(std::max(lastTaken_, s_.closeStart) + timings_.closeIdle)
            .Earlier(Deadline::At(s_.closeStart + timings_.closeTotal));
    }

    bool CloseLimitReached(Clock::time_point now) const { return now >= CloseLimit().When(); }

    // Ends the job where the destination prints in jobs; a failure is
    // handled like a failed write, and the end is tried again.
    bool TryEndJob()
    {
        if (!ReopenIfGone())
            return false;
        StartWatch();
        try {
            destination_.EndJob();
        } catch (const EInOutError& failure) {
            FailedAndRest(failure);
            return false;
        }
        if (failing_)
            Recovered();
        return true;
    }

    bool ReopenIfGone()
    {
        if (!MustReopen())
            return true;
        watch_.Stop(); // opening is never to be cut short
        if (!destination_.Reopen()) {
            RestAfterFailure();
            return false;
        }
        return true;
    }

    void FailedAndRest(const EInOutError& failure)
    {
        failing_ = PrinterFailure::Of(failure);
        last_ = *failing_;
        ReportOnce(*failing_);
        RestAfterFailure();
    }

    void WriteChunk()
    {
        if (!ReopenIfGone())
            return;
        StartWatch();
        std::string_view rest = chunk_;
        while (!rest.empty()) {
            std::size_t count = 0;
            try {
                count = destination_.Write(rest);
            } catch (const EInOutError& failure) {
                FailedAndRest(failure);
                return;
            }
            if (count > 0) {
                rest.remove_prefix(count);
                Took(count);
            } else {
                LookForStall();
            }
            if (MustStop())
                return;
        }
    }

    void Took(std::size_t count)
    {
        lastTaken_ = Clock::now();
        std::optional<TakenRecord> record; // how far the device took the job
        {
            std::lock_guard lock(s_.mutex);
            SpoolJob& job = *s_.jobs.front();
            job.taken += count;
            s_.taken += count;
            // What the destination will not send again is not needed in memory.
            const std::uint64_t needed = job.taken - std::min<std::uint64_t>(job.taken, destination_.HeldBytes());
            if (needed > job.memoryFrom) {
                const auto drop = std::min<std::uint64_t>(needed - job.memoryFrom, job.memory.size());
                job.memory.erase(0, drop);
                job.memoryFrom += drop;
            }
            if (ResumesJobs())
                record = TakenRecordOf(job, s_.recordSynced);
        }
        if (record)
            WriteTakenRecord(*record);
        Recovered();
    }

    // Whether a job cut short goes on, after a crash or in the next session,
    // where the printer stopped taking it: only where a byte taken is a byte
    // printed (a device or FIFO), and what it took stays (not a printer file,
    // which the next open empties).
    bool ResumesJobs() const { return !s_.confirmsJobs && !destination_.EmptiedByOpen(); }

    // A job left by an earlier session or run goes on where its record says
    // the device stopped (the lock is let go while the record is read).
    void ResumeRecovered(std::unique_lock<std::mutex>& lock, SpoolJob& job)
    {
        if (!job.recovered || !job.HasFile() || job.taken != 0 || !ResumesJobs())
            return;
        const std::string path = job.file.path;
        lock.unlock();
        const std::optional<JobRecord> record = ReadJobRecord(path);
        lock.lock();
        if (record && record->taken <= job.size)
            job.taken = record->taken;
    }

    // Copies the next bytes of `job` into chunk_ (the lock is let go while
    // the file is read). A job file that cannot be read is a failure like a
    // printer's, tried again after a rest.
    bool ReadChunk(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SpoolJob>& job)
    {
        if (job != readingFrom_) {
            readingFrom_ = job;
            destination_.JobFileIs(job->HasFile() && !job->keepFile ? job->file.path : std::string());
            ResumeRecovered(lock, *job);
            if (job->Unsent() == 0)
                return false; // the device had all of it: the job only ends
            destination_.ReadJobFrom([this, job](std::uint64_t offset, std::size_t count) {
                std::unique_lock jobLock(s_.mutex);
                return ReadSpoolJob(*job, jobLock, offset, count);
            });
        }
        try {
            chunk_ = ReadSpoolJob(*job, lock, job->taken, ChunkBytes);
        } catch (const EInOutError& failure) {
            lock.unlock();
            FailedAndRest(failure);
            lock.lock();
            return false;
        }
        return !chunk_.empty();
    }

    bool NothingUnsent() const
    {
        if (!s_.pending.Empty() || s_.spooled != s_.handedOver)
            return false;
        return std::all_of(s_.jobs.begin(), s_.jobs.end(), [](const auto& job) { return job->Unsent() == 0; });
    }

    // The front job ended well at the printer; the window is told when the
    // printer confirms jobs, or when it waits for this job's end (the lock is
    // let go for the report).
    void JobEndedWell(std::unique_lock<std::mutex>& lock)
    {
        const std::optional<std::uint64_t> endsAt = s_.jobs.front()->endsAt;
        JobPrinted();
        if (!endsAt || (!s_.confirmsJobs && *endsAt != s_.awaitedJobEnd))
            return;
        s_.confirmedJobEnd = *endsAt;
        lock.unlock();
        s_.report({PrinterReport::JobEnded, {}, 0, 0, *endsAt});
        lock.lock();
    }

    // The front job ended well at the printer: its file goes (or is kept as printed).
    void JobPrinted()
    {
        const std::shared_ptr<SpoolJob> job = s_.jobs.front();
        s_.jobs.pop_front();
        if (job->HasFile() && !job->keepFile)
            job->folder->Printed(job->file.path);
    }

    void DropFile(SpoolJob& job)
    {
        if (job.HasFile() && !job.keepFile)
            job.folder->Dropped(job.file.path);
    }

    void Recovered()
    {
        failing_.reset();
        if (shown_) {
            shown_.reset();
            s_.report({PrinterReport::Taking, {}, 0});
        }
    }

    // Reports `failure`, unless one of the same reason is shown already.
    void ReportOnce(const PrinterFailure& failure)
    {
        if (shown_ && shown_->SameReason(failure))
            return;
        shown_ = failure;
        last_ = failure;
        s_.report({PrinterReport::Failing, failure.message, failure.errorCode, 0, 0, failure.detail});
    }

    void RestAfterFailure()
    {
        std::lock_guard lock(s_.mutex);
        retryAt_ = Clock::now() + (s_.closing ? timings_.closingRetryStep : timings_.retryStep);
        handedOverAtFailure_ = s_.handedOver;
    }

    void LookForStall()
    {
        const Milliseconds limit(s_.stallLimitMs.load());
        if (Clock::now() - lastTaken_ < limit)
            return;
        ReportOnce(PrinterFailure::Stall(destination_.StalledMessage(), destination_.Where() + ": write"));
    }

    bool MustStop()
    {
        std::lock_guard lock(s_.mutex);
        if (s_.abandoned)
            return true;
        return s_.closing && CloseLimitReached(Clock::now());
    }

    // Ends the session; `opened` is false for a printer that never opened.
    void Finish(bool opened)
    {
        std::size_t dropped = 0;
        std::size_t heldNotPrinted = 0; // taken by the destination, not printed
        bool abandoned = false;
        {
            std::lock_guard lock(s_.mutex);
            dropped = s_.pending.Size(); // never reached a job
            s_.pending.Clear();
            abandoned = s_.abandoned;
        }
        watch_.Start(); // a close that waits for a device to drain is bounded too
        if (!abandoned && opened) {
            // What was taken of a job cut short is printed; a job the
            // destination could not take is not.
            try {
                destination_.EndJob();
                closedWell_ = true;
            } catch (const EInOutError& failure) {
                heldNotPrinted = destination_.HeldBytes();
                last_ = PrinterFailure::Of(failure);
            }
        }
        destination_.Close();
        watch_.Stop();
        if (abandoned)
            return; // nobody waits for a report any more; the job files stay for the next run
        const Unprinted unprinted = SettleJobsAfterClose(heldNotPrinted);
        dropped += unprinted.dropped;
        if (dropped == 0 && unprinted.kept == 0) {
            s_.report({PrinterReport::Closed, {}, 0, 0});
            return;
        }
        std::string message;
        if (dropped > 0)
            message = PrinterDroppedMessage(dropped);
        if (unprinted.kept > 0)
            message = BytesKeptMessage(dropped > 0 ? message : ReasonGivenUp(), unprinted.kept);
        s_.report({PrinterReport::Closed, message, last_.errorCode, dropped, 0, last_.detail, unprinted.kept});
    }

    // Why the printer did not have everything: its last failure, or a stall.
    std::string ReasonGivenUp() const { return last_.message.empty() ? PrinterStalledMessage() : last_.message; }

    struct Unprinted {
        std::size_t dropped = 0; // given up: held in memory alone
        std::size_t kept = 0;    // left in their job files for the next session
    };

    // After a close, the front job was printed as far as it went: kept (or
    // removed) as printed when whole. A job the printer did not have stays in
    // its file for the next session, or the next run, which goes on where the
    // device stopped or sends it whole again; only bytes held in memory alone
    // are given up. `heldNotPrinted` were taken by a destination that did
    // not print them.
    Unprinted SettleJobsAfterClose(std::size_t heldNotPrinted)
    {
        Unprinted unprinted;
        std::vector<std::string> kept;
        std::optional<TakenRecord> progress; // of the front job, cut short
        std::shared_ptr<JobFolder> folder;
        {
            std::lock_guard lock(s_.mutex);
            s_.writerDone = true;
            bool front = true;
            while (!s_.jobs.empty()) {
                const std::shared_ptr<SpoolJob> job = s_.jobs.front();
                if (job->Unsent() == 0 && closedWell_) {
                    JobPrinted();
                    front = false;
                    continue;
                }
                s_.jobs.pop_front();
                if (job->HasFile() && !job->keepFile && job->fileBytes == job->size) {
                    // What a device took of it is printed; anywhere else it goes again whole.
                    const std::uint64_t printed = front && ResumesJobs() ? job->taken : 0;
                    if (printed > 0) {
                        progress = TakenRecordOf(*job, s_.recordSynced);
                        progress->sync = RecordSync::ForGood; // the job stops here for now
                    }
                    kept.push_back(job->file.path);
                    folder = job->folder;
                    unprinted.kept += static_cast<std::size_t>(job->size - printed);
                } else {
                    unprinted.dropped += static_cast<std::size_t>(job->Unsent()) + (front ? heldNotPrinted : 0);
                    DropFile(*job);
                }
                front = false;
            }
            s_.jobsKept = !kept.empty();
        }
        if (progress)
            WriteTakenRecord(*progress);
        if (folder)
            folder->PutBack(std::move(kept));
        return unprinted;
    }

    PrinterSession& s_;
    PrinterDestination& destination_;
    const PrinterTimings& timings_;
    std::shared_ptr<SpoolJob> readingFrom_; // the job the destination reads back from
    WatchTimer& watch_;
    std::string chunk_;
    Clock::time_point lastTaken_ = Clock::now();
    Clock::time_point lastWatched_{}; // when the watch was last needed
    std::optional<PrinterFailure> shown_;   // the failure last reported, until the printer takes data
    std::optional<PrinterFailure> failing_; // why the last write failed, until one succeeds
    PrinterFailure last_;                   // the last failure or stall, for the close's report
    bool closedWell_ = false;               // the close ended the last job at the printer
    Clock::time_point retryAt_{};
    std::uint64_t handedOverAtFailure_ = 0;
};

} // namespace

void RunPrinterSession(PrinterSession& session)
{
    WatchTimer watch(session.timings.watchStep);
    if (watch.Error() != 0) {
        session.report({PrinterReport::OpenFailed, IoErrorMessage(watch.Error()), watch.Error()});
        return;
    }
    SessionRunner(session, watch).Run();
    std::lock_guard lock(session.mutex);
    session.writerDone = true;
}
