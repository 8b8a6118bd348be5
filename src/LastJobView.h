#pragma once
// "Show the last job": the PDF of the last job printed, made from the job's
// bytes when it has none yet (a job printed byte for byte), opened in the
// desktop's PDF viewer. The PDF is made on a thread of its own, beside the job
// ("<job file>.pdf", written under a temporary name and renamed once whole),
// so the window never waits for it; the viewer is asked for on the window's
// thread once the PDF is there.
//
// Threads: everything here on the window's thread; `onReady` and `onFailed`
// run there too, through the dispatcher. The destructor waits for the thread,
// which stops rendering within one 64 KiB piece of the job.
#include "rtl/Exceptions.h"
#include "rtl/UiDispatcher.h"
#include "rtl/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LastJobView {
public:
    using Ready = std::function<void(const std::string& pdfPath)>;
    using Failed = std::function<void(const EInOutError& failure)>;

    // `dispatcher` must outlive this.
    LastJobView(UiDispatcher& dispatcher, Ready onReady, Failed onFailed);
    ~LastJobView();

    // Makes the PDF of the job at `jobPath` unless it has one, then calls
    // onReady with its path (or onFailed); returns at once. A second call
    // while one is in progress is ignored.
    void Show(const std::string& jobPath);
    // Whether a PDF is being made.
    bool Busy() const { return busy_; }

private:
    Deadline Round(WorkerThread::Lock& lock);

    struct Handback; // what the thread's results reach; outlives this when posted late
    std::shared_ptr<Handback> handback_;
    UiDispatcher& dispatcher_;
    Ready ready_;
    Failed failed_;
    std::optional<std::string> asked_; // guarded by the worker's lock
    bool busy_ = false;                // window's thread
    std::atomic<bool> stop_{false};    // the view goes: rendering stops at the next piece
    WorkerThread worker_;
};

// Renders the job file at `jobPath` to a PDF at `pdfPath` (temporary name,
// synced, renamed). Throws EInOutError; with ECANCELED once `stop` is set,
// which it looks at before every 64 KiB of the job. Any thread with a
// QGuiApplication.
void RenderJobFileToPdf(const std::string& jobPath, const std::string& pdfPath,
                        const std::atomic<bool>* stop = nullptr);
