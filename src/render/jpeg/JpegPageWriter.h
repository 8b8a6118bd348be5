#pragma once
// A PageSink for a printer that takes nothing but JPEG: each page becomes a
// JPEG of its own (a printer prints one picture a page), handed to a callback
// as soon as it is made. Memory holds one page. Finish() hands over one blank
// page when no page came.
//
// One thread (the callback is called on it); needs a QGuiApplication for the
// fonts and Qt's JPEG image plugin.

#include "render/PageSink.h"
#include "render/pdf/PagePainter.h"

#include <QByteArray>

#include <functional>

namespace render {

class JpegPageWriter : public PageSink {
public:
    // Takes one page's JPEG file; may throw to stop the job.
    using PageOut = std::function<void(const QByteArray& jpeg)>;

    // Pages of `dotsPerInch` dots an inch, grey or in colour, at the JPEG
    // quality `quality` (0 to 100).
    JpegPageWriter(PageOut pageOut, int dotsPerInch, bool colour = false, int quality = 90);

    void TakePage(const Page& page) override;
    void Finish();

    int PagesWritten() const { return pages_; }
    // Qt could not encode a page (its JPEG plugin is missing): nothing was handed over for it.
    bool EncodingFailed() const { return encodingFailed_; }

private:
    PageOut pageOut_;
    int dotsPerInch_;
    bool colour_;
    int quality_;
    PagePainter painter_;
    int pages_ = 0;
    bool encodingFailed_ = false;
};

} // namespace render
