// The job folder on real files: its lock, the files' names and modes, the
// jobs an earlier run left, and the printed jobs it keeps for a while.
#include "printer/spool/JobFolder.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "util/StderrCapture.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Another user's id: nobody's, which root may hand files to.
constexpr uid_t OtherUser = 65534;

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

// A job's documents (see RenderedJobDestination) go with it, but for its PDF,
// which stays with the job as long as the job is kept.
TEST(JobFolder, DocumentsBesideAJobGoWithItButTheKeptJobKeepsItsPdf)
{
    const std::string documents[] = {".pdf", ".pdf.state", ".pdf.part", ".pwg", ".pwg.state", ".pwg.part"};
    struct Case {
        int keepDays;
        bool printed; // else dropped
        std::vector<std::string> left; // beside the lock, the job's stem standing for "J"
    } cases[] = {
        {7, true, {"J.printed", "J.printed.pdf"}},
        {0, true, {"J.last", "J.last.pdf"}},
        {7, false, {}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keepDays << (c.printed ? " printed" : " dropped"));
        TempDir dir;
        const fs::path folder = dir / "jobs";
        auto jobs = JobFolder::Open(folder.string(), "COM1", c.keepDays);
        const JobFolder::File job = jobs->NewJob();
        for (const std::string& document : documents)
            dir.writeFile("jobs/" + fs::path(job.path).filename().string() + document, "document");
        if (c.printed)
            jobs->Printed(job.path);
        else
            jobs->Dropped(job.path);
        std::vector<std::string> expected{".lock"};
        for (std::string name : c.left)
            expected.push_back(fs::path(job.path).stem().string() + name.substr(1));
        EXPECT_EQ(NamesIn(folder), expected);
        if (c.printed) {
            EXPECT_EQ(JobFolder::PdfOf(*jobs->LastJob()), (folder / expected.back()).string());
        }
    }
}

TEST(JobFolder, PrintedJobsAreRemovedOrKeptForTheirDaysThenRemoved)
{
    TempDir dir;
    const fs::path folder = dir / "jobs";
    {
        // Not kept: only the last job stays, to be looked at, until the next.
        auto jobs = JobFolder::Open(folder.string(), "COM1", 0);
        const JobFolder::File job = jobs->NewJob();
        jobs->Printed(job.path);
        const std::string last = fs::path(job.path).stem().string() + ".last";
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{".lock", last}));
        EXPECT_EQ(jobs->LastPrinted(), std::nullopt);
        EXPECT_EQ(jobs->LastJob(), (folder / last).string());
        const JobFolder::File next = jobs->NewJob();
        jobs->Printed(next.path);
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{".lock", fs::path(next.path).stem().string() + ".last"}));
    }
    {
        // Kept from now on: the last job of before goes.
        auto jobs = JobFolder::Open(folder.string(), "COM1", 2);
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{".lock"});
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

// A folder others could put files in, or read through, is not used as it is:
// not a link (even to a folder of the user's own), not another user's, not
// one its group or others may write to (0777, a sticky 1777 like /tmp's own).
// Nothing is made in it, and the box names the folder and the rule.
TEST(JobFolder, FolderThatIsNotTheUsersOwnIsRefusedUntouched)
{
    TempDir dir;
    const bool root = ::geteuid() == 0;
    fs::create_directory(dir / "own");
    ASSERT_EQ(::chmod((dir / "own").c_str(), 0700), 0);
    struct Case {
        std::string name;
        mode_t mode;
        bool othersFolder;  // made over to another user (root only)
        std::string linkTo; // a link to this folder instead
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"open to all", 0777, false, "", "owner 0, mode 0777"},
        {"open to the group", 0770, false, "", "owner 0, mode 0770"},
        {"sticky, open to all", 01777, false, "", "owner 0, mode 1777"},
        {"another user's", 0700, true, "", "owner 65534, mode 0700"},
        {"link to the user's own", 0, false, "own", "a link"},
        {"link to another user's", 0, false, "another user's", "a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFolder && !root) {
            GTEST_LOG_(INFO) << "skipped without root: " << c.name;
            continue;
        }
        const fs::path folder = dir / c.name;
        if (c.linkTo.empty()) {
            fs::create_directory(folder);
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
            if (c.othersFolder) {
                ASSERT_EQ(::chown(folder.c_str(), OtherUser, OtherUser), 0);
            }
        } else {
            if (!fs::exists(dir / c.linkTo))
                continue; // made by a case skipped here
            fs::create_directory_symlink(dir / c.linkTo, folder);
        }
        try {
            JobFolder::Open(folder.string(), "COM1", 0);
            ADD_FAILURE() << "used";
        } catch (const EInOutError& refused) {
            EXPECT_EQ(refused.Message(), JobFolderNotOwnMessage(folder.string()));
            EXPECT_EQ(refused.ErrorCode, 0) << "no system call failed";
            std::string detail = c.detail;
            if (!root && detail.starts_with("owner 0"))
                detail.replace(6, 1, std::to_string(::geteuid()));
            EXPECT_EQ(refused.Detail, folder.string() + ": " + detail);
        }
        EXPECT_TRUE(fs::is_empty(folder)) << "something was made in it";
    }
    EXPECT_TRUE(fs::is_empty(dir / "own"));
    EXPECT_NE(JobFolder::Open((dir / "own").string(), "COM1", 0), nullptr) << "the user's own folder itself";
}

// In the user's own folder, a file named as a job that the program did not
// make is neither printed, counted, numbered over nor removed, and standard
// error says so once: a hard link to another user's private file, a link, a
// FIFO, another user's file. One swapped after the start is not taken either.
TEST(JobFolder, FilesNamedAsJobsThatAreNotTheUsersOwnAreLeftAlone)
{
    TempDir dir;
    const bool root = ::geteuid() == 0;
    const fs::path secret = dir.writeFile("secret", "SECRET-CONTENT");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    if (root) {
        ASSERT_EQ(::chown(secret.c_str(), OtherUser, OtherUser), 0);
    }
    const fs::path folder = dir / "jobs";
    fs::create_directory(folder);
    const auto job = [&](const std::string& number, const std::string& suffix = ".job") {
        return folder / (number + "-COM1-20260101-080000" + suffix);
    };
    std::vector<fs::path> planted = {job("000000001"), job("000000002"), job("000000003"),
                                     job("000000006", ".printed")};
    fs::create_hard_link(secret, planted[0]);
    fs::create_symlink(dir.writeFile("own", "linked"), planted[1]);
    ASSERT_EQ(::mkfifo(planted[2].c_str(), 0600), 0);
    fs::create_hard_link(secret, planted[3]);
    AgeByDays(planted[3], 3);
    if (root) {
        planted.push_back(job("000000005"));
        WriteFileBytes(planted.back(), "another user's");
        ASSERT_EQ(::chown(planted.back().c_str(), OtherUser, OtherUser), 0);
    }
    WriteFileBytes(job("000000004"), "own job");
    WriteFileBytes(job("000000007"), "own job swapped later");

    StderrCapture standardError;
    auto jobs = JobFolder::Open(folder.string(), "COM1", 1);
    std::string expected;
    for (const fs::path& path : planted)
        expected += "velloran: Not a job file of this program, left alone: " + path.string() + "\n";
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(jobs->LeftoverCount(), 2u);
    EXPECT_EQ(jobs->LastPrinted(), std::nullopt);

    // Made over to a hard link of the secret after the start.
    fs::remove(job("000000007"));
    fs::create_hard_link(secret, job("000000007"));
    expected += "velloran: Not a job file of this program, left alone: " + job("000000007").string() + "\n";
    std::vector<std::string> taken;
    for (const JobFolder::File& file : jobs->TakeLeftovers())
        taken.push_back(file.path);
    EXPECT_EQ(taken, std::vector<std::string>{job("000000004").string()});
    const std::string lines = standardError.Text();
    for (std::size_t at = 0; at < expected.size();) {
        const std::size_t end = expected.find('\n', at) + 1;
        EXPECT_NE(lines.find(expected.substr(at, end - at)), std::string::npos) << expected.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), std::count(expected.begin(), expected.end(), '\n'))
        << lines;

    const JobFolder::File next = jobs->NewJob();
    jobs->Printed(next.path);
    EXPECT_EQ(fs::path(next.path).filename().string().substr(0, 10), "000000008-");
    for (const fs::path& path : planted)
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path << " was removed";
    EXPECT_EQ(ReadFileBytes(secret), "SECRET-CONTENT");
}

// Job numbers go on past 9 digits: a job numbered 1000000000 is found after a
// crash, after 999999999, and the next one is numbered on from it.
TEST(JobFolder, JobNumbersOfTenDigitsAreFoundAndOrderedByNumber)
{
    TempDir dir;
    const fs::path folder = dir / "jobs";
    fs::create_directory(folder);
    for (const char* name : {"1000000000-COM1-20260101-080001.job", "999999999-COM1-20260101-080000.job",
                             "0000000001234-COM1-20260101-075900.job",
                             "12345678-COM1-20260101-080000.job",               // too few digits
                             "123456789012345678901-COM1-20260101-080000.job"}) // more than a number holds
        WriteFileBytes(folder / name, name);
    auto jobs = JobFolder::Open(folder.string(), "COM1", 0);
    std::vector<std::string> taken;
    for (const JobFolder::File& file : jobs->TakeLeftovers())
        taken.push_back(fs::path(file.path).filename().string());
    EXPECT_EQ(taken,
              (std::vector<std::string>{"0000000001234-COM1-20260101-075900.job", "999999999-COM1-20260101-080000.job",
                                        "1000000000-COM1-20260101-080001.job"}));
    const std::string next = fs::path(jobs->NewJob().path).filename().string();
    EXPECT_EQ(next.substr(0, 11), "1000000001-") << next;
}

// KEEPJOBS as large as an int holds keeps printed jobs for good: counting its
// days in a clock's nanoseconds overflowed from 106752 days on, and every
// printed job was removed at start.
TEST(JobFolder, PrintedJobsAreKeptForAnyNumberOfDays)
{
    TempDir dir;
    const fs::path folder = dir / "jobs";
    fs::create_directory(folder);
    const fs::path printed = folder / "000000001-COM1-20260101-080000.printed";
    for (const int days : {106751, 106752, 200000, INT_MAX}) {
        SCOPED_TRACE(days);
        WriteFileBytes(printed, "printed");
        AgeByDays(printed.string(), 3);
        JobFolder::Open(folder.string(), "COM1", days);
        EXPECT_TRUE(fs::exists(printed));
    }
    JobFolder::Open(folder.string(), "COM1", 2);
    EXPECT_FALSE(fs::exists(printed)) << "3 days old, kept for 2";
}

} // namespace

namespace {

// The names in `folder` in the order the file system lists them.
std::vector<std::string> ListedNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Jobs left by a crash are printed in the order they came, whatever order
// the file system lists their files in: here they are made in neither
// their order nor its reverse, so that neither a folder listed in the order
// files were made (tmpfs) nor one listed by a hash of the name (ext4) hands
// them over in order by chance.
TEST(JobFolder, JobsLeftBehindAreTakenInTheirOrderWhateverTheListing)
{
    TempDir dir;
    const fs::path folder = dir / "jobs";
    fs::create_directory(folder);
    std::vector<std::string> inOrder;
    for (int number = 1; number <= 12; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "%09d-COM1-20260101-080000.job", number);
        inOrder.push_back(name);
    }
    inOrder.back() = "1000000000-COM1-20260101-080000.job"; // past 9 digits: last by number, not by name
    for (const std::size_t at : {5, 0, 9, 3, 11, 7, 1, 10, 4, 8, 2, 6})
        WriteFileBytes(folder / inOrder[at], inOrder[at]);
    ASSERT_NE(ListedNames(folder), inOrder) << "listed in order already: this folder cannot show the fault";

    auto jobs = JobFolder::Open(folder.string(), "COM1", 0);
    std::vector<std::string> taken;
    for (const JobFolder::File& file : jobs->TakeLeftovers())
        taken.push_back(fs::path(file.path).filename().string());
    EXPECT_EQ(taken, inOrder);
}

} // namespace
