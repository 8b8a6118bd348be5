#pragma once
// The output side of the relay: a printer (a file or device, a print queue,
// a network printer) fed byte for byte through the job folder by two threads
// of its own, the spool writer and the printer writer, so that the window's
// thread never waits on a disk or a printer.
//
// Threads: every member is called on the window's thread, where the reports
// also arrive (through the UiDispatcher given to SetReports); the relay
// RelayFromPort returns is called on the port watcher's. The printer
// writer owns the open destination.
//
// Write hands bytes over at once; the spool writer puts them into the job's
// file in the job folder (see SetJobFolder and SpoolWriter), and the printer
// writer sends them from there, in order, blocking on a device until it has
// taken them. A job's file goes once the job has ended well at the printer;
// jobs an earlier run left in the folder are printed first, each as a job of
// its own, by the next Open. A channel closed with nothing handed over and no
// such job cuts its waits at once, and never opens its printer if it has not
// yet. Bytes the printer does not take stay
// pending and go out first once it takes data again (a device that went away
// is opened again once it is back). Unwritten() counts them, a write in
// progress included. Close returns at once: the writer then gives the printer
// a bounded time to take what is pending, leaves the jobs it did not take in
// their files for the next channel (and the next run), gives up only what is
// held in memory alone, and reports how much of each. A channel opened
// meanwhile opens only after that.
//
// Bounds, whatever the printer or server does (takes nothing, never answers,
// never closes, cannot be reached): a closed channel's Closed (or OpenFailed)
// report is made within PrinterTimings::CloseBound() (11.5 s) of Close;
// Abandon returns within PrinterTimings::abandonBound (1.2 s).
#include "printer/channel/PrinterReport.h"
#include "printer/channel/PrinterTimings.h"
#include "printer/channel/PrinterWriter.h"
#include "printer/destinations/DocumentFormat.h"
#include "printer/destinations/JobRenderer.h"
#include "printer/spool/JobFolder.h"
#include "printer/spool/SpoolWriter.h"
#include "rtl/UiDispatcher.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PrinterSession;
struct SpoolJob;

// How Open treats a printer that cannot be opened.
enum class PrinterOpening {
    GiveUp,     // the channel fails: at once (EInOutError) or with an OpenFailed report
    KeepTrying, // the channel opens all the same and keeps the jobs (in the job folder, as far as
                // one takes them) while the printer is tried again every PrinterTimings::retryStep;
                // its failure comes as a Failing report, once per reason
};

class PrinterOutput {
public:
    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds DefaultStallLimit = PrinterTimings{}.stall;

    // Every limit of the channels it opens is taken from `timings`.
    explicit PrinterOutput(const PrinterTimings& timings = {});
    ~PrinterOutput();
    PrinterOutput(const PrinterOutput&) = delete;
    PrinterOutput& operator=(const PrinterOutput&) = delete;

    // Where reports go: `onReport` runs on the window's thread through
    // `dispatcher`, which must outlive the writer (Abandon ends it).
    void SetReports(UiDispatcher& dispatcher, std::function<void(const PrinterReport&)> onReport);

    // Opens a printer name ("LPT1", "PRN", "NUL"), a print queue or network
    // printer (see MakePrinterDestination; their jobs are named after
    // `jobSource`), a device, or any other name as a file that is created or
    // emptied; closes what was open before. Throws
    // EInOutError when the open fails at once. While an earlier channel is
    // still closing, the open waits for it on the writer thread, and a failure
    // then comes as an OpenFailed report. With PrinterOpening::KeepTrying a
    // printer that cannot be opened throws nothing and reports no
    // OpenFailed: its channel is open and waits for it (only a name that
    // cannot be a printer at all throws). Needs SetUpProcessSignals and SetReports.
    void Open(const std::string& deviceName, const std::string& jobSource = "Velloran",
              PrinterOpening opening = PrinterOpening::GiveUp);
    // Hands `bytes` over to the writer; never waits. Throws EInOutError
    // (EBADF) when closed.
    void Write(std::string_view bytes);
    // The remote machine's job has ended (all handed over is part of it):
    // what is handed over next is a job of its own, whether or not the
    // printer has this one yet. Returns true when the job has ended well
    // already (a printer that prints what it takes has taken everything, a
    // printer that confirms jobs has confirmed it, or no channel); otherwise
    // a JobEnded report comes once the printer has the job (took it all, or
    // confirmed it), unless more bytes are handed over first. Calling it
    // again for the same bytes changes nothing.
    bool EndJob();
    // The same, only when `seen` is nullopt or HandedOver() still is `seen`:
    // nullopt (and nothing ended) when more came, so that bytes handed over
    // from the port meanwhile start no job of their own too late.
    std::optional<bool> EndJobIfHandedOver(std::optional<std::uint64_t> seen);
    // Bytes handed over to the open channel in all (Write and RelayFromPort).
    std::uint64_t HandedOver() const;
    // Hands bytes over from the port watcher's thread (see HandOver.h): the
    // serial component's relay. Empty when closed. It refuses bytes (false)
    // while the channel is Backlogged or once it closes; set it again after
    // every Open, and clear it before this channel ends.
    using Relay = std::function<bool(std::string_view bytes)>;
    Relay RelayFromPort();
    // Prints the job file at `path` (a printed job kept in the folder) again,
    // as a job of its own after what was handed over; the file is left as it
    // is. Throws EInOutError when it cannot be opened, or (EBADF) when closed.
    void PrintAgain(const std::string& path);
    // Leaves the channel to close on the writer thread; returns at once.
    void Close();
    // Closes everything at once, dropping what is pending, and waits for the
    // writer thread to end: every wait it is in is cut short, so this returns
    // within PrinterTimings::abandonBound. No report follows.
    void Abandon();

    bool IsOpen() const { return current_ != nullptr; }
    // True until the Closed report of every channel closed earlier has arrived.
    bool Closing() const { return !closing_.empty(); }
    // Bytes handed over that the printer has not taken yet.
    std::size_t Unwritten() const;
    // How long a device may take nothing before it counts as not responding.
    void SetStallLimit(Milliseconds limit);
    // Every limit of the channels opened from now on (a test's short ones).
    void SetTimings(const PrinterTimings& timings) { timings_ = timings; }

    // A printer that keeps failing may hold back this much of the job in
    // memory before Backlogged says so. Jobs kept in a folder may hold back
    // up to the folder's limit (SetJobFolder).
    static constexpr std::size_t MaxUnwrittenBytes = 1024 * 1024;
    // Whether bytes should wait where they are instead of being handed over:
    // more than MaxUnwrittenBytes wait in memory, or SpoolFull. The window
    // then leaves the port unread, so that the peer is held back instead of
    // memory or the disk filling.
    bool Backlogged() const;

    // How the channels opened from now on print each job: byte for byte
    // (PrintFormat::Raw, the default), or as a document `renderers` make of
    // it (PrintFormat::Pdf; see RenderedJobDestination).
    void SetPrintFormat(PrintFormat format, JobRendererFactory renderers = {});
    PrintFormat Format() const { return printFormat_; }

    // Keeps the jobs of the channels opened from now on in `folder` (null:
    // in memory). `limitBytes` is how much may wait there for the printer
    // before SpoolFull says so.
    void SetJobFolder(std::shared_ptr<JobFolder> folder, std::uint64_t limitBytes);
    const std::shared_ptr<JobFolder>& Folder() const { return folder_; }
    // Of Unwritten(), the bytes held in memory (handed over and not in a job
    // file yet, or kept in memory since the folder failed).
    std::size_t UnwrittenInMemory() const;
    // The bytes waiting on disk for the printer (or on their way there) are
    // past the limit, or the disk is nearly full (less than 5 % free) while
    // some wait. False without a folder, or once it failed.
    bool SpoolFull() const;

private:
    // The bytes handed over and not in a job yet, plus `jobPart` of every job.
    std::size_t PendingPlus(std::uint64_t (SpoolJob::*jobPart)() const) const;
    std::function<void(PrinterReport)> ReportsFor(const std::shared_ptr<PrinterSession>& session);
    void Deliver(const std::shared_ptr<PrinterSession>& session, PrinterReport report);
    // A channel that never opened printed nothing: every byte handed over to
    // it, up to now, is counted in its OpenFailed report.
    static void CountUnprinted(PrinterSession& session, PrinterReport& report);
    // Whether `report` of `session` (the open channel when `current`) is
    // for the window at all.
    static bool Concerns(bool current, PrinterSession& session, const PrinterReport& report);

    // What posted reports reach; replaced by every SetReports and Abandon, so
    // that reports of an earlier window are dropped.
    struct Receiver {
        PrinterOutput* output;
        UiDispatcher* dispatcher;
        std::function<void(const PrinterReport&)> onReport;
    };
    std::shared_ptr<Receiver> receiver_;
    std::shared_ptr<PrinterSession> current_;
    std::vector<std::shared_ptr<PrinterSession>> closing_;
    PrinterTimings timings_; // as SetTimings, then SetStallLimit last set them
    std::shared_ptr<JobFolder> folder_;
    std::uint64_t spoolLimit_ = 0;
    PrintFormat printFormat_ = PrintFormat::Raw;
    JobRendererFactory renderers_;
    PrinterWriter writer_;
    SpoolWriter spooler_;
};
