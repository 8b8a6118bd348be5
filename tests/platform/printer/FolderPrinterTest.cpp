// A folder as the printer, on real folders and small file systems: each job
// becomes a whole file of its own, named by the time it started and a counter;
// a folder that takes no files refuses the open with its reason; a folder that
// fills up or turns read-only loses nothing and never shows a part of a job
// under a job's name; a job an earlier run left in the folder is not written
// twice, and that run's temporary files go.
#include "ShortTimings.h"
#include "printer/spool/JobRecord.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "util/ChannelFixture.h"
#include "util/SmallDisk.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// "YYYYMMDD-HHMMSS", local time.
std::string StampOf(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The names in `folder`, in name order: the visible ones (jobs), or the
// hidden ones (files being written).
std::vector<std::string> NamesIn(const fs::path& folder, bool hidden = false)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') == hidden)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct JobName {
    std::string stamp;
    std::string counter;
};

// The parts of a job file's name; empty ones for a name of another form.
JobName PartsOf(const std::string& name)
{
    static const std::regex form(R"(COM1-(\d{8}-\d{6})-(\d{3,4})\.prn)");
    std::smatch match;
    if (!std::regex_match(name, match, form))
        return {};
    return {match[1], match[2]};
}

// A job counter as a name writes it: at least three digits.
std::string CounterText(long counter)
{
    const std::string digits = std::to_string(counter);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

class FolderPrinter : public ChannelFixture {
protected:
    FolderPrinter() : ChannelFixture(ShortTimings()) { fs::create_directory(out); }

    // Hands `job` over, ends it, and waits for its end to be confirmed.
    void PrintJob(const std::string& job)
    {
        const std::size_t reports = Reports().size();
        Write(job);
        EXPECT_FALSE(EndJob()); // not before the folder has it
        ASSERT_TRUE(WaitForReports(reports + 1, 30s));
        EXPECT_EQ(Reports().back(), "JobEnded:|0");
    }

    std::vector<std::string> Contents(const fs::path& folder)
    {
        std::vector<std::string> contents;
        for (const std::string& name : NamesIn(folder))
            contents.push_back(ReadFileBytes(folder / name));
        return contents;
    }

    const fs::path out = dir / "out";
};

TEST_F(FolderPrinter, EachJobBecomesAWholeFileNamedByItsStartAndACounter)
{
    UseFolder(dir / "jobs");
    const std::vector<std::string> jobs = {AllByteValues(300), RandomBytes(100000, 3), "short\f"};
    const std::string earliest = StampOf(std::time(nullptr));
    Open(out.string() + "/");
    for (std::size_t done = 0; done < jobs.size(); ++done) {
        const std::string& job = jobs[done];
        Write(job);
        // The job is written as it comes, under a hidden name only.
        ASSERT_TRUE(WaitUntil([&] {
            const auto parts = NamesIn(out, true);
            return parts.size() == 1 && fs::file_size(out / parts[0]) == job.size();
        })) << "nothing is being written";
        EXPECT_EQ(NamesIn(out).size(), done) << "a job's name before its end";
        const std::size_t reports = Reports().size();
        EXPECT_FALSE(EndJob());
        ASSERT_TRUE(WaitForReports(reports + 1, 30s));
        EXPECT_EQ(Reports().back(), "JobEnded:|0");
        EXPECT_EQ(NamesIn(out).size(), done + 1);
        EXPECT_TRUE(NamesIn(out, true).empty());
    }
    const std::string latest = StampOf(std::time(nullptr));
    ASSERT_TRUE(CloseAndWait());

    const std::vector<std::string> names = NamesIn(out);
    ASSERT_EQ(names.size(), jobs.size());
    EXPECT_TRUE(Contents(out) == jobs) << "the jobs whole, in the order they came";
    for (const std::string& name : names) {
        const JobName parts = PartsOf(name);
        EXPECT_FALSE(parts.stamp.empty()) << name;
        EXPECT_GE(parts.stamp, earliest) << name;
        EXPECT_LE(parts.stamp, latest) << name;
        EXPECT_EQ(fs::status(out / name).permissions() & fs::perms::others_write, fs::perms::none) << name;
    }
}

// Jobs that start in the same second are told apart by the counter; the
// first pair that does is looked at (a pair may straddle a second).
TEST_F(FolderPrinter, JobsStartedInOneSecondAreCountedFromOne)
{
    Open(out.string());
    for (int pair = 0; pair < 10; ++pair) {
        const std::size_t before = NamesIn(out).size();
        PrintJob("first of pair " + std::to_string(pair));
        PrintJob("second of pair " + std::to_string(pair));
        const std::vector<std::string> names = NamesIn(out);
        ASSERT_EQ(names.size(), before + 2);
        const JobName first = PartsOf(names[before]);
        const JobName second = PartsOf(names[before + 1]);
        if (first.stamp != second.stamp)
            continue;
        // An earlier job may have started in the same second (a slow build).
        const auto sameSecond = std::count_if(names.begin(), names.begin() + static_cast<long>(before),
                                              [&](const std::string& name) { return PartsOf(name).stamp == first.stamp; });
        EXPECT_EQ(first.counter, CounterText(sameSecond + 1));
        EXPECT_EQ(second.counter, CounterText(sameSecond + 2));
        EXPECT_EQ(ReadFileBytes(out / names[before]), "first of pair " + std::to_string(pair));
        ASSERT_TRUE(CloseAndWait());
        return;
    }
    FAIL() << "no two jobs started in the same second";
}

// A name taken by a file that is not ours is passed over, never replaced.
TEST_F(FolderPrinter, NamesTakenAlreadyArePassedOver)
{
    const std::time_t now = std::time(nullptr);
    for (std::time_t second = now; second < now + 30; ++second)
        WriteFileBytes(out / ("COM1-" + StampOf(second) + "-001.prn"), "someone else's");
    Open(out.string());
    PrintJob("ours");
    ASSERT_TRUE(CloseAndWait());
    std::vector<std::string> ours;
    for (const std::string& name : NamesIn(out))
        if (ReadFileBytes(out / name) == "ours")
            ours.push_back(name);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(PartsOf(ours[0]).counter, "002");
    EXPECT_EQ(NamesIn(out).size(), 31u) << "every other file is still there";
}

TEST_F(FolderPrinter, AFolderThatTakesNoFilesRefusesTheOpenWithItsReason)
{
    SmallDisk readOnly(dir / "read-only", 64);
    if (!readOnly.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    ASSERT_TRUE(readOnly.SetReadOnly(true));
    WriteFileBytes(dir / "a-file", "x");
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {(dir / "missing").string() + "/", ENOENT},
        {(dir / "a-file").string() + "/", ENOTDIR},
        {(dir / "read-only").string(), EROFS},
        {(dir / "read-only").string() + "/", EROFS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Open(c.name);
            ADD_FAILURE() << "opened";
        } catch (const EInOutError& failure) {
            EXPECT_EQ(failure.Message(), PrinterFolderFailedMessage(c.name, IoErrorMessage(c.error)));
            EXPECT_EQ(failure.ErrorCode, c.error);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing")) << "a missing folder is not made";
}

// The folder fills up in the middle of a job, or turns read-only before one:
// the failure is reported, no file carries the job's name meanwhile, and once
// the folder takes files again the job arrives whole, once.
TEST_F(FolderPrinter, AFolderInTroubleLosesNothingAndShowsNoPartOfAJob)
{
    const struct {
        const char* what;
        int error;
        std::function<void(SmallDisk&, const fs::path&)> spoil;
        std::function<void(SmallDisk&, const fs::path&)> mend;
    } cases[] = {
        {"full", ENOSPC,
         [](SmallDisk&, const fs::path& disk) { WriteFileBytes(disk / "filler", std::string(44 * 1024, 'f')); },
         [](SmallDisk&, const fs::path& disk) { fs::remove(disk / "filler"); }},
        {"read-only", EROFS, [](SmallDisk& small, const fs::path&) { ASSERT_TRUE(small.SetReadOnly(true)); },
         [](SmallDisk& small, const fs::path&) { ASSERT_TRUE(small.SetReadOnly(false)); }},
    };
    UseFolder(dir / "jobs");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path disk = dir / c.what;
        SmallDisk small(disk, 64);
        if (!small.Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        ClearReports();
        Open(disk.string());
        PrintJob("a job before the trouble");
        c.spoil(small, disk);
        const std::string job = RandomBytes(40000, 11);
        Write(job);
        EXPECT_FALSE(EndJob());
        ASSERT_TRUE(WaitForReports(2, 30s));
        const std::string failing = PrinterFolderFailedMessage(disk.string(), IoErrorMessage(c.error));
        EXPECT_EQ(Reports()[1], "Failing:" + failing + "|" + std::to_string(c.error));
        std::this_thread::sleep_for(300ms); // a try or two in vain
        EXPECT_EQ(NamesIn(disk).size(), c.error == ENOSPC ? 2u : 1u) << "no file under a job's name";
        EXPECT_TRUE(NamesIn(disk, true).empty()) << "the part written is gone";

        c.mend(small, disk);
        ASSERT_TRUE(WaitUntil([&] { return Reports().back() == "JobEnded:|0"; }, 30s)) << Reports().back();
        ASSERT_TRUE(CloseAndWait());
        EXPECT_TRUE(Contents(disk) == (std::vector<std::string>{"a job before the trouble", job}));
        EXPECT_TRUE(NamesIn(disk, true).empty());
    }
}

// A run that ended after a job's file was renamed but before its job file
// went: the next run does not write the job again, unless its file was never
// made; the temporary files that run left go, and nothing else does.
TEST_F(FolderPrinter, AJobAnEarlierRunFiledIsNotWrittenTwice)
{
    const struct {
        const char* what;
        bool filed;
    } cases[] = {{"the folder has the job's file", true}, {"the job's file was never made", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path jobs = dir / ("jobs-" + std::to_string(c.filed));
        const fs::path folder = dir / ("out-" + std::to_string(c.filed));
        fs::create_directory(folder);
        const std::string job = RandomBytes(5000, 5);
        UseFolder(jobs);
        Open((dir / "nowhere/").string(), PrinterOpening::KeepTrying); // the job stays in the job folder
        Write(job);
        ASSERT_TRUE(WaitUntil([&] {
            const auto files = JobFilesIn(jobs);
            return files.size() == 1 && fs::file_size(files[0]) == job.size();
        }));
        Crash();
        const std::string jobFile = JobFilesIn(jobs).at(0).string();
        const std::string filed = "COM1-20260101-120000-001.prn";
        WriteJobRecord(jobFile, JobRecord{0, "", 0, (folder / filed).string()});
        if (c.filed)
            WriteFileBytes(folder / filed, job);
        WriteFileBytes(folder / ".COM1-20260101-120001-001.prn.part", "a part left");
        WriteFileBytes(folder / ".COM2-20260101-120001-001.prn.part", "another port's");
        fs::create_symlink(dir / "a-file", folder / ".COM1-20260101-120002-001.prn.part");

        ClearReports();
        UseFolder(jobs);
        Open(folder.string());
        ASSERT_TRUE(WaitUntil([&] { return JobFilesIn(jobs).empty(); }, 30s)) << "the left job is done";
        PrintJob("new data");
        ASSERT_TRUE(CloseAndWait());
        std::vector<std::string> contents = Contents(folder);
        ASSERT_EQ(contents.size(), 2u);
        EXPECT_TRUE(contents[0] == job);
        EXPECT_EQ(contents[1], "new data");
        EXPECT_EQ(NamesIn(folder, true), (std::vector<std::string>{".COM1-20260101-120002-001.prn.part",
                                                                     ".COM2-20260101-120001-001.prn.part"}));
    }
}

// The job's record learns the file's name before the file gets it: a record
// that cannot be written (the job folder's disk is full) leaves no file under
// a job's name, and the job arrives once the record can be written.
TEST_F(FolderPrinter, NoJobIsFiledBeforeItsRecordNamesTheFile)
{
    SmallDisk jobDisk(dir / "job-disk", 256);
    if (!jobDisk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path jobs = dir / "job-disk/jobs";
    UseFolder(jobs);
    Open(out.string());
    const std::string job = RandomBytes(5000, 13);
    Write(job);
    ASSERT_TRUE(WaitUntil([&] {
        const auto parts = NamesIn(out, true);
        const auto files = JobFilesIn(jobs);
        return parts.size() == 1 && fs::file_size(out / parts[0]) == job.size() && files.size() == 1
            && fs::file_size(files[0]) == job.size();
    }));
    int fillers = 0;
    try {
        for (;; ++fillers)
            WriteFileBytes(dir / "job-disk" / ("filler-" + std::to_string(fillers)), std::string(4096, 'f'));
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(EndJob());
    ASSERT_TRUE(WaitForReports(1, 30s));
    EXPECT_TRUE(Reports()[0].starts_with("Failing:")) << Reports()[0];
    std::this_thread::sleep_for(300ms); // a try or two in vain
    EXPECT_TRUE(NamesIn(out).empty()) << "a job filed that its record does not name";

    for (int filler = 0; filler <= fillers; ++filler)
        fs::remove(dir / "job-disk" / ("filler-" + std::to_string(filler)));
    ASSERT_TRUE(WaitUntil([&] { return Reports().back() == "JobEnded:|0"; }, 30s)) << Reports().back();
    ASSERT_TRUE(CloseAndWait());
    EXPECT_TRUE(Contents(out) == std::vector<std::string>{job});
}

} // namespace
