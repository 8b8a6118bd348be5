// A job's file is synced once the job is whole, before the printer may end
// it: a power cut after "Print Complete" must not lose the end of a job the
// printer never got. Every fdatasync of this test program is counted by the
// file it synced and the size that file had then (the sync itself done as
// ever), since nothing else tells a synced file from one in the page cache.
#include "printer/spool/JobFolder.h"
#include "util/ChannelFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A file by its inode, at a size.
using FileAtSize = std::pair<ino_t, off_t>;

std::mutex syncsMutex;
std::set<FileAtSize> syncs;

bool SyncedAtSize(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    std::lock_guard lock(syncsMutex);
    return syncs.count({info.st_ino, info.st_size}) > 0;
}

} // namespace

// Stands in for the C library's for the whole test program: the job folder
// code calls it as ::fdatasync.
extern "C" int fdatasync(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        std::lock_guard lock(syncsMutex);
        syncs.insert({info.st_ino, info.st_size});
    }
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> PrintedJobsIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".printed")
            files.push_back(entry.path());
    return files;
}

// Two jobs in quick succession: the second ends well within the second in
// which the spool writer syncs a file only once, and a printer file takes it
// at once; only the sync at the job's end puts it on the disk.
TEST_F(ChannelFixture, EachJobsFileIsSyncedOnceTheJobIsWhole)
{
    const fs::path folder = dir / "jobs";
    OnUi([&] { channel.SetJobFolder(JobFolder::Open(folder.string(), "COM1", 1), 1u << 30); });
    Open(PathOf("out.prn"));
    std::string printed;
    for (const std::string job : {"the first job\f", "the second job\f"}) {
        Write(job);
        OnUi([&] { channel.EndJob(); });
        printed += job;
        ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(dir / "out.prn") == printed; }));
    }
    // Printed and kept (for a day): the same files, renamed.
    ASSERT_TRUE(WaitUntil([&] { return PrintedJobsIn(folder).size() == 2; }));
    for (const fs::path& job : PrintedJobsIn(folder))
        EXPECT_TRUE(SyncedAtSize(job)) << job << " was not synced whole";
}

} // namespace
