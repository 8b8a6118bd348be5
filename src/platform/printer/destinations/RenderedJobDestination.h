#pragma once
// A destination that prints each job as a document rendered from its bytes
// (PRINTFORMAT=pdf): the job's bytes are fed to a JobRenderer as they come,
// the document is finished at the job's end (the window's idle tick), kept
// beside the job's file ("<job file>.pdf", written as ".part" and renamed
// once whole and synced), and only then sent to the real destination as one
// job of its own, in the format that destination takes (RenderedFormat).
//
// Nothing is lost on the way: the job's bytes stay in their job file until
// the job has ended well, so a crash or an outage renders the job again (or
// sends the finished document kept beside it). A device that took part of a
// document goes on where it stopped (a record beside the document, as for a
// raw job); a print server or printer is asked after the job it made, as for
// a raw job. A document that cannot be written (a full disk) is rendered
// again from the job's first byte at the next try.
//
// The job's end is confirmed (ConfirmsJobs): "Print Complete" comes once the
// real destination has the whole document. Each job whose renderer skipped
// printer commands it does not know writes one line on standard error.
//
// Threads: the writer thread only, like every destination.
#include "printer/channel/CancelFlag.h"
#include "printer/channel/PrinterTimings.h"
#include "printer/destinations/JobRenderer.h"
#include "printer/destinations/PrinterDestination.h"
#include "rtl/UniqueFd.h"

#include <memory>
#include <string>

class RenderedJobDestination : public PrinterDestination {
public:
    // `jobSource` names the jobs on standard error ("COM1").
    RenderedJobDestination(std::unique_ptr<PrinterDestination> inner, JobRendererFactory renderers,
                           std::string jobSource, const PrinterTimings& timings);
    ~RenderedJobDestination() override;

    bool OpensAtOnce() const override { return inner_->OpensAtOnce(); }
    void WatchCancel(CancelFlag& flag) override;
    void Open() override;
    std::size_t Write(std::string_view bytes) override;
    void EndJob() override;
    std::size_t HeldBytes() const override { return fed_; }
    void ReadJobFrom(JobReader reader) override;
    void JobFileIs(const std::string& path) override { jobFile_ = path; }
    bool ConfirmsJobs() const override { return true; }
    void Close() override;
    std::string StalledMessage() override { return inner_->StalledMessage(); }
    bool Reopen() override;
    std::string Where() const override { return inner_->Where(); }
    DocumentFormat RenderedFormat() const override { return format_; }
    // About the documents it sends, whatever `format` says.
    std::string FormatWarning(const DocumentFormat& format) const override;

    // Where the document of the job kept in `jobFile` is kept, in `format`.
    static std::string DocumentPath(const std::string& jobFile, const DocumentFormat& format);

private:
    void StartRendering();
    void Render(std::string_view bytes);
    void FinishDocument();
    void OpenFinishedDocument(const std::string& path);
    void SendDocument();
    std::size_t SendStep(std::size_t sent);
    void RecordSent(bool forGood);
    bool DeviceResumes() const { return !inner_->ConfirmsJobs() && !inner_->EmptiedByOpen(); }
    void ForgetJob();
    // Throws an EPrinterFailure for `step`, to be tried again later.
    [[noreturn]] void Fail(const std::string& message, int error, const std::string& step) const;

    std::unique_ptr<PrinterDestination> inner_;
    JobRendererFactory renderers_;
    std::string jobSource_;
    PrinterTimings timings_;
    CancelFlag ownFlag_; // never cancelled; used until WatchCancel
    CancelFlag* cancel_ = &ownFlag_;
    DocumentFormat format_{DocumentKind::Pdf};

    // The current job.
    JobReader readJob_;
    std::string jobFile_;             // its file, empty for none
    std::uint64_t fed_ = 0;           // its bytes taken so far
    std::unique_ptr<JobRenderer> renderer_;
    bool rerender_ = false;           // the document failed: rendered again from the first byte
    UniqueFd document_;               // the document being written, then read back
    bool finished_ = false;           // the document is whole
    std::uint64_t documentSize_ = 0;
    std::uint64_t documentSent_ = 0;  // of it, taken by the real destination
    bool documentGiven_ = false;      // the real destination was told of the document's job
    int jobNumber_ = 0;
};
