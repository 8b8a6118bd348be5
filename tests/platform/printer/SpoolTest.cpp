// The printer channel keeping its jobs in a job folder, on real files,
// FIFOs, sockets and a small tmpfs: every byte is on disk before the printer
// gets it, a job's file goes once the job is printed, jobs left by an
// earlier run print first, memory stays flat while a printer takes nothing,
// and a disk in trouble loses nothing.
#include "ShortTimings.h"
#include "printer/channel/PrinterOutput.h"
#include "printer/spool/JobFolder.h"
#include "printer/spool/JobRecord.h"
#include "rtl/ErrorMessages.h"
#include "util/ChannelFixture.h"
#include "util/JobListener.h"
#include "util/ReadFd.h"
#include "util/SmallDisk.h"
#include "util/StuckPeer.h"
#include "util/TempDir.h"
#include "util/TestBytes.h"
#include "util/ThreadUi.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// The resident memory of this process, in bytes.
std::size_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// A byte of a long stream that can be checked without keeping the stream.
char StreamByte(std::uint64_t at)
{
    return static_cast<char>((at * 2654435761u) >> 13);
}

class Spool : public ChannelFixture {
protected:
    using ChannelFixture::ChannelFixture;
    // Writes as the window does: only while the channel lets the port be read.
    void WriteHeldBack(const std::string& bytes)
    {
        ASSERT_TRUE(WaitUntil([&] { return ui.Run([&] { return !channel.Backlogged(); }); }, 60s));
        Write(bytes);
    }
    // Keeps the jobs in `folder` and opens a FIFO as the printer; `reader`
    // gets its reading end (non-blocking).
    void OpenFifoPrinter(const fs::path& folder, int& reader)
    {
        UseFolder(folder);
        ASSERT_EQ(::mkfifo((dir / "printer").c_str(), 0600), 0);
        reader = ::open((dir / "printer").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        Open((dir / "printer").string());
    }
};

TEST_F(Spool, JobIsInItsPrivateFileBeforeThePrinterHasItAndTheFileGoesOnceTheJobIsPrinted)
{
    const fs::path folder = dir / "jobs";
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(OpenFifoPrinter(folder, reader));

    const std::string job = AllByteValues(4);
    Write(job);
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JobFilesIn(folder);
        return files.size() == 1 && ReadFileBytes(files[0]) == job;
    }));
    struct stat info {};
    ASSERT_EQ(::stat(JobFilesIn(folder)[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadUpTo(reader, job.size(), 5s), job);
    EXPECT_EQ(JobFilesIn(folder).size(), 1u) << "the job has not ended yet";

    EndJob();
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }));
    Write("next");
    EXPECT_EQ(ReadUpTo(reader, 4, 5s), "next");
    ASSERT_TRUE(CloseAndWait());
    EXPECT_TRUE(JobFilesIn(folder).empty());
    ::close(reader);
}

TEST_F(Spool, JobsAnEarlierRunLeftArePrintedFirstEachAsAJobOfItsOwnThenNewData)
{
    const fs::path folder = dir / "jobs";
    fs::create_directories(folder);
    WriteFileBytes(folder / "000000004-COM1-20260101-090000.job", "second left\f");
    WriteFileBytes(folder / "000000003-COM1-20260101-100000.job", "first left\f");
    WriteFileBytes(folder / "000000005-COM1-20260101-100001.job", ""); // made just before a crash
    UseFolder(folder);
    EXPECT_EQ(jobs->LeftoverCount(), 2u) << "the empty one has nothing to print";

    JobListener printer;
    Open("socket://" + printer.Address());
    Write("new data");
    EndJob();
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() >= 3; }, 20s));
    EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{"first left\f", "second left\f", "new data"}));
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }));
    ASSERT_TRUE(CloseAndWait());
    EXPECT_EQ(ReportsOf(PrinterReport::Failing), 0u);
}

// With short limits, for tests that wait out a connect that is never answered.
class SpoolShortLimits : public Spool {
protected:
    SpoolShortLimits() : Spool(ShortTimings()) {}
};

// A printer that cannot be opened: the leftover job waits for the next open;
// the bytes that came meanwhile are given up, counted in the report, and their
// job file goes with them.
TEST_F(SpoolShortLimits, LeftoverJobsWaitForTheNextOpenAndNewBytesAreCountedWhenThePrinterCannotBeOpened)
{
    const fs::path folder = dir / "jobs";
    fs::create_directories(folder);
    WriteFileBytes(folder / "000000001-COM1-20260101-090000.job", "left");
    UseFolder(folder);
    {
        StuckPeer blackhole(StuckPeer::NeverAccepts);
        Open("socket://" + blackhole.Address());
        Write("came meanwhile");
        EndJob();
        ASSERT_TRUE(WaitUntil([&] { return ReportsOf(PrinterReport::OpenFailed) == 1; }, 30s));
    }
    const PrinterReport failed = Records().back();
    EXPECT_EQ(failed.dropped, 14u);
    EXPECT_NE(failed.message.find(": 14 bytes of the job were not printed"), std::string::npos) << failed.message;
    EXPECT_EQ(JobFilesIn(folder), std::vector<fs::path>{folder / "000000001-COM1-20260101-090000.job"});
    EXPECT_EQ(ui.Run([&] { return jobs->LeftoverCount(); }), 1u);

    JobListener printer;
    Open("socket://" + printer.Address());
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 1; }, 20s));
    EXPECT_EQ(printer.Jobs(), std::vector<std::string>{"left"});
}

// Print mode asked for at start: a printer that is away when the channel
// opens is tried again until it comes; the jobs wait in the folder meanwhile,
// and its failure is reported once.
TEST_F(SpoolShortLimits, PrinterAwayAtOpenIsWaitedForAndGetsEveryJobInOrderOnce)
{
    const fs::path folder = dir / "jobs";
    UseFolder(folder);
    JobListener printer;
    printer.GoDown();
    Open("socket://" + printer.Address(), PrinterOpening::KeepTrying);
    Write("first job\f");
    EndJob();
    Write("second job\f");
    EndJob();
    ASSERT_TRUE(WaitUntil([&] { return JobFilesIn(folder).size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return ReportsOf(PrinterReport::Failing) == 1; }));
    std::this_thread::sleep_for(1s); // tried again meanwhile, quietly

    printer.ComeBack();
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 2; }, 20s));
    EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{"first job\f", "second job\f"}));
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }));
    ASSERT_TRUE(CloseAndWait());
    EXPECT_EQ(ReportsOf(PrinterReport::Failing), 1u);
    EXPECT_EQ(ReportsOf(PrinterReport::Taking), 1u);
    EXPECT_EQ(ReportsOf(PrinterReport::OpenFailed), 0u);
    EXPECT_EQ(printer.Jobs().size(), 2u);
}

// The same for a printer file whose folder is not there yet: opening it
// fails at once, and is tried again on the writer thread.
TEST_F(SpoolShortLimits, PrinterFileThatCannotBeMadeYetIsWaitedFor)
{
    UseFolder(dir / "jobs");
    const fs::path printer = dir / "later" / "printer.out";
    Open(printer.string(), PrinterOpening::KeepTrying);
    Write("kept until the file can be made");
    ASSERT_TRUE(WaitUntil([&] { return ReportsOf(PrinterReport::Failing) == 1; }));
    EXPECT_EQ(Records().front().errorCode, ENOENT);
    fs::create_directory(dir / "later");
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(printer) == "kept until the file can be made"; }));
}

// Jobs whose ends come while a printer file cannot be made yet: each is a
// job (a file) of its own, the window learns that none has ended well yet,
// and once the file has them, one JobEnded report tells of the last end
// asked for (the earlier one is past for the window).
TEST_F(SpoolShortLimits, JobsEndedBeforeAPrinterFileHasThemAreReportedEndedOnceItHasThem)
{
    const fs::path folder = dir / "jobs";
    UseFolder(folder);
    const fs::path printer = dir / "later" / "printer.out";
    Open(printer.string(), PrinterOpening::KeepTrying);
    Write("first job\f");
    EXPECT_FALSE(EndJob());
    Write("second job\f");
    EXPECT_FALSE(EndJob());
    ASSERT_TRUE(WaitUntil([&] { return JobFilesIn(folder).size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return ReportsOf(PrinterReport::Failing) == 1; }));
    EXPECT_EQ(ReportsOf(PrinterReport::JobEnded), 0u);
    EXPECT_FALSE(EndJob()); // asked again: still not printed

    fs::create_directory(dir / "later");
    ASSERT_TRUE(WaitUntil([&] { return ReportsOf(PrinterReport::JobEnded) == 1; }));
    EXPECT_EQ(ReadFileBytes(printer), "first job\fsecond job\f");
    const std::vector<PrinterReport> reports = Records();
    const auto ended = std::find_if(reports.begin(), reports.end(),
                                    [](const PrinterReport& r) { return r.kind == PrinterReport::JobEnded; });
    EXPECT_EQ(ended->jobEnd, 21u); // both jobs' bytes
    EXPECT_TRUE(EndJob());
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }));
    ASSERT_TRUE(CloseAndWait());
    EXPECT_EQ(ReportsOf(PrinterReport::JobEnded), 1u);
}

// Leaving print mode while the printer is away, never opened or gone since,
// leaves the jobs it did not have in their files, a job left by an earlier
// run too: the report says how many bytes wait, and the next channel prints
// them, whole.
TEST_F(SpoolShortLimits, JobsThePrinterDidNotHaveStayOnDiskAtCloseAndPrintNextTime)
{
    for (const bool openedFirst : {false, true}) {
        SCOPED_TRACE(openedFirst ? "gone after it opened" : "never opened");
        const fs::path folder = dir / (openedFirst ? "gone" : "never");
        fs::create_directories(folder);
        WriteFileBytes(folder / "000000001-COM1-20260101-090000.job", "left\f");
        UseFolder(folder);
        JobListener printer;
        if (openedFirst) {
            Open("socket://" + printer.Address());
            ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 1; }));
            printer.GoDown();
            Write("first ");
        } else {
            printer.GoDown();
            Open("socket://" + printer.Address(), PrinterOpening::KeepTrying);
            Write("first ");
        }
        ASSERT_TRUE(WaitUntil([&] { return ReportsOf(PrinterReport::Failing) == 1; }));
        Write("job\f");
        EndJob();
        Write("second job\f");
        ASSERT_TRUE(CloseAndWait());
        const PrinterReport closed = Records().back();
        ASSERT_EQ(closed.kind, PrinterReport::Closed);
        const std::size_t kept = std::string(openedFirst ? "" : "left\f").size() + 21;
        EXPECT_EQ(closed.kept, kept);
        EXPECT_EQ(closed.dropped, 0u);
        EXPECT_EQ(closed.message, BytesKeptMessage(Records().front().message, kept));
        EXPECT_EQ(JobFilesIn(folder).size(), openedFirst ? 2u : 3u);

        printer.ComeBack();
        const std::vector<std::string> before = printer.Jobs();
        Open("socket://" + printer.Address());
        ASSERT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }, 20s));
        std::vector<std::string> expected = before;
        if (!openedFirst)
            expected.push_back("left\f");
        expected.push_back("first job\f");
        expected.push_back("second job\f");
        EXPECT_EQ(printer.Jobs(), expected);
        ASSERT_TRUE(CloseAndWait());
        ui.Run([&] { channel.SetJobFolder(nullptr, 0); });
        jobs.reset();
        ClearReports();
    }
}

// A printer that takes the connection and then nothing (8 MiB, more than the
// socket's buffers hold): closing gives up on it, and the job, whole, stays
// on disk for the next channel.
TEST_F(SpoolShortLimits, JobForAStalledPrinterStaysOnDiskAtClose)
{
    const fs::path folder = dir / "jobs";
    UseFolder(folder);
    StuckPeer printer(StuckPeer::NeverReads);
    Open("socket://" + printer.Address());
    std::string job(8 * 1024 * 1024, '\0');
    for (std::size_t at = 0; at < job.size(); ++at)
        job[at] = StreamByte(at);
    Write(job);
    EndJob();
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JobFilesIn(folder);
        return files.size() == 1 && fs::file_size(files[0]) == job.size();
    }));
    ASSERT_TRUE(CloseAndWait());
    const PrinterReport closed = Records().back();
    ASSERT_EQ(closed.kind, PrinterReport::Closed);
    EXPECT_EQ(closed.kept, job.size());
    EXPECT_EQ(closed.dropped, 0u);
    const auto files = JobFilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(ReadFileBytes(files[0]) == job);
}

// How far a device took a job is kept beside it: after a crash a job the
// device had whole does not print again, and one cut short goes on where the
// device stopped. Files made just before a crash, with nothing in them, are
// not counted among the jobs left.
TEST_F(Spool, JobsAnEarlierRunLeftOnADeviceGoOnWhereTheDeviceStopped)
{
    const fs::path folder = dir / "jobs";
    fs::create_directories(folder);
    const fs::path whole = folder / "000000001-COM1-20260101-090000.job";
    const fs::path cut = folder / "000000002-COM1-20260101-090001.job";
    WriteFileBytes(whole, "printed before the crash\f");
    JobRecord taken;
    taken.taken = 25;
    WriteJobRecord(whole.string(), taken);
    WriteFileBytes(cut, "cut short here: the rest\f");
    taken.taken = 16;
    WriteJobRecord(cut.string(), taken);
    WriteFileBytes(folder / "000000003-COM1-20260101-090002.job", "");
    UseFolder(folder);
    EXPECT_EQ(jobs->LeftoverCount(), 1u);

    ASSERT_EQ(::mkfifo((dir / "printer").c_str(), 0600), 0);
    const int reader = ::open((dir / "printer").c_str(), O_RDONLY | O_NONBLOCK);
    Open((dir / "printer").string());
    Write("new\f");
    EndJob();
    EXPECT_EQ(ReadUpTo(reader, 13, 5s), "the rest\fnew\f");
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }));
    EXPECT_FALSE(fs::exists(JobRecordPath(cut.string())));
    ::close(reader);
}

// The record follows the device write by write, so a crash in the middle of
// a job loses nothing and repeats nothing.
TEST_F(Spool, JobCutShortByACrashGoesOnWhereTheDeviceStopped)
{
    const fs::path folder = dir / "jobs";
    UseFolder(folder);
    ASSERT_EQ(::mkfifo((dir / "printer").c_str(), 0600), 0);
    const int reader = ::open((dir / "printer").c_str(), O_RDONLY | O_NONBLOCK);
    Open((dir / "printer").string());
    std::string job(256 * 1024, '\0'); // more than the FIFO holds, and no run of it like another
    for (std::size_t at = 0; at < job.size(); ++at)
        job[at] = StreamByte(at);
    Write(job);
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JobFilesIn(folder);
        return files.size() == 1 && fs::file_size(files[0]) == job.size();
    }));
    std::string printed = ReadUpTo(reader, 100 * 1024, 5s);
    ASSERT_EQ(printed.size(), 100u * 1024);
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JobFilesIn(folder);
        const auto record = files.empty() ? std::nullopt : ReadJobRecord(files[0].string());
        return record && record->taken > printed.size();
    }));
    Crash();
    printed += ReadUpTo(reader, job.size(), 1s); // what the FIFO holds from before

    UseFolder(folder);
    Open((dir / "printer").string());
    printed += ReadUpTo(reader, job.size() - printed.size(), 5s);
    EXPECT_EQ(printed.size(), job.size());
    EXPECT_TRUE(printed == job) << "the job is not printed once, byte for byte";
    ::close(reader);
}

// A printer port that takes connections (the kernel completes them) but
// reads nothing until told to.
class StalledPrinterPort {
public:
    StalledPrinterPort()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listen_, 4), 0);
        EXPECT_EQ(::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
    }
    ~StalledPrinterPort() { ::close(listen_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Reads the first connection to its end, checking each byte against
    // StreamByte; returns how many came in order before the first that did not.
    std::uint64_t ReadStream()
    {
        const int connection = ::accept(listen_, nullptr, nullptr);
        std::uint64_t inOrder = 0;
        bool ordered = true;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0)
                break;
            for (ssize_t i = 0; i < count && ordered; ++i, ++inOrder)
                ordered = buffer[i] == StreamByte(inOrder);
            if (!ordered)
                --inOrder;
        }
        ::close(connection);
        return inOrder;
    }

private:
    int listen_ = -1;
    std::uint16_t port_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizerBuild = true;
#else
constexpr bool AddressSanitizerBuild = false;
#endif

TEST_F(Spool, PrinterThatTakesNothingLeavesMemoryFlatAndGetsEveryByteInOrderOnceItReads)
{
    constexpr std::uint64_t StreamBytes = 32ull * 1024 * 1024;
    constexpr std::size_t Batch = 64 * 1024;
    const fs::path folder = dir / "jobs";
    UseFolder(folder);
    StalledPrinterPort printer;
    Open("socket://" + printer.Address());

    const std::size_t before = ResidentBytes();
    std::size_t peak = before;
    std::string batch(Batch, '\0');
    for (std::uint64_t at = 0; at < StreamBytes; at += Batch) {
        for (std::size_t i = 0; i < Batch; ++i)
            batch[i] = StreamByte(at + i);
        WriteHeldBack(batch);
        peak = std::max(peak, ResidentBytes());
    }
    EndJob();
    // AddressSanitizer keeps freed blocks in a quarantine of up to 256 MiB,
    // which the resident size counts: memory is judged in the other builds.
    if (!AddressSanitizerBuild) {
        EXPECT_LT(peak - before, 16u * 1024 * 1024) << "memory grew with the stream";
    }
    // Most of the stream waits on disk: the socket's buffers hold a few MiB.
    ASSERT_TRUE(WaitUntil([&] {
        const auto files = JobFilesIn(folder);
        return files.size() == 1 && fs::file_size(files[0]) == StreamBytes;
    }));

    EXPECT_EQ(printer.ReadStream(), StreamBytes);
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); }, 30s));
    ASSERT_TRUE(CloseAndWait());
    EXPECT_EQ(ReportsOf(PrinterReport::JobFolderFailed), 0u);
}

// The port watcher hands bytes straight to the channel, off the window's
// thread: each batch is in the job's file before the FIFO has it, the
// stream arrives whole and in order, a job's end asked for with a stale
// count of what was handed over ends nothing, and a closed channel refuses.
TEST_F(Spool, BytesHandedOverFromThePortsThreadAreInTheJobFileBeforeThePrinterHasThem)
{
    const fs::path folder = dir / "jobs";
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(OpenFifoPrinter(folder, reader));
    const PrinterOutput::Relay relay = OnUi([&] { return channel.RelayFromPort(); });
    ASSERT_TRUE(relay);

    // Called here, on the test's thread, as the port watcher calls it.
    const std::string stream = AllByteValues(64);
    std::string printed;
    char buffer[4096];
    for (std::size_t at = 0; at < stream.size(); at += 16) {
        ASSERT_TRUE(relay(std::string_view(stream).substr(at, 16)));
        const ssize_t count = ::read(reader, buffer, sizeof buffer);
        if (count <= 0)
            continue;
        printed.append(buffer, static_cast<std::size_t>(count));
        const auto files = JobFilesIn(folder);
        ASSERT_EQ(files.size(), 1u);
        ASSERT_GE(fs::file_size(files[0]), printed.size()) << "the printer had bytes the job's file did not";
    }
    printed += ReadUpTo(reader, stream.size() - printed.size(), 5s);
    EXPECT_TRUE(printed == stream) << printed.size() << " of " << stream.size() << " bytes, or not in order";

    const std::uint64_t seen = OnUi([&] { return channel.HandedOver(); });
    EXPECT_EQ(seen, stream.size());
    ASSERT_TRUE(relay("late"));
    EXPECT_FALSE(OnUi([&] { return channel.EndJobIfHandedOver(seen); }).has_value())
        << "the job ended without the bytes that came since";
    EXPECT_EQ(ReadUpTo(reader, 4, 5s), "late");
    EXPECT_TRUE(OnUi([&] { return channel.EndJobIfHandedOver(seen + 4); }).has_value());
    EXPECT_TRUE(WaitUntil([&] { return JobFilesIn(folder).empty(); })) << "the job did not end";

    Close();
    EXPECT_FALSE(relay("after the close")) << "a closing channel took bytes";
    ASSERT_TRUE(WaitUntilClosed());
    ::close(reader);
}

// The port is left unread, not memory filled, when the printer takes
// nothing: the relay refuses once the channel holds back its limit.
TEST_F(Spool, BytesHandedOverFromThePortsThreadAreRefusedOnceTheChannelIsBacklogged)
{
    StalledPrinterPort printer;
    Open("socket://" + printer.Address());
    const PrinterOutput::Relay relay = OnUi([&] { return channel.RelayFromPort(); });
    std::string batch(64 * 1024, '\0');
    std::uint64_t taken = 0;
    for (bool refused = false; !refused && taken < 64ull * 1024 * 1024;) {
        for (std::size_t i = 0; i < batch.size(); ++i)
            batch[i] = StreamByte(taken + i);
        refused = !relay(batch);
        taken += refused ? 0 : batch.size();
    }
    ASSERT_LT(taken, 64ull * 1024 * 1024) << "the relay never refused";
    EXPECT_TRUE(OnUi([&] { return channel.Backlogged(); }));
    EXPECT_LE(OnUi([&] { return channel.UnwrittenInMemory(); }), PrinterOutput::MaxUnwrittenBytes + batch.size());
    Close();
    EXPECT_EQ(printer.ReadStream(), taken) << "what the relay took is not what the printer got";
    ASSERT_TRUE(WaitUntilClosed());
}

TEST_F(Spool, FullDiskIsReportedOnceAndEveryByteStillReachesThePrinter)
{
    const SmallDisk disk(dir / "disk", 64);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path folder = dir / "disk/jobs";
    UseFolder(folder);
    Open((dir / "printer.out").string());

    std::string sent;
    for (int batch = 0; batch < 64; ++batch) {
        const std::string bytes = std::string(4096, static_cast<char>('a' + batch % 26)) + std::to_string(batch);
        WriteHeldBack(bytes);
        sent += bytes;
        if (batch % 16 == 15)
            EndJob();
    }
    ASSERT_TRUE(CloseAndWait());
    EXPECT_EQ(ReadFileBytes(dir / "printer.out"), sent);
    ASSERT_EQ(ReportsOf(PrinterReport::JobFolderFailed), 1u);
    for (const PrinterReport& report : Records())
        if (report.kind == PrinterReport::JobFolderFailed) {
            EXPECT_EQ(report.message, JobFolderFailedMessage(folder.string()));
            EXPECT_EQ(report.errorCode, ENOSPC);
        }
    EXPECT_TRUE(JobFilesIn(folder).empty()) << "the printed jobs' files went";
}

} // namespace
