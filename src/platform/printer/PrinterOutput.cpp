/*
 * Carries print data from the window's thread to the writer thread and brings the writer's reports
 * back. Open queues a session; Write, EndJob and Close change it under its mutex and wake the
 * writer; reports return through the dispatcher to Deliver. A closed session stays in closing_
 * until its OpenFailed or Closed report arrives, so the next channel can be opened meanwhile.
 * SetReports must come before Open.
 */
#include "printer/PrinterOutput.h"

#include "printer/ProcessSignals.h"
#include "printer/PrinterSession.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

// The change is made under the mutex, so the writer cannot miss it between checking and waiting;
// notifying after the unlock spares it from waking into a held lock.
void Wake(PrinterSession& session, const auto& change)
{
    {
        std::lock_guard lock(session.mutex);
        change();
    }
    session.wake.notify_one();
}

} // namespace

PrinterOutput::PrinterOutput() = default;

PrinterOutput::~PrinterOutput()
{
    Abandon();
}

void PrinterOutput::SetReports(UiDispatcher& dispatcher, std::function<void(const PrinterReport&)> onReport)
{
    receiver_ = std::make_shared<Receiver>(Receiver{this, &dispatcher, std::move(onReport)});
}

void PrinterOutput::Open(const std::string& deviceName, const std::string& jobSource)
{
    // The earlier channel is closed even when a check below throws.
    Close();
    if (deviceName.empty())
        throw EInOutError(IoErrorMessage(EINVAL), EINVAL);
    if (!ProcessSignalsSetUp())
        throw std::logic_error("the printer channel needs SetUpProcessSignals() at start");
    if (!receiver_)
        throw std::logic_error("the printer channel needs SetReports() before Open()");
    std::unique_ptr<PrinterDestination> destination = MakePrinterDestination(deviceName, jobSource);
    // Opened here only when that never waits and no earlier channel is still
    // closing: a file is then never emptied before the last one is done.
    const bool openNow = closing_.empty() && destination->OpensAtOnce();
    // A failure here reaches the caller as an exception before any session exists, so current_
    // stays empty and no report follows.
    if (openNow)
        destination->Open();
    auto session = std::make_shared<PrinterSession>(std::move(destination), openNow, stallLimit_);
    // Must be set before Enqueue, since the writer may run the session at once.
    session->report = ReportsFor(session);
    writer_.Enqueue(session);
    current_ = std::move(session);
}

void PrinterOutput::Write(std::string_view bytes)
{
    if (!current_)
        throw EInOutError(IoErrorMessage(EBADF), EBADF);
    if (bytes.empty())
        return;
    Wake(*current_, [&] {
        current_->pending.Append(bytes);
        current_->handedOver += bytes.size();
    });
}

bool PrinterOutput::EndJob()
{
    if (!current_)
        return true;
    Wake(*current_, [&] {
        // Marks the end by byte count, so later writes belong to the next job: with 500 bytes
        // handed over, jobEnd is 500 even if 20 more follow.
        current_->jobEndRequested = true;
        current_->jobEnd = current_->handedOver;
    });
    // False tells the caller that the end is confirmed later, by a JobEnded report.
    return !current_->confirmsJobs;
}

void PrinterOutput::Close()
{
    if (!current_)
        return;
    const auto now = PrinterSession::Clock::now();
    bool nothingHandedOver = false;
    Wake(*current_, [&] {
        current_->closing = true;
        current_->closeStart = now;
        nothingHandedOver = current_->handedOver == 0;
    });
    // A wait in progress (a connect, a job's end) is cut at the close limit
    // too; at once when there is nothing to print.
    if (nothingHandedOver)
        current_->cancel.Cancel();
    else
        current_->cancel.CancelAt(now + PrinterSession::CloseTotalLimit);
    closing_.push_back(std::move(current_));
    current_.reset();
}

void PrinterOutput::Abandon()
{
    // Reports hold the receiver weakly, so those still posted find it gone and never reach this
    // object.
    receiver_.reset();
    if (current_)
        closing_.push_back(std::move(current_));
    current_.reset();
    for (const auto& session : closing_) {
        Wake(*session, [&] { session->abandoned = true; });
        session->cancel.Cancel();
    }
    // Joins the writer thread, so every session has to be abandoned and cancelled first, or this
    // would wait for the printing to finish.
    writer_.Stop();
    closing_.clear();
}

std::size_t PrinterOutput::Unwritten() const
{
    if (!current_)
        return 0;
    std::lock_guard lock(current_->mutex);
    return current_->pending.Size();
}

void PrinterOutput::SetStallLimit(Milliseconds limit)
{
    stallLimit_ = limit;
    // Atomic, so the running session takes the new limit without its mutex.
    if (current_)
        current_->stallLimitMs = limit.count();
}

std::function<void(PrinterReport)> PrinterOutput::ReportsFor(const std::shared_ptr<PrinterSession>& session)
{
    // The writer holds the session, so the report holds it only weakly.
    return [receiver = std::weak_ptr<Receiver>(receiver_), dispatcher = receiver_->dispatcher,
            weakSession = std::weak_ptr<PrinterSession>(session)](PrinterReport report) {
        // Runs on the writer thread; the posted part runs later through the dispatcher, which is
        // held as a plain pointer and must outlive the last report.
        dispatcher->Post([receiver, weakSession, report = std::move(report)] {
            const auto to = receiver.lock();
            const auto session = weakSession.lock();
            if (to && session)
                to->output->Deliver(session, report);
        });
    };
}

void PrinterOutput::Deliver(const std::shared_ptr<PrinterSession>& session, const PrinterReport& report)
{
    // Taken before current_ is reset below, because Concerns still needs it.
    const bool current = current_ == session;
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
        // A report with jobEnd 500 is dropped once 20 more bytes have raised handedOver to 520.
        return session.handedOver == report.jobEnd;
    }
    default:
        return true;
    }
}
