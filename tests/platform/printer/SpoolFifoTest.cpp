// A FIFO printer with a job folder: the spool writer writes a batch straight
// to the FIFO once the job file has it, when the printer writer has nothing
// left to write; what the FIFO does not take goes through the printer writer.
// Real FIFOs, shrunk to one page so that they fill after a few batches.
#include "printer/spool/JobRecord.h"
#include "util/ChannelFixture.h"
#include "util/ReadFd.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SpoolFifo : public ChannelFixture {
protected:
    // A FIFO printer whose buffer holds one page, read by `reader`.
    void OpenSmallFifo()
    {
        UseFolder(folder);
        reader = MakeFifoReader("printer");
        ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
        Open(PathOf("printer"));
    }
    ~SpoolFifo() override
    {
        if (reader >= 0)
            ::close(reader);
    }
    // Writes as the window does: only while the channel lets the port be read.
    void WriteHeldBack(const std::string& bytes)
    {
        ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return !channel.Backlogged(); }); }, 60s));
        Write(bytes);
    }
    std::string JobFileBytes() const
    {
        const auto files = JobFilesIn(folder);
        return files.size() == 1 ? ReadFileBytes(files[0]) : std::string();
    }

    const fs::path folder = dir / "jobs";
    int reader = -1;
};

// Batches of every size, some the FIFO takes at once, some in part, some
// while the printer writer is still writing earlier ones, and one larger
// than a spool round: the printer gets them once each, in order, and never
// a byte its job file does not have yet.
TEST_F(SpoolFifo, BytesTakenAtOnceAndBytesTakenLaterArriveInOrder)
{
    OpenSmallFifo();
    const std::string stream = RandomBytes(1536 * 1024, 7);
    const std::size_t pieces[] = {1, 3000, 3000, 5000, 700 * 1024, 16, 4096, 2, 9000};
    std::string printed;
    std::size_t at = 0;
    for (int round = 0; at < stream.size(); ++round) {
        const std::size_t size = std::min(pieces[round % std::size(pieces)], stream.size() - at);
        WriteHeldBack(stream.substr(at, size));
        at += size;
        if (round % 3 == 2) { // the printer reads now and then, as a slow one does
            printed += ReadAvailable(reader);
            const std::string inFile = JobFileBytes();
            ASSERT_GE(inFile.size(), printed.size()) << "the printer had bytes its job file did not";
        }
    }
    printed += ReadUpTo(reader, stream.size() - printed.size(), 5s);
    ASSERT_EQ(printed.size(), stream.size());
    EXPECT_TRUE(printed == stream) << "the bytes did not arrive once each, in order";
    EXPECT_EQ(JobFileBytes(), stream);
}

// A FIFO that nobody reads never holds the spool writer: the port is read
// on while the folder has room, every byte lands in the job file, and the
// FIFO gets them all in order once it is read again.
TEST_F(SpoolFifo, FifoNobodyReadsLeavesTheJobFileFillingAndGetsEveryByteLater)
{
    OpenSmallFifo();
    const std::string stream = RandomBytes(4 * 1024 * 1024, 11);
    constexpr std::size_t Batch = 64 * 1024;
    for (std::size_t at = 0; at < stream.size(); at += Batch)
        WriteHeldBack(stream.substr(at, Batch));
    ASSERT_TRUE(WaitUntil([&] { return JobFileBytes().size() == stream.size(); }, 30s))
        << "the job file stopped filling while the FIFO was full";

    const std::string printed = ReadUpTo(reader, stream.size(), 5s);
    ASSERT_EQ(printed.size(), stream.size());
    EXPECT_TRUE(printed == stream) << "the bytes did not arrive once each, in order";
}

// The job's record follows the bytes the FIFO took at once: after a crash
// the next run prints none of them again.
TEST_F(SpoolFifo, BytesTakenAtOnceAreInTheJobRecordAndNotPrintedAgainAfterACrash)
{
    OpenSmallFifo();
    const std::string first = "taken at once\n";
    Write(first);
    ASSERT_EQ(ReadUpTo(reader, first.size(), 5s), first);
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JobFilesIn(folder);
        const auto record = files.size() == 1 ? ReadJobRecord(files[0].string()) : std::nullopt;
        return record && record->taken == first.size();
    })) << "the record does not say the FIFO took the bytes";
    Crash();

    UseFolder(folder);
    Open(PathOf("printer"));
    Write("next\f");
    EndJob();
    EXPECT_EQ(ReadUpTo(reader, first.size() + 5, 2s), "next\f");
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }));
}

} // namespace
