#pragma once
// A PageSink that writes each page it is handed to a PDF document as it
// comes (QPdfWriter: a page's content goes out when the next one starts, so
// memory stays flat), with the text as real, searchable text in an embedded
// font subset. Finish() ends the document. One thread; needs a
// QGuiApplication.

#include "render/PageSink.h"
#include "render/pdf/PagePainter.h"

#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace render {

class PdfWriter : public PageSink {
public:
    // Writes to `out`, which must be open for writing and outlive the writer.
    PdfWriter(QIODevice& out, const QString& title);
    ~PdfWriter() override;

    void TakePage(const Page& page) override;
    // Ends the document. Without a page handed over, writes one blank page.
    void Finish();

    const PagePainter& Painter() const { return painter_; }

private:
    QIODevice& out_;
    QString title_;
    PagePainter painter_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> qpainter_;
};

} // namespace render
