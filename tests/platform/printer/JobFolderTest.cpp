// The job folder on real files: its lock, the files' names and modes, the
// jobs an earlier run left, and the printed jobs it keeps for a while.
#include "printer/JobFolder.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void AgeByDays(const std::string& path, int days)
{
    const auto then = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(then), 0},
                               {std::chrono::system_clock::to_time_t(then), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(JobFolder, IsMadePrivateAndLockedSoASecondUserIsRefusedUntilTheFirstLetsGo)
{
    TempDir dir;
    const std::string path = (dir / "state/velloran/COM1").string();
    auto first = JobFolder::Open(path, "COM1", 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    try {
        JobFolder::Open(path, "COM1", 0);
        ADD_FAILURE() << "a second program got the folder";
    } catch (const EInOutError& refused) {
        EXPECT_EQ(refused.Message(), JobFolderInUseMessage(path));
        EXPECT_EQ(refused.ErrorCode, EWOULDBLOCK);
    }
    first.reset();
    EXPECT_NE(JobFolder::Open(path, "COM1", 0), nullptr);
}

TEST(JobFolder, FolderThatCannotBeMadeSaysWhereAndWhy)
{
    TempDir dir;
    dir.writeFile("file", "not a folder");
    const std::string path = (dir / "file/COM1").string();
    try {
        JobFolder::Open(path, "COM1", 0);
        ADD_FAILURE() << "a folder under a file";
    } catch (const EInOutError& failure) {
        EXPECT_EQ(failure.Message(), JobFolderFailedMessage(path));
        EXPECT_EQ(failure.ErrorCode, ENOTDIR);
    }
}

TEST(JobFolder, NewJobsArePrivateAndNumberedOnAfterWhatAnEarlierRunLeft)
{
    TempDir dir;
    const fs::path folder = dir / "jobs";
    fs::create_directories(folder);
    WriteFileBytes(folder / "000000009-COM3-20260101-080000.job", "second");
    WriteFileBytes(folder / "000000007-COM3-20260101-090000.job", "first");
    WriteFileBytes(folder / "000000011-COM3-20251231-230000.printed", "printed");
    WriteFileBytes(folder / "notes.txt", "not a job");

    auto jobs = JobFolder::Open(folder.string(), "COM3", 30);
    EXPECT_EQ(jobs->LeftoverCount(), 2u);
    EXPECT_EQ(jobs->LastPrinted(), (folder / "000000011-COM3-20251231-230000.printed").string());
    std::vector<std::string> left;
    for (const JobFolder::File& file : jobs->TakeLeftovers())
        left.push_back(fs::path(file.path).filename().string() + "=" + std::to_string(file.size));
    EXPECT_EQ(left, (std::vector<std::string>{"000000007-COM3-20260101-090000.job=5",
                                              "000000009-COM3-20260101-080000.job=6"}));
    EXPECT_EQ(jobs->LeftoverCount(), 0u);

    const JobFolder::File job = jobs->NewJob();
    const std::string name = fs::path(job.path).filename().string();
    EXPECT_EQ(name.substr(0, 15), "000000012-COM3-") << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".job");
    struct stat info {};
    ASSERT_EQ(::fstat(job.fd.get(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(JobFolder, PrintedJobsAreRemovedOrKeptForTheirDaysThenRemoved)
{
    TempDir dir;
    const fs::path folder = dir / "jobs";
    {
        auto jobs = JobFolder::Open(folder.string(), "COM1", 0);
        const JobFolder::File job = jobs->NewJob();
        jobs->Printed(job.path);
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{".lock"});
        EXPECT_EQ(jobs->LastPrinted(), std::nullopt);
    }
    std::string old;
    {
        auto jobs = JobFolder::Open(folder.string(), "COM1", 2);
        const JobFolder::File first = jobs->NewJob();
        jobs->Printed(first.path);
        old = *jobs->LastPrinted();
        EXPECT_EQ(old.substr(old.size() - 8), ".printed");
        AgeByDays(old, 3);
        const JobFolder::File second = jobs->NewJob();
        jobs->Printed(second.path); // printing one looks for those past their days
        EXPECT_FALSE(fs::exists(old));
        const std::string kept = *jobs->LastPrinted();
        EXPECT_TRUE(fs::exists(kept));
        AgeByDays(kept, 1);
    }
    auto jobs = JobFolder::Open(folder.string(), "COM1", 2);
    EXPECT_EQ(NamesIn(folder).size(), 2u) << "the lock and the job kept for one more day";
    AgeByDays(*jobs->LastPrinted(), 2);
    jobs.reset();
    jobs = JobFolder::Open(folder.string(), "COM1", 2);
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{".lock"});
    EXPECT_EQ(jobs->LastPrinted(), std::nullopt);
}

} // namespace
