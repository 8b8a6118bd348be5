#pragma once
// A destination that prints in jobs over a connection: a print queue or a
// network printer (or a folder, which gets a file per job). A job starts with the first bytes written after the last
// one ended and ends at EndJob or Close. Every byte of the job is held (in the
// job's file, read back through ReadJobFrom) until the job has ended well:
// after a failure the connection is dropped (the server or printer discards
// or cuts the job), Reopen connects again and the next Write or EndJob sends
// the held bytes first, in a new job, so the job arrives whole.
//
// A job is named once ("<source> job <n>", counting the jobs of the program's
// life) and keeps its name through every attempt. Before each attempt, an
// earlier attempt's job on the printer is asked after (PrintedBefore): a job
// the printer printed already is not sent again; its bytes are taken as they
// come and its end is reported as any job's.
//
// Every wait (connecting, sending, the job's end) gives up once the session's
// CancelFlag is cancelled, and the catch-up once the printer has taken none of
// the held bytes for PrinterTimings::catchUpStall. Every failure of a job
// drops the connection, so it is raised as one to reopen
// (PrinterRecovery::Reopen).
//
// Threads: used by the writer thread only, like every destination.
#include "printer/channel/CancelFlag.h"
#include "printer/channel/PrinterTimings.h"
#include "printer/destinations/PrinterDestination.h"

#include <chrono>
#include <string>

class RemoteJobDestination : public PrinterDestination {
public:
    // `where` names the destination on standard error, its password masked.
    RemoteJobDestination(std::string jobSource, std::string where, const PrinterTimings& timings)
        : jobSource_(std::move(jobSource)), where_(std::move(where)), timings_(timings)
    {
    }

    bool OpensAtOnce() const override { return false; }
    void WatchCancel(CancelFlag& flag) override { cancel_ = &flag; }
    void Open() override { Connect(); }
    std::size_t Write(std::string_view bytes) override;
    void EndJob() override;
    std::size_t HeldBytes() const override { return held_; }
    void ReadJobFrom(JobReader reader) override;
    void JobFileIs(const std::string& path) override { jobFile_ = path; }
    bool ConfirmsJobs() const override { return true; }
    void Close() override;
    std::string StalledMessage() override;
    bool Reopen() override;
    std::string Where() const override { return where_; }

protected:
    CancelFlag& Cancel() { return *cancel_; }
    const PrinterTimings& Timings() const { return timings_; }
    // When a wait whose own limit is `limit` must end: then, or when the
    // session is cancelled, whichever comes first.
    Deadline WaitDeadline(std::chrono::milliseconds limit) const;
    // Throws an EPrinterFailure for `step` when the session is cancelled.
    void ThrowIfCancelled(const char* step);
    // Throws an EPrinterFailure for `step` with `message` and the system's `error`.
    [[noreturn]] void Fail(const std::string& message, int error, const char* step) const;
    // The current job's file, where its record is kept; empty for none.
    const std::string& JobFile() const { return jobFile_; }

    // Connects and checks that the destination takes jobs; throws EInOutError.
    virtual void Connect() = 0;
    virtual bool Connected() const = 0;
    // Before the current job is started (again), connected: true when an
    // earlier attempt of it was printed already, so that it is not sent
    // again. May wait, bounded, for that attempt to end; throws EInOutError.
    virtual bool PrintedBefore() { return false; }
    virtual void StartJob(const std::string& jobName) = 0;
    // Sends the start of `bytes`, returning how many went; 0 when interrupted.
    virtual std::size_t Send(std::string_view bytes) = 0;
    // Ends the job; throws when it was not accepted whole.
    virtual void FinishJob() = 0;
    // Drops the connection, cutting a job in progress; never throws.
    virtual void Disconnect() = 0;

private:
    void StartAndCatchUp();
    template <typename Step> auto Guarded(Step step);

    CancelFlag ownFlag_; // never cancelled; used until WatchCancel
    CancelFlag* cancel_ = &ownFlag_;
    std::string jobSource_;
    std::string where_;
    PrinterTimings timings_;
    JobReader readJob_;       // the bytes of the current job, read back
    std::string jobFile_;     // the current job's file, if any
    std::string jobName_;     // the current job's name, once it was started
    std::size_t held_ = 0;    // how many of them were taken so far
    std::size_t sent_ = 0;    // of them, sent in the job now open
    bool jobOpen_ = false;
    bool printedBefore_ = false; // the open job was printed by an earlier attempt
};
