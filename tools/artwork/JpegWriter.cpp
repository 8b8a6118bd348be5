/*
 * Compresses an image to JPEG in memory with libjpeg and then writes the result to a file in one
 * go, so the file is not touched until the encoding is complete.
 */
#include "JpegWriter.h"

#include <QFile>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

struct CompressDeleter {
    void operator()(jpeg_compress_struct* info) const
    {
        // This frees what libjpeg allocated for the struct, but not the struct itself.
        jpeg_destroy_compress(info);
        delete info;
    }
};

std::vector<unsigned char> RgbRow(const QImage& image, int y)
{
    // Three bytes a pixel without padding: pixel 2 fills bytes 6, 7 and 8.
    std::vector<unsigned char> row(static_cast<std::size_t>(image.width()) * 3);
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
        row[x * 3] = static_cast<unsigned char>(qRed(pixels[x]));
        row[x * 3 + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
        row[x * 3 + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
    }
    return row;
}

} // namespace

void WriteBaselineJpeg(const QImage& source, const QString& path, int quality)
{
    // RgbRow reads each scan line as QRgb values, which needs this 32-bit format.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Declared before info so that it outlives it: info keeps a pointer to it.
    jpeg_error_mgr errors;
    std::unique_ptr<jpeg_compress_struct, CompressDeleter> info(new jpeg_compress_struct{});
    info->err = jpeg_std_error(&errors); // the generator may end on a libjpeg error
    jpeg_create_compress(info.get());

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(info.get(), &buffer, &size);
    info->image_width = static_cast<JDIMENSION>(image.width());
    info->image_height = static_cast<JDIMENSION>(image.height());
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // The defaults depend on the colour space set above and would overwrite the quality and
    // density, so those follow.
    jpeg_set_defaults(info.get()); // sequential Huffman coding with a JFIF header
    jpeg_set_quality(info.get(), quality, TRUE);
    info->density_unit = 1; // dots per inch
    info->X_density = info->Y_density = 96;

    jpeg_start_compress(info.get(), TRUE);
    for (int y = 0; y < image.height(); ++y) {
        std::vector<unsigned char> row = RgbRow(image, y);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(info.get(), rows, 1);
    }
    jpeg_finish_compress(info.get());
    // libjpeg allocates the buffer with malloc and leaves it to the caller; buffer and size are
    // final only after jpeg_finish_compress. The owner also frees it when the write below throws.
    std::unique_ptr<unsigned char, decltype(&std::free)> encoded(buffer, &std::free);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(buffer), static_cast<qint64>(size)) != static_cast<qint64>(size))
        throw std::runtime_error("cannot write " + path.toStdString());
}
