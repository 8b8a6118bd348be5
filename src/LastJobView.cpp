/*
 * Makes the PDF of a job file on a worker thread and reports the result through the dispatcher.
 * Show leaves the path in asked_ and wakes the worker; Round takes it, renders without holding the
 * lock, and posts the outcome. busy_ stays set from Show until that posted call runs, so one
 * request is in progress at a time.
 */
#include "LastJobView.h"

#include "JobRendering.h"
#include "printer/spool/JobFolder.h"
#include "rtl/ErrorMessages.h"
#include "rtl/FileSync.h"
#include "rtl/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t ReadBytes = 64 * 1024;

[[noreturn]] void Fail(int error)
{
    throw EInOutError(IoErrorMessage(error), error);
}

} // namespace

struct LastJobView::Handback {
    LastJobView* view; // null once the view is gone
};

void RenderJobFileToPdf(const std::string& jobPath, const std::string& pdfPath, const std::atomic<bool>* stop)
{
    UniqueFd job(::open(jobPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!job.valid())
        Fail(errno);
    const std::string part = pdfPath + ".part";
    UniqueFd pdf(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!pdf.valid())
        Fail(errno);
    // "/jobs/a.prn" gives the title "a.prn". Without a slash, rfind returns npos, and npos + 1
    // wraps to 0, which keeps the whole path.
    const std::string name = jobPath.substr(jobPath.rfind('/') + 1);
    const std::unique_ptr<JobRenderer> renderer = MakeJobRenderer(pdf.get(), DocumentFormat{DocumentKind::Pdf}, name);
    std::string bytes(ReadBytes, '\0');
    for (;;) {
        const ssize_t got = ::read(job.get(), bytes.data(), bytes.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(errno);
        if (got == 0)
            break;
        if (stop && *stop)
            Fail(ECANCELED);
        renderer->Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
    }
    renderer->Finish();
    // Synced before the rename, so that the final name is not given to data that has yet to reach
    // the disk.
    int error = SyncData(pdf.get());
    if (error == 0 && ::rename(part.c_str(), pdfPath.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(part.c_str());
        Fail(error);
    }
}

LastJobView::LastJobView(UiDispatcher& dispatcher, Ready onReady, Failed onFailed)
    : handback_(std::make_shared<Handback>(Handback{this})), dispatcher_(dispatcher), ready_(std::move(onReady)),
      failed_(std::move(onFailed)), worker_("job view", [this](WorkerThread::Lock& lock) { return Round(lock); })
{
}

LastJobView::~LastJobView()
{
    // A long job is not rendered to the end for a window that is gone.
    stop_ = true;
    worker_.Stop();
    // Cleared only after the worker has stopped. A result already posted but not yet run then
    // finds null and returns without touching the destroyed view.
    handback_->view = nullptr;
}

void LastJobView::Show(const std::string& jobPath)
{
    if (busy_)
        return;
    busy_ = true;
    worker_.Start();
    worker_.Wake([&] { asked_ = jobPath; });
}

Deadline LastJobView::Round(WorkerThread::Lock& lock)
{
    if (!asked_)
        return Deadline::Never();
    const std::string job = *asked_;
    // Taken and cleared under the lock, so a later wake does not render the same job again. The
    // lock is then released for the long rendering and taken again before returning.
    asked_.reset();
    lock.unlock();
    const std::string pdf = JobFolder::PdfOf(job);
    std::optional<EInOutError> failure;
    try {
        struct stat info {};
        // A regular file under the PDF's name is reused as it is. lstat does not follow links, so
        // a symbolic link there does not count as a PDF and is replaced by the rename.
        if (::lstat(pdf.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            RenderJobFileToPdf(job, pdf, &stop_);
    } catch (const EInOutError& error) {
        failure = error;
    }
    // Captures the shared handback rather than `this`, because the call may run after the view has
    // been destroyed.
    dispatcher_.Post([handback = handback_, pdf, failure] {
        LastJobView* const view = handback->view;
        if (!view)
            return;
        // Cleared before the callback, so that the callback can already call Show again.
        view->busy_ = false;
        if (failure)
            view->failed_(*failure);
        else
            view->ready_(pdf);
    });
    lock.lock();
    return Deadline::Never();
}
