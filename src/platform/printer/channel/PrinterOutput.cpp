#include "printer/channel/PrinterOutput.h"

#include "printer/channel/HandOver.h"
#include "printer/channel/PrinterSession.h"
#include "printer/destinations/PrinterDestinations.h"
#include "printer/destinations/RenderedJobDestination.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/ProcessSignals.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>

namespace {

// Marks the end of the remote job at what has been handed over, unless no
// byte came since the last end.
void MarkJobEnd(PrinterSession& session)
{
    if (session.handedOver == session.lastJobEnd)
        return;
    session.lastJobEnd = session.handedOver;
    session.jobEnds.push_back(session.handedOver);
}

// Puts the jobs an earlier run left in `folder` ahead of everything else.
void AddLeftoverJobs(PrinterSession& session, const std::shared_ptr<JobFolder>& folder)
{
    for (JobFolder::File& file : folder->TakeLeftovers()) {
        if (file.size == 0) {
            folder->Dropped(file.path); // made just before a crash, nothing in it
            continue;
        }
        auto job = std::make_shared<SpoolJob>();
        job->folder = folder;
        job->fileBytes = job->size = job->memoryFrom = file.size;
        job->file = std::move(file);
        job->ended = true;
        job->recovered = true;
        session.jobs.push_back(std::move(job));
    }
}

// A channel that never opened printed none of them: they wait for the next.
void PutBackLeftovers(PrinterSession& session)
{
    std::vector<std::string> paths;
    std::lock_guard lock(session.mutex);
    for (const auto& job : session.jobs)
        if (job->recovered)
            paths.push_back(job->file.path);
    std::erase_if(session.jobs, [](const auto& job) { return job->recovered; });
    if (session.folder && !paths.empty())
        session.folder->PutBack(std::move(paths));
}

void Wake(PrinterSession& session, const auto& change)
{
    {
        std::lock_guard lock(session.mutex);
        change();
    }
    session.wake.notify_one();
}

} // namespace

PrinterOutput::PrinterOutput(const PrinterTimings& timings) : timings_(timings) {}

PrinterOutput::~PrinterOutput()
{
    Abandon();
}

void PrinterOutput::SetReports(UiDispatcher& dispatcher, std::function<void(const PrinterReport&)> onReport)
{
    receiver_ = std::make_shared<Receiver>(Receiver{this, &dispatcher, std::move(onReport)});
}

void PrinterOutput::Open(const std::string& deviceName, const std::string& jobSource, PrinterOpening opening)
{
    Close();
    if (deviceName.empty())
        throw EInOutError(IoErrorMessage(EINVAL), EINVAL);
    if (!ProcessSignalsSetUp())
        throw std::logic_error("the printer channel needs SetUpProcessSignals() at start");
    if (!receiver_)
        throw std::logic_error("the printer channel needs SetReports() before Open()");
    std::unique_ptr<PrinterDestination> destination = MakePrinterDestination(deviceName, jobSource, timings_);
    if (printFormat_ == PrintFormat::Pdf)
        destination = std::make_unique<RenderedJobDestination>(std::move(destination), renderers_, jobSource, timings_);
    // Opened here only when that never waits and no earlier channel is still
    // closing: a file is then never emptied before the last one is done.
    const bool keepTrying = opening == PrinterOpening::KeepTrying;
    bool openNow = closing_.empty() && destination->OpensAtOnce();
    if (openNow) {
        try {
            destination->Open();
        } catch (const EInOutError&) {
            if (!keepTrying)
                throw;
            openNow = false; // the writer tries it again, and reports why it fails
        }
    }
    auto session = std::make_shared<PrinterSession>(std::move(destination), openNow, timings_, folder_, keepTrying);
    session->report = ReportsFor(session);
    if (folder_)
        AddLeftoverJobs(*session, folder_);
    writer_.Enqueue(session);
    spooler_.Serve(session);
    current_ = std::move(session);
}

void PrinterOutput::Write(std::string_view bytes)
{
    if (!current_)
        throw EInOutError(IoErrorMessage(EBADF), EBADF);
    if (bytes.empty())
        return;
    {
        // Only the spool writer is woken: it wakes the printer writer once the
        // bytes are in a job, and only when the printer did not take them at once.
        std::lock_guard lock(current_->mutex);
        current_->pending.Append(bytes);
        current_->handedOver += bytes.size();
    }
    spooler_.Wake();
}

bool PrinterOutput::EndJob()
{
    return EndJobIfHandedOver(std::nullopt).value_or(true);
}

std::optional<bool> PrinterOutput::EndJobIfHandedOver(std::optional<std::uint64_t> seen)
{
    if (!current_)
        return true;
    std::optional<bool> confirmed = false;
    Wake(*current_, [&] {
        PrinterSession& session = *current_;
        if (seen && session.handedOver != *seen) {
            confirmed.reset();
            return;
        }
        MarkJobEnd(session);
        if (session.confirmsJobs) {
            confirmed = session.confirmedJobEnd == session.handedOver;
            return;
        }
        // A printer that prints what it takes has the job once it took it all;
        // until then (away, or slow) the writer reports the job's end.
        confirmed = UnsentBytesLocked(session, &SpoolJob::Unsent) == 0;
        if (!*confirmed)
            session.awaitedJobEnd = session.handedOver;
    });
    spooler_.Wake();
    return confirmed;
}

std::uint64_t PrinterOutput::HandedOver() const
{
    if (!current_)
        return 0;
    std::lock_guard lock(current_->mutex);
    return current_->handedOver;
}

PrinterOutput::Relay PrinterOutput::RelayFromPort()
{
    if (!current_)
        return {};
    return [session = current_, spooler = &spooler_, limit = spoolLimit_](std::string_view bytes) {
        return HandOverFromPort(*session, *spooler, limit, bytes);
    };
}

void PrinterOutput::PrintAgain(const std::string& path)
{
    if (!current_)
        throw EInOutError(IoErrorMessage(EBADF), EBADF);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
        throw EInOutError(IoErrorMessage(errno), errno);
    auto job = std::make_shared<SpoolJob>();
    job->folder = folder_;
    job->fileBytes = job->size = job->memoryFrom = static_cast<std::uint64_t>(info.st_size);
    job->file = JobFolder::File{path, std::move(fd), job->size};
    job->ended = true;
    job->keepFile = true;
    Wake(*current_, [&] {
        MarkJobEnd(*current_);
        current_->printAgain.push_back({current_->handedOver, std::move(job)});
    });
    spooler_.Wake();
}

void PrinterOutput::Close()
{
    if (!current_)
        return;
    const auto now = PrinterSession::Clock::now();
    bool nothingHandedOver = false;
    Wake(*current_, [&] {
        MarkJobEnd(*current_);
        current_->closing = true;
        current_->closeStart = now;
        nothingHandedOver = current_->handedOver == 0 && current_->jobs.empty();
    });
    // A wait in progress (a connect, a job's end) is cut at the close limit
    // too; at once when there is nothing to print (no leftover job either).
    if (nothingHandedOver)
        current_->cancel.Cancel();
    else
        current_->cancel.CancelAt(now + timings_.closeTotal);
    spooler_.Wake();
    closing_.push_back(std::move(current_));
    current_.reset();
}

void PrinterOutput::Abandon()
{
    receiver_.reset();
    if (current_)
        closing_.push_back(std::move(current_));
    current_.reset();
    for (const auto& session : closing_) {
        Wake(*session, [&] { session->abandoned = true; });
        session->cancel.Cancel();
    }
    writer_.Stop();
    spooler_.Stop();
    closing_.clear();
}

std::size_t PrinterOutput::Unwritten() const
{
    return PendingPlus(&SpoolJob::Unsent);
}

std::size_t PrinterOutput::UnwrittenInMemory() const
{
    return PendingPlus(&SpoolJob::UnsentInMemory);
}

std::size_t PrinterOutput::PendingPlus(std::uint64_t (SpoolJob::*jobPart)() const) const
{
    if (!current_)
        return 0;
    std::lock_guard lock(current_->mutex);
    return static_cast<std::size_t>(UnsentBytesLocked(*current_, jobPart));
}

bool PrinterOutput::Backlogged() const
{
    if (!current_)
        return false;
    std::lock_guard lock(current_->mutex);
    return BackloggedLocked(*current_, spoolLimit_);
}

bool PrinterOutput::SpoolFull() const
{
    if (!current_)
        return false;
    std::lock_guard lock(current_->mutex);
    return SpoolFullLocked(*current_, spoolLimit_);
}

void PrinterOutput::SetJobFolder(std::shared_ptr<JobFolder> folder, std::uint64_t limitBytes)
{
    folder_ = std::move(folder);
    spoolLimit_ = limitBytes;
}

void PrinterOutput::SetStallLimit(Milliseconds limit)
{
    timings_.stall = limit;
    if (current_)
        current_->stallLimitMs = limit.count();
}

std::function<void(PrinterReport)> PrinterOutput::ReportsFor(const std::shared_ptr<PrinterSession>& session)
{
    // The writer holds the session, so the report holds it only weakly.
    return [receiver = std::weak_ptr<Receiver>(receiver_), dispatcher = receiver_->dispatcher,
            weakSession = std::weak_ptr<PrinterSession>(session)](PrinterReport report) {
        dispatcher->Post([receiver, weakSession, report = std::move(report)] {
            const auto to = receiver.lock();
            const auto session = weakSession.lock();
            if (to && session)
                to->output->Deliver(session, report);
        });
    };
}

void PrinterOutput::Deliver(const std::shared_ptr<PrinterSession>& session, PrinterReport report)
{
    const bool current = current_ == session;
    if (report.kind == PrinterReport::OpenFailed) {
        PutBackLeftovers(*session);
        CountUnprinted(*session, report);
    }
    if (report.kind == PrinterReport::OpenFailed || report.kind == PrinterReport::Closed) {
        std::erase(closing_, session);
        if (current)
            current_.reset();
    }
    if (!Concerns(current, *session, report))
        return;
    if (receiver_ && receiver_->onReport)
        receiver_->onReport(report);
}

void PrinterOutput::CountUnprinted(PrinterSession& session, PrinterReport& report)
{
    {
        std::lock_guard lock(session.mutex);
        report.dropped = static_cast<std::size_t>(session.handedOver);
    }
    if (report.dropped > 0)
        report.message = BytesNotPrintedMessage(report.message, report.dropped);
}

bool PrinterOutput::Concerns(bool current, PrinterSession& session, const PrinterReport& report)
{
    switch (report.kind) {
    case PrinterReport::OpenFailed:
        // A channel the user left before it opened tells only of bytes lost.
        return current || report.dropped > 0;
    case PrinterReport::JobEnded: {
        // Only the end of the job now handed over, with nothing come since.
        if (!current)
            return false;
        std::lock_guard lock(session.mutex);
        return session.handedOver == report.jobEnd;
    }
    case PrinterReport::Warning:
        return current;
    default:
        return true;
    }
}

void PrinterOutput::SetPrintFormat(PrintFormat format, JobRendererFactory renderers)
{
    if (format == PrintFormat::Pdf && !renderers)
        throw std::logic_error("PRINTFORMAT=pdf needs a job renderer");
    printFormat_ = format;
    renderers_ = std::move(renderers);
}
