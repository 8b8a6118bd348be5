#pragma once
// Renders one job's bytes into a document (DocumentFormat.h) as they come:
// the printer side feeds it the job and sends the document once Finish has
// written its end. The printer side only knows this interface; the program
// gives it a factory that uses the page renderer.
//
// Threads: one thread feeds a renderer (the printer writer, or the one that
// renders a job for viewing); the factory may be called on any thread.
#include "printer/destinations/DocumentFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class JobRenderer {
public:
    virtual ~JobRenderer() = default;
    // Renders the next bytes of the job; the document grows as pages end.
    // Throws EInOutError with the errno when its file cannot be written.
    virtual void Feed(std::string_view bytes) = 0;
    // Ends the job: the last page and the document's end are written (not
    // synced). Throws EInOutError with the errno.
    virtual void Finish() = 0;
    // The printer commands the renderer did not understand and skipped: how
    // many, and their names ("ESC i, ESC U"); 0 and empty for none.
    virtual std::uint64_t SkippedCount() const = 0;
    virtual std::string SkippedNames() const = 0;
};

// Makes a renderer that writes a document of `format` (not Raw) to the file
// open for writing at `fd` (empty, left open, owned by the caller), titled
// `title`. Throws EInOutError when it cannot.
using JobRendererFactory =
    std::function<std::unique_ptr<JobRenderer>(int fd, const DocumentFormat& format, const std::string& title)>;
