/*
 * Turns a job's bytes into a document on a file descriptor. Bytes go through the ESC/P interpreter
 * into a page sink, which writes to the output device. MakeSink chooses that sink from the format
 * and pairs it with the call that ends its document. Write errors surface only through the errno
 * the device keeps, so the renderer checks it around each step and throws.
 */
#include "JobRendering.h"

#include "FdOutputDevice.h"
#include "render/EscpInterpreter.h"
#include "render/pdf/PdfWriter.h"
#include "render/pwg/PwgRasterWriter.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <span>

namespace {

// A sink and how to end its document.
struct DocumentSink {
    std::unique_ptr<render::PageSink> pages;
    std::function<void()> finish;
    std::string name; // as the user reads it in a message: "PDF"
};

DocumentSink MakeSink(QIODevice& out, const DocumentFormat& format, const std::string& title)
{
    if (format.kind == DocumentKind::Pdf) {
        auto pdf = std::make_unique<render::PdfWriter>(out, QString::fromStdString(title));
        auto* writer = pdf.get();
        // The closure keeps a plain pointer taken before the move. Moving the unique_ptr leaves
        // the writer where it is, so the pointer stays valid as long as `pages` owns it.
        return {std::move(pdf), [writer] { writer->Finish(); }, "PDF"};
    }
    render::PwgType type;
    // The name is looked up last, and `type` is used only when the lookup succeeds. A resolution
    // of 0 or less falls through to the throw below, just as an unknown colour space does.
    if (format.kind == DocumentKind::PwgRaster && format.dotsPerInch > 0
        && render::PwgTypeFromName(format.pwgType, type)) {
        auto pwg = std::make_unique<render::PwgRasterWriter>(out, format.dotsPerInch, type);
        auto* writer = pwg.get();
        return {std::move(pwg), [writer] { writer->Finish(); }, "PWG raster"};
    }
    std::string named =
        format.kind == DocumentKind::PwgRaster ? format.MimeType() + " " + format.pwgType : format.MimeType();
    throw EInOutError(RenderedFormatUnsupportedMessage(named.empty() ? "raw bytes" : named), ENOTSUP);
}

class EscpJobRenderer : public JobRenderer {
public:
    EscpJobRenderer(int fd, const DocumentFormat& format, const std::string& title)
        : out_(fd), sink_(MakeSink(out_, format, title)), interpreter_(*sink_.pages, render::RenderOptions{})
    {
    }

    void Feed(std::string_view bytes) override
    {
        // An error left by an earlier call throws before more is interpreted; the check after Feed
        // reports one that this piece caused.
        ThrowOnWriteError();
        interpreter_.Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ThrowOnWriteError();
    }

    void Finish() override
    {
        ThrowOnWriteError();
        // The interpreter ends first, so that pages it still completes reach the sink before the
        // document is closed.
        interpreter_.Finish();
        sink_.finish();
        ThrowOnWriteError();
    }

    std::uint64_t SkippedCount() const override { return interpreter_.Skipped().Total(); }
    std::string SkippedNames() const override { return interpreter_.Skipped().Names(); }

private:
    void ThrowOnWriteError() const
    {
        if (int error = out_.FailedErrno(); error != 0)
            throw EInOutError(RenderedJobWriteFailedMessage(sink_.name, IoErrorMessage(error)), error);
    }

    FdOutputDevice out_; // before the sink, which writes to it
    DocumentSink sink_;
    // Declared after the sink it refers to, so it is built later and destroyed earlier.
    render::EscpInterpreter interpreter_;
};

} // namespace

std::unique_ptr<JobRenderer> MakeJobRenderer(int fd, const DocumentFormat& format, const std::string& title)
{
    return std::make_unique<EscpJobRenderer>(fd, format, title);
}
