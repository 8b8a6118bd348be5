// The program's job renderers, as the printer writer uses them: made and fed
// on a thread of their own, in pieces as a job arrives, writing a PDF or PWG
// raster to a descriptor.
#include "render/PwgReadBack.h"
#include "render/RenderTools.h"

#include "JobRendering.h"
#include "rtl/Exceptions.h"
#include "util/TempDir.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Kept apart from the letter that follows it: in a single literal, \x1bE would be read as one
// hexadecimal escape, since E is a hex digit too, and the same goes for F.
const std::string Esc = "\x1b";

DocumentFormat Pdf()
{
    return {DocumentKind::Pdf};
}

DocumentFormat Pwg(int dotsPerInch, const std::string& type)
{
    return {DocumentKind::PwgRaster, dotsPerInch, type};
}

// Runs `work` on a thread that is not the GUI thread; what it throws comes back.
void OnWriterThread(const std::function<void()>& work)
{
    // An exception that leaves a thread's own function ends the whole process, so it is caught
    // there, held here and thrown again on the calling thread, where gtest or the test's own catch
    // can see it.
    std::exception_ptr thrown;
    std::thread writer([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    // The join also orders the two threads: after it, `thrown` and whatever `work` changed by
    // reference can be read without a lock.
    writer.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

struct Rendered {
    std::uint64_t skipped = 0;
    std::string skippedNames;
};

// Renders `job` into `file` on a thread of its own, fed `piece` bytes at a
// time. The document is whole once Finish returns: nothing is written after.
Rendered RenderToFile(const std::filesystem::path& file, const DocumentFormat& format, const std::string& job,
                      std::size_t piece)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a function
    // with a result cannot do.
    EXPECT_GE(fd, 0);
    Rendered result;
    std::string atFinish;
    OnWriterThread([&] {
        auto renderer = MakeJobRenderer(fd, format, "job 12");
        // `piece` must be above 0 or the loop never ends. The last piece may be shorter, as substr
        // stops at the end of the job: 65536 bytes in pieces of 4093 make 16 full ones and one of
        // 48.
        for (std::size_t at = 0; at < job.size(); at += piece)
            renderer->Feed(std::string_view(job).substr(at, piece));
        renderer->Finish();
        // Read while the renderer still exists. It is destroyed when this lambda ends, so bytes
        // written by its destructor would make the file longer than this copy and fail the
        // comparison below.
        atFinish = ReadFileBytes(file);
        result.skipped = renderer->SkippedCount();
        result.skippedNames = renderer->SkippedNames();
    });
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(file).size(), atFinish.size()) << "written after Finish";
    return result;
}

TEST(JobRendering, APdfInPiecesOffTheGuiThreadHoldsTheJobsText)
{
    TempDir folder;
    // In pieces of 3 bytes, commands and words are cut at arbitrary places, so the renderer has to
    // keep its state between calls. The form feed makes the second page, and ESC ~ is the one
    // command expected among the skipped.
    const std::string job =
        "INVOICE 4711\r\n" + Esc + "E" + "TOTAL    12.50" + Esc + "F\r\n" + Esc + "~" + "\f" + "SECOND PAGE\r\n";
    Rendered result = RenderToFile(folder / "job.pdf", Pdf(), job, 3);
    EXPECT_EQ(QpdfProblems(folder / "job.pdf"), "");
    EXPECT_EQ(PageCountOf(folder / "job.pdf"), 2);
    const std::string text = TextOf(folder / "job.pdf", 7.2);
    EXPECT_NE(text.find("INVOICE 4711"), std::string::npos) << text;
    EXPECT_NE(text.find("TOTAL    12.50"), std::string::npos) << text;
    EXPECT_NE(text.find("SECOND PAGE"), std::string::npos) << text;
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.skippedNames, "ESC ~");
}

TEST(JobRendering, RandomBytesGiveAWellFormedPdf)
{
    TempDir folder;
    Rendered result = RenderToFile(folder / "job.pdf", Pdf(), RandomBytes(64 * 1024, 36), 4093);
    EXPECT_EQ(QpdfProblems(folder / "job.pdf"), "");
    EXPECT_GE(PageCountOf(folder / "job.pdf"), 1);
}

TEST(JobRendering, PwgRasterAtTheFormatsResolutionAndType)
{
    TempDir folder;
    // In pieces of 2 bytes the form feed comes together with the T of TWO, so a single Feed both
    // ends page one and starts page two.
    Rendered result = RenderToFile(folder / "job.pwg", Pwg(200, "black_1"), "RASTER\r\n\fTWO\r\n", 2);
    std::vector<RasterPage> pages = ReadPwgRaster(folder / "job.pwg");
    ASSERT_EQ(pages.size(), 2u);
    for (const RasterPage& page : pages) {
        EXPECT_EQ(page.header.HWResolution[0], 200u);
        // 8.5 in at 200 dots per inch.
        EXPECT_EQ(page.header.cupsWidth, 1700u);
        EXPECT_EQ(page.header.cupsColorSpace, unsigned(CUPS_CSPACE_K));
        EXPECT_EQ(page.header.cupsBitsPerPixel, 1u);
        // One limit serves both pages: the area is the first text line, 1/6 in high, and only 0.7
        // in wide so that the short word TWO still fills enough of it.
        EXPECT_GT(InkShare(page, {0, 0, 0.7, 1.0 / 6}), 0.05);
        EXPECT_EQ(InkShare(page, {0, 0.25, 8.5, 10.75}), 0);
    }
    EXPECT_EQ(result.skipped, 0u);
    EXPECT_EQ(result.skippedNames, "");
}

TEST(JobRendering, FormatsNotRenderedAreRefused)
{
    // Two are refused for their kind, the third for its PWG type and the last for a resolution of
    // 0, although its type is one that is rendered elsewhere in these tests.
    const DocumentFormat refused[] = {
        {DocumentKind::Raw}, {DocumentKind::Jpeg}, Pwg(300, "adobe-rgb_16"), Pwg(0, "sgray_8")};
    TempDir folder;
    int fd = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (const DocumentFormat& format : refused) {
        try {
            MakeJobRenderer(fd, format, "job");
            ADD_FAILURE() << format.MimeType() << " " << format.pwgType << " was taken";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode, ENOTSUP);
            // rfind from position 0 can match only at the very start, so this tests the prefix and
            // leaves the rest of the message open.
            EXPECT_EQ(error.Message().rfind("Print jobs cannot be rendered as ", 0), 0u) << error.Message();
        }
    }
    ::close(fd);
    // All four attempts shared this descriptor, so an empty file shows that each refusal came
    // before the first byte was written.
    EXPECT_EQ(std::filesystem::file_size(folder / "out"), 0u);
}

// Where the document goes when its descriptor cannot take it.
struct BadOutput {
    const char* name;
    int expectedErrno;
    std::function<int()> open; // the descriptor to write to, closed by the test
};

struct WriteFailure {
    BadOutput output;
    DocumentFormat format;
    const char* expectedMessage;
};

// Linux lets this device be opened like a file and fails each write with ENOSPC, so the error is
// met while rendering and not at the open.
int FullDevice()
{
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

// A pipe whose reading end is closed.
int PipeWithoutReader()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    ::close(ends[0]);
    return ends[1];
}

class WriteFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailures, ThrowTheErrno)
{
    const WriteFailure& param = GetParam();
    // A write to a pipe without reader raises SIGPIPE, which the program ignores.
    struct sigaction ignore {
    }, old{};
    // The setting holds for the whole process, the writer thread included. With the default action
    // the signal would end the test program before write could return EPIPE. The previous action
    // is put back at the end.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    int fd = param.output.open();
    ASSERT_GE(fd, 0);
    try {
        OnWriterThread([&] {
            // Any of these calls may be the one that throws, depending on how much is buffered
            // before a write; the test only asks that the error has surfaced by the end of Finish.
            auto renderer = MakeJobRenderer(fd, param.format, "job");
            renderer->Feed("A FULL PAGE\r\n\f");
            renderer->Feed("AND ANOTHER\r\n");
            renderer->Finish();
        });
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode, param.output.expectedErrno);
        EXPECT_EQ(error.Message(), param.expectedMessage);
    }
    ::close(fd);
    ::sigaction(SIGPIPE, &old, nullptr);
}

std::string FailureName(const ::testing::TestParamInfo<WriteFailure>& info)
{
    // gtest wants names that are unique and made of letters and digits, so output and format are
    // simply joined, as in FullDevicePdf.
    return std::string(info.param.output.name) + (info.param.format.kind == DocumentKind::Pdf ? "Pdf" : "Pwg");
}

// These hold the function that opens the output, not a descriptor, so each test opens and closes
// one of its own.
const BadOutput Full{"FullDevice", ENOSPC, FullDevice};
const BadOutput Closed{"PipeWithoutReader", EPIPE, PipeWithoutReader};

// ENOSPC has a wording of its own in the message, while EPIPE is given by its number, 32 on Linux.
INSTANTIATE_TEST_SUITE_P(
    JobRendering, WriteFailures,
    ::testing::Values(WriteFailure{Full, Pdf(), "Cannot write the job's PDF: Disk full"},
                      WriteFailure{Full, Pwg(150, "sgray_8"), "Cannot write the job's PWG raster: Disk full"},
                      WriteFailure{Closed, Pdf(), "Cannot write the job's PDF: I/O error 32"},
                      WriteFailure{Closed, Pwg(150, "black_1"), "Cannot write the job's PWG raster: I/O error 32"}),
    FailureName);

} // namespace
