#include "printer/destinations/RemoteJobDestination.h"

#include "printer/channel/PrinterFailure.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

// Jobs are numbered through the life of the program, so that every job a
// user finds in a queue has a name of its own.
std::atomic<unsigned> jobsStarted{0};

// The most read back at once while sending held bytes again.
constexpr std::size_t CatchUpBytes = 64 * 1024;

} // namespace

Deadline RemoteJobDestination::WaitDeadline(std::chrono::milliseconds limit) const
{
    return Deadline::In(limit).Earlier(cancel_->Until());
}

void RemoteJobDestination::ThrowIfCancelled(const char* step)
{
    if (cancel_->Cancelled())
        Fail(PrinterStalledMessage(), 0, step); // a stall has no system error
}

void RemoteJobDestination::Fail(const std::string& message, int error, const char* step) const
{
    throw EPrinterFailure(message, error, PrinterRecovery::Reopen, where_ + ": " + step);
}

template <typename Step> auto RemoteJobDestination::Guarded(Step step)
{
    try {
        return step();
    } catch (const EInOutError& failure) {
        // The job on the other side is cut off: the connection is made again
        // and the job sent again whole.
        Disconnect();
        jobOpen_ = false;
        printedBefore_ = false;
        sent_ = 0;
        throw EPrinterFailure(failure.Message(), failure.ErrorCode, PrinterRecovery::Reopen, failure.Detail);
    }
}

void RemoteJobDestination::ReadJobFrom(JobReader reader)
{
    readJob_ = std::move(reader);
    jobName_.clear(); // a new job
}

void RemoteJobDestination::StartAndCatchUp()
{
    ThrowIfCancelled("send");
    if (!jobOpen_) {
        if (!Connected())
            Connect();
        printedBefore_ = PrintedBefore();
        if (!printedBefore_) {
            if (jobName_.empty())
                jobName_ = jobSource_ + " job " + std::to_string(++jobsStarted);
            StartJob(jobName_);
        }
        jobOpen_ = true;
        sent_ = 0;
    }
    if (printedBefore_) {
        sent_ = held_; // nothing of it is sent again
        return;
    }
    while (sent_ < held_) {
        const std::string bytes = readJob_ ? readJob_(sent_, std::min(CatchUpBytes, held_ - sent_)) : std::string{};
        if (bytes.empty())
            Fail(IoErrorMessage(EIO), EIO, "read back the job"); // the job's bytes are gone
        const std::size_t count = Send(bytes);
        if (count == 0)
            return;
        sent_ += count;
    }
}

std::size_t RemoteJobDestination::Write(std::string_view bytes)
{
    return Guarded([&]() -> std::size_t {
        StartAndCatchUp();
        if (sent_ < held_)
            return 0; // interrupted while catching up
        const std::size_t count = printedBefore_ ? bytes.size() : Send(bytes);
        held_ += count;
        sent_ += count;
        return count;
    });
}

void RemoteJobDestination::EndJob()
{
    if (!jobOpen_ && held_ == 0)
        return;
    Guarded([&] {
        // Bytes held since a failure go first; a printer that takes none of
        // them for long is given up on, to be tried again later.
        Deadline stalledAt = Deadline::In(timings_.catchUpStall);
        for (std::size_t sent = sent_;; sent = sent_) {
            ThrowIfCancelled("end of job");
            StartAndCatchUp();
            if (sent_ == held_)
                break;
            if (sent_ != sent)
                stalledAt = Deadline::In(timings_.catchUpStall);
            else if (stalledAt.Passed())
                Fail(PrinterStalledMessage(), 0, "send again"); // a stall has no system error
        }
        if (!printedBefore_)
            FinishJob();
        jobOpen_ = false;
        printedBefore_ = false;
        jobName_.clear();
        held_ = 0;
        sent_ = 0;
    });
}

void RemoteJobDestination::Close()
{
    Disconnect();
    jobOpen_ = false;
    printedBefore_ = false;
    held_ = 0;
    sent_ = 0;
}

std::string RemoteJobDestination::StalledMessage()
{
    return PrinterStalledMessage();
}

bool RemoteJobDestination::Reopen()
{
    try {
        ThrowIfCancelled("connect");
        Connect();
    } catch (const EInOutError&) {
        return false;
    }
    return true;
}
