#pragma once
// A PageSink that writes each page it is handed as a page of PWG raster (the
// picture format driverless printers take), through libcups' raster API.
// Each page is drawn on an image of one page at the resolution asked for and
// written out before TakePage returns: memory holds one page (about 8 MB for
// a letter page at 300 dpi in 8-bit grey). Finish() ends the stream.
//
// Writes go to a QIODevice; a failed write is remembered (WriteFailed) and
// what follows is dropped, so the caller can tell the reason from its device.
//
// One thread; needs a QGuiApplication for the fonts.

#include "render/PageSink.h"
#include "render/pdf/PagePainter.h"

#include <QIODevice>
#include <QImage>

#include <string>
#include <sys/types.h>

struct _cups_raster_s;

namespace render {

// The colour spaces a page can be written in, by their PWG names.
enum class PwgType {
    Gray8,  // "sgray_8": 8 bits a dot, 255 is paper
    Black1, // "black_1": 1 bit a dot, 1 is ink
    Rgb8,   // "srgb_8": 8 bits a colour, 3 a dot
};

// The type of a PWG name ("sgray_8", "black_1", "srgb_8"); false for others.
bool PwgTypeFromName(const std::string& name, PwgType& type);

class PwgRasterWriter : public PageSink {
public:
    // Writes to `out`, which must be open for writing and outlive the writer,
    // pages of `dotsPerInch` dots an inch both ways in colour space `type`.
    PwgRasterWriter(QIODevice& out, int dotsPerInch, PwgType type);
    ~PwgRasterWriter() override;
    PwgRasterWriter(const PwgRasterWriter&) = delete;
    PwgRasterWriter& operator=(const PwgRasterWriter&) = delete;

    void TakePage(const Page& page) override;
    // Ends the stream. Without a page handed over, writes one blank page.
    void Finish();

    // A write to the device failed; nothing was written after it.
    bool WriteFailed() const { return failed_; }
    int PagesWritten() const { return pages_; }

private:
    static ssize_t WriteToDevice(void* context, unsigned char* buffer, std::size_t length);
    void WritePage(const QImage& picture, const Page& page);

    QIODevice& out_;
    int dotsPerInch_;
    PwgType type_;
    PagePainter painter_;
    _cups_raster_s* raster_ = nullptr;
    bool failed_ = false;
    int pages_ = 0;
};

} // namespace render
