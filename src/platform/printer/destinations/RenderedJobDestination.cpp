/*
 * Renders each job into a document on disk and passes that document to an inner destination once
 * the job ends. Write only feeds the renderer; EndJob finishes the document, sends it, ends the
 * inner job and then forgets the state. That state outlives a failure, so a repeated EndJob goes
 * on where the last one stopped. A job with a file of its own keeps its document beside it, which
 * lets a later run send it without rendering again.
 */
#include "printer/destinations/RenderedJobDestination.h"

#include "printer/channel/PrinterFailure.h"
#include "printer/spool/JobRecord.h"
#include "rtl/Deadline.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "rtl/FileSync.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The document is sent this much at a time.
constexpr std::size_t SendBytes = 64 * 1024;
// The job's bytes are read back this much at a time to render them again.
constexpr std::size_t RenderAgainBytes = 64 * 1024;

// Rendered jobs of the program's life, for their titles and lines.
std::atomic<int> jobsRendered{0};

// Marks a document still being rendered; the name without it is given only by the rename in
// FinishDocument, after the data is synced.
const char* PartSuffix = ".part";

// A file for the document of a job kept in no file: nameless, gone with its
// descriptor.
UniqueFd NamelessFile()
{
    const char* folder = std::getenv("TMPDIR");
    return UniqueFd(::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

} // namespace

RenderedJobDestination::RenderedJobDestination(std::unique_ptr<PrinterDestination> inner,
                                               JobRendererFactory renderers, std::string jobSource,
                                               const PrinterTimings& timings)
    : inner_(std::move(inner)), renderers_(std::move(renderers)), jobSource_(std::move(jobSource)),
      timings_(timings)
{
}

RenderedJobDestination::~RenderedJobDestination() = default;

std::string RenderedJobDestination::DocumentPath(const std::string& jobFile, const DocumentFormat& format)
{
    return jobFile + format.Extension();
}

void RenderedJobDestination::WatchCancel(CancelFlag& flag)
{
    // Kept here for the send loop in SendDocument, and passed on for the waits inside the inner
    // destination.
    cancel_ = &flag;
    inner_->WatchCancel(flag);
}

void RenderedJobDestination::Open()
{
    inner_->Open();
    // Known only once the inner destination is open, and needed before the first Write: it decides
    // the document's path and what the renderer produces.
    format_ = inner_->RenderedFormat();
    inner_->SendsAs(format_);
}

bool RenderedJobDestination::Reopen()
{
    // The rendered document and documentSent_ are left as they are, so the next EndJob continues
    // with them.
    return inner_->Reopen();
}

void RenderedJobDestination::Close()
{
    inner_->Close();
    ForgetJob();
}

std::string RenderedJobDestination::FormatWarning(const DocumentFormat&) const
{
    // The caller's format is ignored: what reaches the printer is the rendered document, so the
    // warning must be about format_.
    return inner_->FormatWarning(format_);
}

void RenderedJobDestination::ReadJobFrom(JobReader reader)
{
    ForgetJob(); // a new job
    readJob_ = std::move(reader);
}

void RenderedJobDestination::ForgetJob()
{
    renderer_.reset();
    document_ = UniqueFd();
    rerender_ = false;
    finished_ = false;
    fed_ = 0;
    documentSize_ = 0;
    documentSent_ = 0;
    documentGiven_ = false;
    jobNumber_ = 0;
}

void RenderedJobDestination::Fail(const std::string& message, int error, const std::string& step) const
{
    // Failures raised here ask for RetryLater; those thrown by inner_ while sending pass through
    // uncaught and keep their own recovery.
    throw EPrinterFailure(message, error, PrinterRecovery::RetryLater, Where() + ": " + step);
}

std::size_t RenderedJobDestination::Write(std::string_view bytes)
{
    if (!renderer_ && !finished_)
        StartRendering();
    if (!finished_)
        Render(bytes);
    // Counted only after rendering succeeded. If 4096 bytes went well and the next block throws,
    // fed_ stays 4096: the next try replays those from readJob_ and then renders the block it is
    // given.
    fed_ += bytes.size();
    return bytes.size();
}

// The document kept from an earlier try is sent as it is; otherwise the job
// is rendered from its first byte.
void RenderedJobDestination::StartRendering()
{
    // Zero means not yet numbered, so a job rendered again keeps its number and title.
    if (jobNumber_ == 0)
        jobNumber_ = ++jobsRendered;
    const std::string path = jobFile_.empty() ? std::string() : DocumentPath(jobFile_, format_);
    struct stat kept {};
    // lstat does not follow a link, so only a regular file under the final name is taken for a
    // finished document.
    if (!path.empty() && ::lstat(path.c_str(), &kept) == 0 && S_ISREG(kept.st_mode)) {
        OpenFinishedDocument(path);
        return;
    }
    // Opened for reading too, because SendStep reads the document back through this same
    // descriptor; O_TRUNC drops what an interrupted rendering left.
    document_ = path.empty() ? NamelessFile()
                             : UniqueFd(::open((path + PartSuffix).c_str(),
                                               O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!document_.valid())
        Fail(IoErrorMessage(errno), errno, "render");
    try {
        renderer_ = renderers_(document_.get(), format_, jobSource_ + " job " + std::to_string(jobNumber_));
    } catch (const EInOutError& failure) {
        document_ = UniqueFd();
        Fail(failure.Message(), failure.ErrorCode, "render");
    }
    if (!rerender_)
        return;
    // Cleared before the replay, because Render sets it again when it fails. With fed_ at 150000,
    // full reads replay 65536, 65536 and 18928 bytes.
    rerender_ = false;
    for (std::uint64_t at = 0; at < fed_;) {
        const std::string part = readJob_(at, static_cast<std::size_t>(std::min<std::uint64_t>(RenderAgainBytes, fed_ - at)));
        if (part.empty())
            Fail(IoErrorMessage(EIO), EIO, "render");
        Render(part);
        at += part.size();
    }
}

// Called for new bytes and for replayed ones, so it leaves fed_ alone; Write does the counting.
void RenderedJobDestination::Render(std::string_view bytes)
{
    try {
        renderer_->Feed(bytes);
    } catch (const EInOutError& failure) {
        // The document is started again, whole, at the next try.
        renderer_.reset();
        document_ = UniqueFd();
        rerender_ = true;
        Fail(failure.Message(), failure.ErrorCode, "render");
    }
}

void RenderedJobDestination::FinishDocument()
{
    if (finished_)
        return; // sent again after a failure
    if (!renderer_)
        StartRendering(); // a job whose document failed at its last byte
    if (finished_)
        return; // finished by an earlier run
    int error = 0;
    try {
        renderer_->Finish();
        // Synced before the rename, so that after a power cut the final name does not stand for a
        // document with data missing.
        error = SyncData(document_.get());
    } catch (const EInOutError& failure) {
        renderer_.reset();
        document_ = UniqueFd();
        rerender_ = true;
        Fail(failure.Message(), failure.ErrorCode, "render");
    }
    if (error == 0 && !jobFile_.empty()) {
        const std::string path = DocumentPath(jobFile_, format_);
        // A failed rename leaves error at 0 and its reason in errno, while SyncFolderOf returns
        // its own error; the next line picks whichever applies.
        if (::rename((path + PartSuffix).c_str(), path.c_str()) != 0 || (error = SyncFolderOf(path)) != 0)
            error = error ? error : errno;
    }
    if (error != 0) {
        renderer_.reset();
        document_ = UniqueFd();
        rerender_ = true;
        Fail(IoErrorMessage(error), error, "render");
    }
    // Asked before the renderer is released, since it holds the counts.
    if (const std::uint64_t skipped = renderer_->SkippedCount())
        WriteDiagnostic(JobCommandsNotRenderedMessage(jobSource_, jobNumber_, skipped, renderer_->SkippedNames()));
    renderer_.reset();
    struct stat info {};
    ::fstat(document_.get(), &info);
    documentSize_ = static_cast<std::uint64_t>(info.st_size);
    documentSent_ = 0;
    finished_ = true;
}

void RenderedJobDestination::OpenFinishedDocument(const std::string& path)
{
    document_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!document_.valid() || ::fstat(document_.get(), &info) != 0)
        Fail(IoErrorMessage(errno), errno, "open " + path);
    documentSize_ = static_cast<std::uint64_t>(info.st_size);
    documentSent_ = 0;
    // A record beyond the document's end is ignored. For a document of 200000 bytes, a record of
    // 131072 resumes there, but one of 300000 sends it whole.
    if (DeviceResumes())
        if (const std::optional<JobRecord> record = ReadJobRecord(path); record && record->taken <= documentSize_)
            documentSent_ = record->taken;
    finished_ = true;
}

void RenderedJobDestination::EndJob()
{
    if (fed_ == 0 && !finished_)
        return; // no job: a close with nothing of one taken
    // Each step passes over what an earlier attempt completed, and the job is forgotten only after
    // the inner destination has ended it. If that end fails, the next call sends nothing more from
    // here; an inner destination that needs the bytes again reads them through the reader it was
    // given.
    FinishDocument();
    SendDocument();
    inner_->EndJob();
    ForgetJob();
}

void RenderedJobDestination::SendDocument()
{
    // Done once per job, not per attempt: handing over a reader tells the inner destination that a
    // new job begins.
    if (!documentGiven_) {
        inner_->JobFileIs(jobFile_.empty() ? std::string() : DocumentPath(jobFile_, format_));
        const int fd = document_.get();
        // The lambda holds the bare descriptor number, so the reader works only until ForgetJob
        // closes document_.
        inner_->ReadJobFrom([fd](std::uint64_t offset, std::size_t count) {
            std::string bytes(count, '\0');
            const ssize_t got = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
            if (got < 0)
                throw EInOutError(IoErrorMessage(errno), errno);
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        });
        documentGiven_ = true;
    }
    // The limit runs from the last progress, not from the start, so a slow device may take any
    // time as long as it keeps taking bytes.
    Deadline stalledAt = Deadline::In(timings_.stall);
    while (documentSent_ < documentSize_) {
        if (cancel_->Cancelled())
            Fail(PrinterStalledMessage(), 0, "write");
        const std::size_t taken = SendStep(documentSent_);
        if (taken > 0) {
            documentSent_ += taken;
            stalledAt = Deadline::In(timings_.stall);
            RecordSent(false);
        } else if (stalledAt.Passed()) {
            Fail(inner_->StalledMessage(), 0, "write");
        }
    }
    RecordSent(true);
}

// Writes the document's next bytes from `sent`; how many were taken.
std::size_t RenderedJobDestination::SendStep(std::size_t sent)
{
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(SendBytes, documentSize_ - sent));
    std::string bytes(count, '\0');
    const ssize_t got = ::pread(document_.get(), bytes.data(), count, static_cast<off_t>(sent));
    // Reading nothing before documentSize_ means the file has become shorter, and is raised as
    // EIO. An interrupted read counts as no progress, and the loop in SendDocument tries again.
    if (got <= 0) {
        const int error = got < 0 ? errno : EIO;
        if (error == EINTR)
            return 0;
        Fail(IoErrorMessage(error), error, "read document");
    }
    bytes.resize(static_cast<std::size_t>(got));
    // May take fewer bytes than were read; the next step then reads again from the first byte not
    // taken.
    return inner_->Write(bytes);
}

// How far a device took the document, for a crash (see JobRecord.h).
void RenderedJobDestination::RecordSent(bool forGood)
{
    // The record's path derives from the job file, so a job without one has nowhere to keep it.
    if (!DeviceResumes() || jobFile_.empty())
        return;
    JobRecord record;
    record.taken = documentSent_;
    try {
        WriteJobRecord(DocumentPath(jobFile_, format_), record,
                       forGood ? RecordSync::ForGood : RecordSync::UntilPowerCut);
    } catch (const EInOutError&) {
        // Without a record the document is sent whole after a crash.
    }
}
