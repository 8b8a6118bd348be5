#include "render/pdf/PdfWriter.h"

#include <QPageLayout>
#include <QPageSize>

namespace render {
namespace {

constexpr int Resolution = 1200;

QPageSize SizeOf(const Page& page)
{
    return QPageSize(QSizeF(page.widthIn, page.heightIn), QPageSize::Inch, QString(), QPageSize::ExactMatch);
}

} // namespace

PdfWriter::PdfWriter(QIODevice& out, const QString& title) : out_(out), title_(title) {}

PdfWriter::~PdfWriter() = default;

void PdfWriter::TakePage(const Page& page)
{
    if (!writer_) {
        writer_ = std::make_unique<QPdfWriter>(&out_);
        writer_->setResolution(Resolution);
        writer_->setTitle(title_);
        writer_->setCreator(QStringLiteral("velloran-pdf"));
        writer_->setPageLayout(QPageLayout(SizeOf(page), QPageLayout::Portrait, QMarginsF()));
        qpainter_ = std::make_unique<QPainter>(writer_.get());
    } else {
        writer_->setPageLayout(QPageLayout(SizeOf(page), QPageLayout::Portrait, QMarginsF()));
        writer_->newPage();
    }
    painter_.Paint(*qpainter_, page, Resolution);
}

void PdfWriter::Finish()
{
    if (!writer_)
        TakePage(Page{});
    qpainter_->end();
    qpainter_.reset();
    writer_.reset();
}

} // namespace render
