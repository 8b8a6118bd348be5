// The printer channel keeping its jobs in a job folder, on real files,
// FIFOs, sockets and a small tmpfs: every byte is on disk before the printer
// gets it, a job's file goes once the job is printed, jobs left by an
// earlier run print first, memory stays flat while a printer takes nothing,
// and a disk in trouble loses nothing.
#include "ShortTimings.h"
#include "platform/serial/ThreadUi.h"
#include "printer/JobFolder.h"
#include "printer/PrinterOutput.h"
#include "rtl/ErrorMessages.h"
#include "util/JobListener.h"
#include "util/ReadFd.h"
#include "util/SmallDisk.h"
#include "util/StuckPeer.h"
#include "util/TempDir.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
constexpr std::size_t MemoryRule = 1024 * 1024; // what the window lets wait in memory

std::vector<fs::path> JobFilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".job")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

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

class Spool : public ::testing::Test {
protected:
    explicit Spool(const PrinterTimings& timings = {}) : channel(timings)
    {
        ui.Run([this] {
            channel.SetReports(ui, [this](const PrinterReport& report) {
                std::lock_guard lock(mutex_);
                reports_.push_back(report);
            });
        });
    }
    ~Spool() override
    {
        ui.Run([this] { channel.Abandon(); });
    }

    void UseFolder(const fs::path& folder)
    {
        jobs = JobFolder::Open(folder.string(), "COM1", 0);
        ui.Run([this] { channel.SetJobFolder(jobs, GiB); });
    }
    void Open(const std::string& name)
    {
        ui.Run([&] { channel.Open(name, "COM1"); });
    }
    void Write(const std::string& bytes)
    {
        ui.Run([&] { channel.Write(bytes); });
    }
    // Writes as the window does: only while the channel lets the port be read.
    void WriteHeldBack(const std::string& bytes)
    {
        ASSERT_TRUE(WaitUntil(
            [&] { return ui.Run([&] { return channel.UnwrittenInMemory() <= MemoryRule && !channel.SpoolFull(); }); },
            60s));
        Write(bytes);
    }
    void EndJob()
    {
        ui.Run([&] { channel.EndJob(); });
    }
    bool CloseAndWait()
    {
        ui.Run([&] { channel.Close(); });
        return WaitUntil([&] { return ui.Run([&] { return !channel.Closing(); }); }, 30s);
    }
    std::vector<PrinterReport> Reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::size_t ReportsOf(PrinterReport::Kind kind) const
    {
        const auto reports = Reports();
        return std::count_if(reports.begin(), reports.end(), [&](const auto& r) { return r.kind == kind; });
    }

    TempDir dir;
    ThreadUi ui;
    std::shared_ptr<JobFolder> jobs;
    PrinterOutput channel;

private:
    mutable std::mutex mutex_;
    std::vector<PrinterReport> reports_;
};

TEST_F(Spool, JobIsInItsPrivateFileBeforeThePrinterHasItAndTheFileGoesOnceTheJobIsPrinted)
{
    const fs::path folder = dir / "jobs";
    UseFolder(folder);
    ASSERT_EQ(::mkfifo((dir / "printer").c_str(), 0600), 0);
    const int reader = ::open((dir / "printer").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Open((dir / "printer").string());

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
    EXPECT_EQ(jobs->LeftoverCount(), 3u);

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
    const PrinterReport failed = Reports().back();
    EXPECT_EQ(failed.dropped, 14u);
    EXPECT_NE(failed.message.find(": 14 bytes of the job were not printed"), std::string::npos) << failed.message;
    EXPECT_EQ(JobFilesIn(folder), std::vector<fs::path>{folder / "000000001-COM1-20260101-090000.job"});
    EXPECT_EQ(ui.Run([&] { return jobs->LeftoverCount(); }), 1u);

    JobListener printer;
    Open("socket://" + printer.Address());
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 1; }, 20s));
    EXPECT_EQ(printer.Jobs(), std::vector<std::string>{"left"});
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
    if (!AddressSanitizerBuild)
        EXPECT_LT(peak - before, 16u * 1024 * 1024) << "memory grew with the stream";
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
    for (const PrinterReport& report : Reports())
        if (report.kind == PrinterReport::JobFolderFailed) {
            EXPECT_EQ(report.message, JobFolderFailedMessage(folder.string()));
            EXPECT_EQ(report.errorCode, ENOSPC);
        }
    EXPECT_TRUE(JobFilesIn(folder).empty()) << "the printed jobs' files went";
}

} // namespace
