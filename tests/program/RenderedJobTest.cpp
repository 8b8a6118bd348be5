// A job printed as a document (PRINTFORMAT=pdf) through the channel, with the
// program's renderer: a job left by a crash goes on where it stood. Its
// finished document is sent as it is, from where its record says the device
// stopped; a document cut short by the crash is made again, whole.
#include "JobRendering.h"
#include "LastJobView.h"
#include "util/ChannelFixture.h"
#include "util/OutsidePrograms.h"
#include "util/ReadFd.h"

#include "printer/spool/JobRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const std::string JobText = "Batch 17 released\r\nOperator: K. Ruiz\r\n";

class RenderedJob : public ChannelFixture {
protected:
    RenderedJob()
    {
        OnUi([this] { channel.SetPrintFormat(PrintFormat::Pdf, MakeJobRenderer); });
    }

    // A job an earlier run left in the job folder, unprinted.
    fs::path LeftJob()
    {
        fs::create_directories(dir / "jobs", error_);
        ::chmod((dir / "jobs").c_str(), 0700);
        return dir.writeFile("jobs/000000001-COM1-20261217-120000.job", JobText);
    }

    // What the FIFO printer gets from a channel opened on the job folder, up
    // to the job's end.
    std::string Printed(int reader, std::size_t size)
    {
        UseFolder(dir / "jobs");
        Open(PathOf("printer"));
        return ReadUpTo(reader, size, std::chrono::seconds(20));
    }

    std::error_code error_;
};

TEST_F(RenderedJob, FinishedDocumentOfACrashedJobGoesOnWhereTheDeviceStopped)
{
    const fs::path job = LeftJob();
    const std::string pdf = JobFolder::PdfOf(job.string());
    RenderJobFileToPdf(job.string(), pdf);
    const std::string document = ReadFileBytes(pdf);
    JobRecord record;
    record.taken = document.size() / 3;
    WriteJobRecord(pdf, record);

    const int reader = MakeFifoReader("printer");
    const std::string printed = Printed(reader, document.size() - record.taken);
    EXPECT_EQ(printed, document.substr(record.taken));
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(job) && !fs::exists(pdf); }, std::chrono::seconds(20)))
        << "the printed job and its document stay";
    ::close(reader);
}

TEST_F(RenderedJob, DocumentCutShortByACrashIsMadeAgainWhole)
{
    const fs::path job = LeftJob();
    dir.writeFile("jobs/" + job.filename().string() + ".pdf.part", "%PDF-1.4\n% cut short");
    const int reader = MakeFifoReader("printer");
    UseFolder(dir / "jobs");
    Open(PathOf("printer"));
    std::string printed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            printed += ReadAvailable(reader);
            return printed.find("%%EOF") != std::string::npos;
        },
        std::chrono::seconds(20)));
    const fs::path file = dir.writeFile("printed.pdf", printed);
    EXPECT_EQ(QpdfProblems(file), "");
    EXPECT_THAT(TextOf(file), HasSubstr("Batch 17 released"));
    ::close(reader);
}

} // namespace

namespace {

// A window that goes away stops the rendering of the job it asked to see:
// the thread is asked to stop, and no PDF is left under the job's name.
TEST(LastJobRendering, StopsWhenAskedAndLeavesNoPdf)
{
    TempDir dir;
    const fs::path job = dir.writeFile("000000001-COM1-20261217-120000.last", JobText);
    const std::string pdf = JobFolder::PdfOf(job.string());
    const std::atomic<bool> stop{true};
    try {
        RenderJobFileToPdf(job.string(), pdf, &stop);
        ADD_FAILURE() << "rendered all the same";
    } catch (const EInOutError& failure) {
        EXPECT_EQ(failure.ErrorCode, ECANCELED);
    }
    EXPECT_FALSE(fs::exists(pdf));
    RenderJobFileToPdf(job.string(), pdf);
    EXPECT_THAT(TextOf(pdf), HasSubstr("Batch 17 released"));
}

} // namespace
