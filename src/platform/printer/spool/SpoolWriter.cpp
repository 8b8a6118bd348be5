#include "printer/spool/SpoolWriter.h"

#include "printer/channel/PrinterSession.h"
#include "printer/channel/TakenRecord.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/FileSync.h"

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using Clock = PrinterSession::Clock;

// The most moved into a job per round, so the printer writer gets the first
// bytes of a large hand-over early.
constexpr std::size_t MoveBytes = 256 * 1024;
constexpr std::chrono::seconds SyncEvery{1};
// The share of the disk that is never filled with jobs: the rest of the
// system needs it more.
constexpr double DiskReserve = 0.05;
// How often the disk's free space is looked at while bytes flow: not for
// every batch, which at the line's pace comes every few milliseconds.
constexpr std::chrono::milliseconds DiskLookEvery{100};

// Writes `bytes` at `offset`; returns how many were written, and the reason
// it stopped short in `error`.
std::size_t WriteAt(int fd, std::string_view bytes, std::uint64_t offset, int& error)
{
    std::size_t done = 0;
    error = 0;
    while (done < bytes.size()) {
        const ssize_t count
            = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else {
            error = count == 0 ? ENOSPC : errno;
            break;
        }
    }
    return done;
}

// Writes what `fd` (non-blocking) takes of `bytes` without waiting; a
// failure is left for the printer writer, which writes the rest and meets it.
std::size_t WriteNonBlocking(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

bool DiskNearlyFull(const std::string& folder)
{
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0 || disk.f_blocks == 0)
        return false;
    return static_cast<double>(disk.f_bavail) < static_cast<double>(disk.f_blocks) * DiskReserve;
}

// A round at once, on the port watcher's thread, that took longer than
// this: the disk stalls, and the session leaves its rounds to the spool
// writer from then on, so that the port is read on whatever the disk does.
constexpr std::chrono::milliseconds AtOnceStall{100};

class Spooler {
public:
    // On the spool writer's own thread, or at once on the thread that
    // handed the bytes over: then nothing is done that waits for the disk
    // (a new job's file, a sync, a job's end), and `needsSpoolWriter` says
    // whether such a step is left.
    enum class Thread { SpoolWriter, AtOnce };

    Spooler(PrinterSession& session, std::unique_lock<std::mutex>& lock, Thread thread = Thread::SpoolWriter)
        : s_(session), lock_(lock), atOnce_(thread == Thread::AtOnce)
    {
    }

    bool needsSpoolWriter = false;

    // Moves everything handed over so far; returns whether bytes wait to be synced.
    bool Run()
    {
        for (;;) {
            if (s_.abandoned)
                return false;
            if (s_.writerDone) {
                // Nobody prints them any more; the close counted them as given up.
                s_.pending.Clear();
                s_.spooled = s_.handedOver;
                s_.jobEnds.clear();
                s_.printAgain.clear();
                return false;
            }
            const bool jobEndDue = !s_.jobEnds.empty() && s_.jobEnds.front() <= s_.spooled;
            const bool againDue = !s_.printAgain.empty() && s_.printAgain.front().at <= s_.spooled;
            if (atOnce_ && (jobEndDue || againDue)) {
                needsSpoolWriter = true;
                return false;
            }
            if (jobEndDue) {
                s_.jobEnds.pop_front();
                EndJob();
                continue;
            }
            if (againDue) {
                s_.jobs.push_back(std::move(s_.printAgain.front().job));
                s_.printAgain.pop_front();
                s_.wake.notify_one();
                continue;
            }
            std::uint64_t until = s_.handedOver;
            if (!s_.jobEnds.empty())
                until = std::min(until, s_.jobEnds.front());
            if (!s_.printAgain.empty())
                until = std::min(until, s_.printAgain.front().at);
            if (s_.spooled >= until)
                break;
            if (atOnce_ && NeedsNewFile()) {
                needsSpoolWriter = true;
                return false;
            }
            Move(static_cast<std::size_t>(std::min<std::uint64_t>(until - s_.spooled, MoveBytes)));
        }
        if (atOnce_) {
            // The spool writer syncs the file and the record; it is woken
            // only when it is not already due to, so about once a second in
            // a stream.
            needsSpoolWriter = (!s_.jobs.empty() && !s_.jobs.back()->fileSynced && !s_.syncDue)
                || !s_.recordToSync.expired();
            return false;
        }
        SyncRecordIfDue();
        return SyncIfDue();
    }

private:
    // The next bytes go into a job whose file is still to be made.
    bool NeedsNewFile() const
    {
        if (s_.spoolFailed)
            return false;
        if (s_.jobs.empty() || s_.jobs.back()->ended)
            return s_.folder != nullptr;
        return s_.jobs.back()->folder && !s_.jobs.back()->HasFile();
    }

    std::shared_ptr<SpoolJob> OpenJob()
    {
        if (s_.jobs.empty() || s_.jobs.back()->ended) {
            auto job = std::make_shared<SpoolJob>();
            if (!s_.spoolFailed)
                job->folder = s_.folder;
            s_.jobs.push_back(job);
        }
        return s_.jobs.back();
    }

    void Move(std::size_t count)
    {
        const std::string bytes(s_.pending.Front(count));
        const std::shared_ptr<SpoolJob> job = OpenJob();
        const std::uint64_t at = job->size;
        const std::size_t inFile = job->folder && !s_.spoolFailed && job->size == job->fileBytes
            ? AppendToFile(*job, bytes)
            : 0;
        if (inFile < bytes.size()) {
            if (job->memory.empty())
                job->memoryFrom = job->size;
            job->memory.append(bytes, inFile);
            job->size += bytes.size() - inFile;
        }
        s_.pending.Drop(bytes.size());
        s_.spooled += bytes.size();
        if (s_.writerDone && !s_.jobsKept && job->HasFile())
            job->folder->Dropped(job->file.path); // the close gave it up meanwhile
        // The printer writer is woken only when something is left for it, and
        // then nothing is written at once until it waits idle again.
        const bool printed = inFile == bytes.size() && WriteAtOnce(job, bytes, at);
        if (!printed) {
            s_.atOnceFd = -1;
            s_.wake.notify_one();
        }
    }

    // Writes `bytes`, just put in `job`'s file from `at`, straight to a FIFO
    // that takes them without waiting, when the printer writer waits with
    // nothing to write and the printer has every byte of the job before
    // them (PrinterSession::atOnceFd). Returns true when the FIFO took them
    // all and the printer writer is still waiting, so it need not be woken.
    bool WriteAtOnce(const std::shared_ptr<SpoolJob>& job, std::string_view bytes, std::uint64_t at)
    {
        if (!MayWriteAtOnce(*job, at))
            return false;
        const int fd = s_.atOnceFd;
        s_.writingAtOnce = true;
        lock_.unlock();
        const std::size_t took = WriteNonBlocking(fd, bytes);
        lock_.lock();
        if (took > 0) {
            job->taken += took;
            s_.taken += took;
            s_.takenAtOnce = Clock::now();
            if (const std::optional<TakenRecord> record = RecordOfTaken(job)) {
                lock_.unlock();
                WriteTakenRecord(*record);
                lock_.lock();
            }
        }
        s_.writingAtOnce = false;
        return took == bytes.size() && s_.printerWriterWaits;
    }

    // The record of how far the FIFO took `job`. At once, on the port
    // watcher's thread, it is written but never synced, since a sync waits
    // for the disk: one that is due is left to the spool writer.
    std::optional<TakenRecord> RecordOfTaken(const std::shared_ptr<SpoolJob>& job)
    {
        if (!atOnce_)
            return TakenRecordOf(*job, s_.recordSynced);
        Clock::time_point notSyncedHere = s_.recordSynced;
        std::optional<TakenRecord> record = TakenRecordOf(*job, notSyncedHere);
        if (record && record->sync == RecordSync::ForGood) {
            record->sync = RecordSync::UntilPowerCut;
            s_.recordToSync = job;
        }
        return record;
    }

    // Syncs the record the port watcher left unsynced, while the printer
    // writer waits and so writes no record itself (`writingAtOnce` keeps it
    // waiting until this is done). One it is busy with is its own to sync.
    void SyncRecordIfDue()
    {
        const std::shared_ptr<SpoolJob> job = s_.recordToSync.lock();
        s_.recordToSync.reset();
        if (!job || !s_.printerWriterWaits || s_.writingAtOnce || s_.closing || s_.abandoned || s_.writerDone
            || s_.jobs.empty() || s_.jobs.front() != job)
            return;
        std::optional<TakenRecord> record = TakenRecordOf(*job, s_.recordSynced);
        if (!record)
            return;
        record->sync = RecordSync::ForGood;
        s_.recordSynced = Clock::now();
        s_.writingAtOnce = true;
        lock_.unlock();
        WriteTakenRecord(*record);
        lock_.lock();
        s_.writingAtOnce = false;
        s_.wake.notify_all();
    }

    bool MayWriteAtOnce(const SpoolJob& job, std::uint64_t at) const
    {
        if (s_.atOnceFd < 0 || !s_.printerWriterWaits || s_.writingAtOnce)
            return false;
        if (s_.closing || s_.abandoned || s_.writerDone || s_.jobs.empty() || s_.jobs.front().get() != &job)
            return false;
        return job.taken == at && job.HasFile() && !job.keepFile && !job.recovered;
    }

    // Returns how many of `bytes` went into the job's file.
    std::size_t AppendToFile(SpoolJob& job, std::string_view bytes)
    {
        int error = 0;
        if (!job.HasFile()) {
            lock_.unlock();
            JobFolder::File file;
            try {
                file = job.folder->NewJob();
            } catch (const EInOutError& failure) {
                error = failure.ErrorCode;
            }
            lock_.lock();
            if (error != 0) {
                Failed(error);
                return 0;
            }
            job.file = std::move(file);
        }
        const int fd = job.file.fd.get();
        const std::uint64_t at = job.fileBytes;
        const auto now = Clock::now();
        const bool lookAtDisk = now - s_.diskLookedAt >= DiskLookEvery;
        if (lookAtDisk)
            s_.diskLookedAt = now;
        lock_.unlock();
        const std::size_t written = WriteAt(fd, bytes, at, error);
        const bool diskLow = lookAtDisk ? DiskNearlyFull(s_.folder->Path()) : false;
        lock_.lock();
        job.fileBytes += written;
        job.size += written;
        job.fileSynced = job.fileSynced && written == 0;
        if (lookAtDisk)
            s_.diskLow = diskLow;
        if (error != 0)
            Failed(error);
        return written;
    }

    // The remote job ended: its file is synced before the printer may end it.
    void EndJob()
    {
        if (s_.jobs.empty() || s_.jobs.back()->ended)
            return;
        const std::shared_ptr<SpoolJob> job = s_.jobs.back();
        SyncFile(job);
        job->ended = true;
        job->endsAt = s_.spooled;
        s_.wake.notify_one();
    }

    bool SyncIfDue()
    {
        if (s_.jobs.empty() || s_.jobs.back()->fileSynced)
            return false;
        if (Clock::now() - s_.lastSync < SyncEvery)
            return true;
        SyncFile(s_.jobs.back());
        return false;
    }

    // The lock is let go around the sync, and the printer writer or a close
    // may take the job out of the session meanwhile: the job (and its file
    // descriptor) is held here until the sync is done.
    void SyncFile(const std::shared_ptr<SpoolJob> job)
    {
        if (job->fileSynced || !job->HasFile())
            return;
        const int fd = job->file.fd.get();
        lock_.unlock();
        const int error = SyncData(fd);
        lock_.lock();
        s_.lastSync = Clock::now();
        job->fileSynced = true;
        if (error != 0)
            Failed(error);
    }

    // The folder failed: said once, and the session goes on in memory.
    void Failed(int error)
    {
        if (s_.spoolFailed)
            return;
        s_.spoolFailed = true;
        s_.report({PrinterReport::JobFolderFailed, JobFolderFailedMessage(s_.folder->Path()), error});
    }

    PrinterSession& s_;
    std::unique_lock<std::mutex>& lock_;
    const bool atOnce_;
};

} // namespace

bool SpoolHandedOver(PrinterSession& session)
{
    std::unique_lock lock(session.mutex);
    if (session.spooling)
        return session.syncDue; // the thread at it wakes this one for what it leaves
    session.spooling = true;
    const bool syncDue = Spooler(session, lock).Run();
    session.spooling = false;
    session.syncDue = syncDue;
    return syncDue;
}

bool SpoolAtOnce(PrinterSession& session, std::unique_lock<std::mutex>& lock)
{
    if (session.spooling || session.spoolAtOnceStalled)
        return true;
    session.spooling = true;
    const auto start = Clock::now();
    Spooler spooler(session, lock, Spooler::Thread::AtOnce);
    spooler.Run();
    session.spooling = false;
    if (Clock::now() - start > AtOnceStall)
        session.spoolAtOnceStalled = true;
    return spooler.needsSpoolWriter || session.pending.Size() > 0;
}

SpoolWriter::SpoolWriter() : thread_(ThreadName, [this](WorkerThread::Lock& lock) { return Round(lock); }) {}

void SpoolWriter::Serve(std::shared_ptr<PrinterSession> session)
{
    thread_.Wake([&] { sessions_.push_back(std::move(session)); });
    thread_.Start();
}

void SpoolWriter::Wake()
{
    thread_.Wake();
}

void SpoolWriter::Stop()
{
    thread_.Stop();
    sessions_.clear();
}

Deadline SpoolWriter::Round(WorkerThread::Lock& lock)
{
    if (thread_.StopAsked())
        return Deadline::Never();
    const std::vector<std::shared_ptr<PrinterSession>> sessions = sessions_;
    lock.unlock();
    bool syncDue = false;
    for (const auto& session : sessions)
        syncDue = SpoolHandedOver(*session) || syncDue;
    lock.lock();
    std::erase_if(sessions_, [](const std::shared_ptr<PrinterSession>& session) {
        std::lock_guard sessionLock(session->mutex);
        return session->abandoned || (session->writerDone && session->pending.Empty());
    });
    return syncDue ? Deadline::In(SyncEvery) : Deadline::Never();
}
