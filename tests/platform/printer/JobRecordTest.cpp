// A job's record on real files: what is written is read back, and whatever is
// not a whole record of ours (cut short, a link, foreign text) reads as none,
// so the job is then printed whole rather than skipped.
#include "printer/spool/JobFolder.h"
#include "printer/spool/JobRecord.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

TEST(JobRecord, WhatIsWrittenIsReadBackAndReplacedWhole)
{
    TempDir dir;
    const std::string job = dir.writeFile("000000001-COM1-x.job", "bytes").string();
    EXPECT_EQ(ReadJobRecord(job), std::nullopt);

    const JobRecord local{4096, "", 0, ""};
    WriteJobRecord(job, local);
    EXPECT_EQ(ReadJobRecord(job), local);

    const JobRecord remote{0, "ipp://127.0.0.1:631/ipp/print", 17, ""};
    WriteJobRecord(job, remote);
    EXPECT_EQ(ReadJobRecord(job), remote);

    const JobRecord filed{0, "", 0, "/srv/jobs/COM1-20260101-120000-001.prn"};
    WriteJobRecord(job, filed);
    EXPECT_EQ(ReadJobRecord(job), filed);
    EXPECT_FALSE(std::filesystem::exists(JobRecordPath(job) + ".new"));

    RemoveJobRecord(job);
    EXPECT_EQ(ReadJobRecord(job), std::nullopt);
}

// A record written before records named a folder's file reads as it did.
TEST(JobRecord, ARecordWithoutAFolderFileReadsAsBefore)
{
    TempDir dir;
    const std::string job = dir.writeFile("000000001-COM1-x.job", "bytes").string();
    WriteFileBytes(JobRecordPath(job), "velloran-job-record 1\ntaken=0\nprinter-uri=ipp://h/p\nprinter-job-id=3\nend\n");
    EXPECT_EQ(ReadJobRecord(job), (JobRecord{0, "ipp://h/p", 3, ""}));
}

TEST(JobRecord, AnythingButAWholeRecordOfOursReadsAsNone)
{
    TempDir dir;
    const std::string job = dir.writeFile("000000001-COM1-x.job", "bytes").string();
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut short before its end", "velloran-job-record 1\ntaken=12\n"},
        {"another program's file", "taken=12\nend\n"},
        {"a count that is no number", "velloran-job-record 1\ntaken=12x\nend\n"},
        {"a count past 64 bits", "velloran-job-record 1\ntaken=99999999999999999999\nend\n"},
        {"an empty file", ""},
    };
    for (const auto& c : cases) {
        WriteFileBytes(JobRecordPath(job), c.text);
        EXPECT_EQ(ReadJobRecord(job), std::nullopt) << c.what;
    }

    const std::string elsewhere = dir.writeFile("elsewhere", "velloran-job-record 1\ntaken=5\nend\n").string();
    std::filesystem::remove(JobRecordPath(job));
    std::filesystem::create_symlink(elsewhere, JobRecordPath(job));
    EXPECT_EQ(ReadJobRecord(job), std::nullopt) << "a link to a record";
}

// After every write to a device the record is written over in place while its
// count grows, and made anew otherwise; either way it reads back whole, and a
// link put in its place is replaced, never written through.
TEST(JobRecord, RecordsAgainstACrashAreWrittenOverInPlaceAndReadBackWhole)
{
    TempDir dir;
    const std::string job = dir.writeFile("000000001-COM1-x.job", "bytes").string();
    struct stat first {};
    for (const std::uint64_t taken : {9ull, 10ull, 99999ull, 100000ull}) {
        const JobRecord record{taken, "", 0, ""};
        WriteJobRecord(job, record, RecordSync::UntilPowerCut);
        EXPECT_EQ(ReadJobRecord(job), record);
        struct stat now {};
        ASSERT_EQ(::stat(JobRecordPath(job).c_str(), &now), 0);
        if (taken == 9)
            first = now;
        EXPECT_EQ(now.st_ino, first.st_ino) << "made anew at " << taken;
    }
    const JobRecord shorter{5, "", 0, ""};
    WriteJobRecord(job, shorter, RecordSync::UntilPowerCut);
    EXPECT_EQ(ReadJobRecord(job), shorter);

    const std::string elsewhere = dir.writeFile("elsewhere", "not a record").string();
    std::filesystem::remove(JobRecordPath(job));
    std::filesystem::create_symlink(elsewhere, JobRecordPath(job));
    const JobRecord later{6, "", 0, ""};
    WriteJobRecord(job, later, RecordSync::UntilPowerCut);
    EXPECT_EQ(ReadJobRecord(job), later);
    EXPECT_EQ(ReadFileBytes(elsewhere), "not a record");
}

// A record kept open between writes (the one written after every write to
// a device) is written in place, and still lands where the record is read
// after another writer made it anew, or after its name led elsewhere.
TEST(JobRecord, ARecordKeptOpenFollowsARecordMadeAnewMeanwhile)
{
    TempDir dir;
    const std::string job = dir.writeFile("000000001-COM1-x.job", "bytes").string();
    JobRecordFile file;
    const auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(JobRecordPath(job).c_str(), &info), 0);
        return info.st_ino;
    };
    file.Write(job, {9, "", 0, ""}, RecordSync::UntilPowerCut);
    const auto first = inode();
    file.Write(job, {10, "", 0, ""}, RecordSync::UntilPowerCut);
    EXPECT_EQ(ReadJobRecord(job), (JobRecord{10, "", 0, ""}));
    EXPECT_EQ(inode(), first) << "not written in place";

    WriteJobRecord(job, {11, "ipp://printer/ipp/print", 7, ""}, RecordSync::ForGood);
    EXPECT_NE(inode(), first);
    const JobRecord after{12, "ipp://printer/ipp/print", 7, ""};
    file.Write(job, after, RecordSync::UntilPowerCut);
    EXPECT_EQ(ReadJobRecord(job), after) << "written to the record replaced meanwhile";

    const std::string elsewhere = dir.writeFile("elsewhere", "not a record").string();
    std::filesystem::remove(JobRecordPath(job));
    std::filesystem::create_symlink(elsewhere, JobRecordPath(job));
    const JobRecord later{13, "", 0, ""};
    file.Write(job, later, RecordSync::UntilPowerCut);
    EXPECT_EQ(ReadJobRecord(job), later);
    EXPECT_EQ(ReadFileBytes(elsewhere), "not a record");
}

TEST(JobRecord, GoesWithItsJobWhenTheJobIsPrintedOrDropped)
{
    for (const int keepDays : {0, 3}) {
        TempDir dir;
        auto folder = JobFolder::Open(dir.path().string(), "COM1", keepDays);
        JobFolder::File printed = folder->NewJob();
        JobFolder::File dropped = folder->NewJob();
        WriteJobRecord(printed.path, JobRecord{1, "", 0, ""});
        WriteJobRecord(dropped.path, JobRecord{2, "", 0, ""});

        folder->Printed(printed.path);
        folder->Dropped(dropped.path);
        EXPECT_FALSE(std::filesystem::exists(JobRecordPath(printed.path))) << "keep " << keepDays;
        EXPECT_FALSE(std::filesystem::exists(JobRecordPath(dropped.path))) << "keep " << keepDays;
    }
}

} // namespace
