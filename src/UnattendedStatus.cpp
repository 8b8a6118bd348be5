/*
 * Follows the main window's labels and printed batches, and turns them into diagnostic lines and a
 * status for the service manager. The change handlers compare what a label shows now with the
 * state remembered here, so that a repeated notice is not taken for a new event. The status goes
 * out through TellServiceManager, which builds it afresh from the labels and the job counters.
 * Changes of state are told at once, while byte counts are held to one telling per interval.
 */
#include "UnattendedStatus.h"

#include "StatusTexts.h"
#include "WindowTimings.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "rtl/PrinterAddress.h"
#include "service/ServiceManager.h"
#include "vcl/Label.h"

#include <QCheckBox>

namespace {

constexpr auto ByteCountInterval = WindowTimings::ByteCountInterval;

std::string SizeText(std::size_t bytes)
{
    // Whole KiB are rounded down: 1023 is "1023 bytes", 1024 and 2047 are both "1 KiB".
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    return std::to_string(bytes / 1024) + " KiB";
}

std::string FirstLine(const std::string& text)
{
    // Fault texts can run over several lines, but the status must stay on one. Without a line
    // break find returns npos, and the whole text is kept.
    return text.substr(0, text.find('\n'));
}

} // namespace

UnattendedStatus::UnattendedStatus(TForm1& form, bool lines) : form_(form), lines_(lines)
{
    // Starts from the caption already shown, so that only a later change counts as one.
    status_ = form_.Label1->Caption();
    form_.Label1->OnChange = [this] { StatusChanged(); };
    form_.Label6->OnChange = [this] { PrinterChanged(); };
    form_.Label7->OnChange = [this] { PortChanged(); };
    form_.OnBatchPrinted = [this](std::size_t bytes) { BatchPrinted(bytes); };
    tellLater_.setSingleShot(true);
    QObject::connect(&tellLater_, &QTimer::timeout, [this] { TellServiceManager(); });
}

UnattendedStatus::~UnattendedStatus()
{
    // The handlers capture `this` and the form lives longer, so they are removed before this
    // object goes.
    form_.Label1->OnChange = nullptr;
    form_.Label6->OnChange = nullptr;
    form_.Label7->OnChange = nullptr;
    form_.OnBatchPrinted = nullptr;
}

bool UnattendedStatus::StartUpDone()
{
    if (!form_.Cm1.Active())
        return false;
    // Not printing after all (the printer could not be opened): say so once.
    if (lines_ && !form_.CheckBox1->isChecked())
        WriteDiagnostic(StatusLine(Port(), status_));
    TellServiceManager();
    NotifyServiceReady();
    return true;
}

std::string UnattendedStatus::Port() const
{
    return "COM" + std::to_string(form_.Cm1.ComNumber());
}

// The printer's name as the lines and the service manager's status show it:
// a password in its address is masked.
std::string UnattendedStatus::Printer() const
{
    return MaskedPrinterAddress(PrinterDevice);
}

void UnattendedStatus::StatusChanged()
{
    const std::string& status = form_.Label1->Caption();
    // The same caption set again is no change; without this check it would count a second job and
    // reset the bytes of the running one.
    if (status == status_)
        return;
    status_ = status;
    // A job begins when the caption turns to StatusPrinting. The window sets that caption before
    // it reports the job's first batch, so the reset here does not lose those bytes.
    if (status_ == StatusPrinting) {
        ++job_;
        jobBytes_ = 0;
    }
    if (lines_)
        WriteDiagnostic(StatusLine(Port(), status_));
    TellServiceManager();
}

void UnattendedStatus::BatchPrinted(std::size_t bytes)
{
    jobBytes_ += bytes;
    const auto since = std::chrono::steady_clock::now() - lastTold_;
    // If the interval were 1000 ms and the last telling 300 ms ago, the timer would be started for
    // the remaining 700 ms. Batches arriving meanwhile only add to jobBytes_, and the one telling
    // at the end carries their sum.
    if (since >= ByteCountInterval)
        TellServiceManager();
    else if (!tellLater_.isActive())
        tellLater_.start(std::chrono::duration_cast<std::chrono::milliseconds>(ByteCountInterval - since));
}

void UnattendedStatus::PrinterChanged()
{
    const bool faulty = form_.Label6->Faulty();
    // Cleared in print mode, the printer took data; cleared after leaving
    // print mode, the printer was closed, which says nothing of it.
    if (lines_ && printerFaulty_ && !faulty && form_.CheckBox1->isChecked())
        WriteDiagnostic(PrinterTakingAgainMessage(Printer()));
    if (faulty != printerFaulty_) {
        printerFaulty_ = faulty;
        TellServiceManager();
    }
}

void UnattendedStatus::PortChanged()
{
    const bool faulty = form_.Label7->Faulty();
    // A line is written only when a fault goes away, not when a port that was never faulty is
    // reported open.
    if (lines_ && portFaulty_ && !faulty)
        WriteDiagnostic(PortOpenAgainMessage(Port()));
    if (faulty != portFaulty_ || faulty) { // a port waited for may change its reason
        portFaulty_ = faulty;
        TellServiceManager();
    }
}

std::string UnattendedStatus::ServiceStatus() const
{
    const std::string job = " job " + std::to_string(job_);
    const std::string size = ", " + SizeText(jobBytes_);
    std::string said;
    // A caption that matches none of the four states ends in the last branch, which quotes it:
    // "COM1 in test mode (Test Mode): received data is not printed".
    if (status_ == StatusPrinting)
        said = "Printing " + Port() + job + " to " + Printer() + size;
    else if (status_ == StatusComplete)
        said = "Printed " + Port() + job + " to " + Printer() + size + "; waiting for data";
    else if (status_ == StatusLineLost)
        said = Port() + " line lost: " + Port() + job + " ended, printed to " + Printer() + size;
    else if (status_ == StatusWaiting)
        said = Port() + " waiting for data to print to " + Printer();
    else
        said = Port() + " in test mode (" + status_ + "): received data is not printed";
    // Faults are added to the state rather than replacing it, so a job can be shown as printing
    // while the port, the printer or both are failing.
    if (form_.Label7->Faulty())
        said += "; port not open: " + FirstLine(form_.Label7->Fault());
    if (form_.Label6->Faulty())
        said += "; printer failing: " + FirstLine(form_.Label6->Fault());
    return said;
}

void UnattendedStatus::TellServiceManager()
{
    // This telling already includes the latest byte count, so a pending delayed one is dropped and
    // the interval starts anew.
    tellLater_.stop();
    lastTold_ = std::chrono::steady_clock::now();
    NotifyServiceStatus(ServiceStatus());
}
