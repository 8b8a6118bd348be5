#include "vcl/JpegDecoder.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg's default error handler ends the process. This one keeps the message
// and jumps back to the step that was running (see RunStep).
struct JumpingErrorManager {
    jpeg_error_mgr base; // first member: libjpeg only sees a pointer to it
    std::jmp_buf jumpBack;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JumpingErrorManager*>(info->err);
    errors->base.format_message(info, errors->message);
    std::longjmp(errors->jumpBack, 1);
}

// On running out of data libjpeg only warns and pads the picture with grey;
// a truncated picture is an error here. Other warnings and trace messages are
// counted, not printed.
void EmitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
        JumpBack(info);
    ++info->err->num_warnings;
}

struct Decompressor {
    jpeg_decompress_struct info{};
    JumpingErrorManager errors{};

    Decompressor()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = JumpBack;
        errors.base.emit_message = EmitMessage;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    [[noreturn]] void Fail() const { throw EJpegError(JpegErrorMessage(errors.message)); }
};

// Runs one series of libjpeg calls with the jump point set, so that an error
// inside them comes back here as `false`. `step` must not create objects with
// destructors: the jump skips them.
template <class Step>
bool RunStep(Decompressor& decompressor, Step step)
{
    if (setjmp(decompressor.errors.jumpBack) != 0)
        return false;
    step();
    return true;
}

void StartDecompress(Decompressor& d, const unsigned char* data, std::size_t size)
{
    const bool started = RunStep(d, [&] {
        jpeg_create_decompress(&d.info);
        jpeg_mem_src(&d.info, data, size);
        jpeg_read_header(&d.info, TRUE);
        d.info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d.info);
    });
    if (!started)
        d.Fail();
}

// Reads the rows straight into `image`, which has the output's size and 3 bytes a pixel.
void ReadRows(Decompressor& d, QImage& image)
{
    unsigned char* const bits = image.bits();
    const std::size_t bytesPerLine = static_cast<std::size_t>(image.bytesPerLine());
    const bool read = RunStep(d, [&] {
        while (d.info.output_scanline < d.info.output_height) {
            JSAMPROW row = bits + d.info.output_scanline * bytesPerLine;
            jpeg_read_scanlines(&d.info, &row, 1);
        }
        jpeg_finish_decompress(&d.info);
    });
    if (!read)
        d.Fail();
}

} // namespace

QImage DecodeJpeg(const unsigned char* data, std::size_t size)
{
    Decompressor decompressor;
    StartDecompress(decompressor, data, size);
    const jpeg_decompress_struct& info = decompressor.info;
    if (info.output_components != 3)
        throw EJpegError(JpegErrorMessage("Unsupported color conversion request"));

    QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                 QImage::Format_RGB888);
    if (image.isNull())
        throw EJpegError(JpegErrorMessage("Insufficient memory"));
    ReadRows(decompressor, image);
    image.convertTo(QImage::Format_RGB32);
    return image;
}
