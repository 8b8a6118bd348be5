/*
 * Checks DecodeJpeg on pictures encoded in memory with libjpeg, so the expected pixels are known
 * and no picture files are needed. One table of coloured blocks serves both to fill the source
 * pixels and to judge the decoded ones. The broken inputs are made from a good picture by finding
 * a marker in its bytes and cutting or patching there. Each of them must end in an EJpegError with
 * its own message, and a good picture must still decode afterwards.
 */
#include "vcl/JpegDecoder.h"

#include "rtl/Exceptions.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Encodes `pixels` (rows of `components` bytes a pixel, RGB or gray) with
// libjpeg's default baseline settings.
Bytes EncodeJpeg(int width, int height, int components, const Bytes& pixels)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be set before jpeg_create_compress, which already reports through
    // it. The standard one ends the process on an error, so a failed encoding would stop the whole
    // test run.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and replaces it as the data grows. The pointer
    // and size are final only after jpeg_finish_compress, and the buffer is then the caller's to
    // free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also choose a quality, so
    // the call that sets 95 has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines moves next_scanline on, which is what ends this loop. In a 48 pixel
    // wide RGB picture, row 2 starts at byte 2 * 48 * 3 = 288.
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<unsigned char*>(pixels.data()) +
                    static_cast<std::size_t>(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

QImage Decode(const Bytes& jpeg)
{
    return DecodeJpeg(jpeg.data(), jpeg.size());
}

// 16x16 blocks: a whole chroma block each, so colours do not bleed into the block centres.
constexpr int block = 16;

struct ColourBlock {
    int column;
    int row;
    QColor colour;
};

// Columns and rows count blocks, not pixels. The six entries fill the 3x2 grid, so no part of the
// picture is left at its initial zero.
const std::vector<ColourBlock> colourBlocks = {
    {0, 0, QColor(255, 0, 0)},     {1, 0, QColor(0, 255, 0)}, {2, 0, QColor(0, 0, 255)},
    {0, 1, QColor(255, 255, 255)}, {1, 1, QColor(0, 0, 0)},   {2, 1, QColor(240, 200, 40)},
};

Bytes ColourPicture()
{
    const int width = 3 * block;
    const int height = 2 * block;
    Bytes pixels(static_cast<std::size_t>(width) * height * 3);
    for (const ColourBlock& b : colourBlocks)
        for (int y = b.row * block; y < (b.row + 1) * block; ++y)
            for (int x = b.column * block; x < (b.column + 1) * block; ++x) {
                // For x = 20, y = 3 in the 48 pixel wide picture, the index is (3 * 48 + 20) * 3 =
                // 492, in the green block.
                unsigned char* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
                pixel[0] = static_cast<unsigned char>(b.colour.red());
                pixel[1] = static_cast<unsigned char>(b.colour.green());
                pixel[2] = static_cast<unsigned char>(b.colour.blue());
            }
    return EncodeJpeg(width, height, 3, pixels);
}

// JPEG is lossy: a block centre is within a few steps of what was encoded.
void ExpectNear(QRgb actual, const QColor& expected)
{
    // The tolerance suits flat areas encoded at quality 95. Near the border between two colours
    // the error can be much larger.
    constexpr int tolerance = 8;
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance);
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance);
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance);
}

TEST(JpegDecoderTest, DecodesAColourPicture)
{
    const QImage image = Decode(ColourPicture());

    ASSERT_EQ(image.size(), QSize(3 * block, 2 * block));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    for (const ColourBlock& b : colourBlocks) {
        SCOPED_TRACE(testing::Message() << "block " << b.column << "," << b.row);
        // The centre of block 2,1 is pixel (2 * 16 + 8, 1 * 16 + 8) = (40, 24).
        ExpectNear(image.pixel(b.column * block + block / 2, b.row * block + block / 2), b.colour);
    }
}

TEST(JpegDecoderTest, DecodesAGrayscalePictureAsEqualRgb)
{
    const int width = 32;
    const int height = 8;
    Bytes pixels(static_cast<std::size_t>(width) * height);
    // The step from 40 to 200 is at x = 16, on a border of JPEG's 8x8 blocks, so each block is
    // flat. The samples at x = 4 and x = 28 lie well inside theirs.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = x < width / 2 ? 40 : 200;

    const QImage image = Decode(EncodeJpeg(width, height, 1, pixels));

    ASSERT_EQ(image.size(), QSize(width, height));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    ExpectNear(image.pixel(4, 4), QColor(40, 40, 40));
    ExpectNear(image.pixel(28, 4), QColor(200, 200, 200));
}

Bytes FirstBytes(const Bytes& jpeg, std::size_t count)
{
    // count must not exceed the size of the picture, or the range would run past its end.
    return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(count));
}

// Where the entropy-coded data of the first scan begins.
std::size_t ScanDataStart(const Bytes& jpeg)
{
    // The marker is followed by a two-byte length, high byte first, that counts itself but not the
    // marker. With length bytes 00 0C the data starts at i + 2 + 12. The loop stops early enough
    // for all four bytes to be read.
    for (std::size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return i + 2 + (static_cast<std::size_t>(jpeg[i + 2]) << 8) + jpeg[i + 3];
    ADD_FAILURE() << "no start of scan";
    return jpeg.size();
}

std::size_t MiddleOfScanData(const Bytes& jpeg)
{
    const std::size_t start = ScanDataStart(jpeg);
    // The last two bytes are the end marker and not picture data. With data from 600 in a file of
    // 1002 bytes, the middle is 600 + (1000 - 600) / 2 = 800.
    return start + (jpeg.size() - 2 - start) / 2;
}

// The scan's data cut in half and the file closed with its end marker.
Bytes ScanCutShort(const Bytes& jpeg)
{
    Bytes cut = FirstBytes(jpeg, MiddleOfScanData(jpeg));
    // With the end marker in place the decoder meets it too early instead of running out of bytes,
    // which gives a different message from a file that is simply cut off.
    cut.push_back(0xFF);
    cut.push_back(0xD9);
    return cut;
}

// The frame header says the picture is 0 pixels wide.
Bytes ZeroWidth(Bytes jpeg)
{
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the marker come two bytes of length, one of precision and two of height, so
            // the width is at i + 7 and i + 8. The picture was passed by value, and the caller's
            // copy stays good.
            jpeg[i + 7] = 0;
            jpeg[i + 8] = 0;
            return jpeg;
        }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

TEST(JpegDecoderTest, BrokenPicturesAreJpegErrors)
{
    const Bytes good = ColourPicture();
    const std::string garbageText = "this is not a picture at all";
    struct Case {
        const char* name;
        Bytes data;
        std::string expectedMessage;
    };
    // To libjpeg, a premature end of the file or of a data segment is only a warning, after which
    // it fills up the missing part. These cases therefore also show that the decoder treats such
    // warnings as errors.
    const std::vector<Case> cases = {
        {"empty", {}, "Cannot decode picture: Empty input file"},
        {"garbage", Bytes(garbageText.begin(), garbageText.end()),
         "Cannot decode picture: Not a JPEG file: starts with 0x74 0x68"},
        {"start marker only", FirstBytes(good, 2),
         "Cannot decode picture: Premature end of JPEG file"},
        {"cut in the headers", FirstBytes(good, ScanDataStart(good) / 2),
         "Cannot decode picture: Premature end of JPEG file"},
        {"cut in the picture data", FirstBytes(good, MiddleOfScanData(good)),
         "Cannot decode picture: Premature end of JPEG file"},
        {"end marker missing", FirstBytes(good, good.size() - 2),
         "Cannot decode picture: Premature end of JPEG file"},
        {"picture data cut short", ScanCutShort(good),
         "Cannot decode picture: Corrupt JPEG data: premature end of data segment"},
        {"zero width", ZeroWidth(good),
         "Cannot decode picture: Empty JPEG image (DNL not supported)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Any other type of exception would pass the handler below and fail the test.
            Decode(c.data);
            ADD_FAILURE() << "decoded without an error";
        } catch (const EJpegError& e) {
            EXPECT_EQ(e.Message(), c.expectedMessage);
        }
    }
    EXPECT_FALSE(Decode(good).isNull()) << "the decoder works on after failures";
}

TEST(JpegDecoderTest, NoDataAtAllIsAJpegError)
{
    // An empty vector's data() need not be null, so the null pointer has a test of its own.
    EXPECT_THROW(DecodeJpeg(nullptr, 0), EJpegError);
}

} // namespace
