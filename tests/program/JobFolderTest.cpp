// The window with its job folder: jobs an earlier run left are announced
// once and print first after START PRINT; SPOOL= names the folder; a folder
// another program holds is refused with one box, and printing goes on.
#include "RelayFixture.h"

#include "printer/spool/JobFolder.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "util/JobListener.h"
#include "util/SmallDisk.h"
#include "util/StderrCapture.h"
#include "util/TestBytes.h"
#include "vcl/Label.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QtTest/QTest>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Prepares a job folder on disk, starts the window on it, and follows the jobs through the boxes,
// standard error, the printer's output and the files left behind. Whatever the window should find
// at start has to be in place before StartUsual or ShowWindow, and standard error is captured
// before them too. Clicking START PRINT then lets the left jobs out ahead of new data. Where the
// folder cannot be had or fills up, the cases expect one box, a fault on Label6 and a printer that
// still gets each byte.
class WindowJobFolder : public RelayFixture {
protected:
    fs::path UsualFolder() const { return dir / "jobs/COM2"; }
    void LeaveJob(const fs::path& folder, const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(folder);
        WriteFileBytes(folder / name, bytes);
    }
    // The folder must exist, as directory_iterator throws otherwise. Only files directly in it
    // that end in .job count, so a printed job that is kept does not.
    bool JobFilesLeft(const fs::path& folder) const
    {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".job")
                return true;
        return false;
    }
};

TEST_F(WindowJobFolder, JobsTheLastRunLeftAreAnnouncedOnceAndPrintFirstEachWholeThenNewData)
{
    // Written in the reverse of their numbers, so that printing in order of writing would show up
    // as a failure.
    LeaveJob(UsualFolder(), "000000002-COM2-20260101-090000.job", "second left\f");
    LeaveJob(UsualFolder(), "000000001-COM2-20260101-080000.job", "first left\f");
    StderrCapture standardError;
    StartUsual();
    EXPECT_EQ(presenter.boxes,
              (std::vector<BoxRecord>{{BoxRecord::Warning, "Warning", "2 jobs from the last run will be printed first"}}));
    EXPECT_EQ(standardError.Text(), DiagnosticLine("2 jobs from the last run will be printed first") + "\n");
    EXPECT_TRUE(JobFilesLeft(UsualFolder())) << "nothing prints before START PRINT";

    ClickStart();
    SendJob("new", "first left\fsecond left\fnew");
    // The first tick sees the new bytes, the second finds nothing more and ends the job.
    Tick();
    Tick();
    EXPECT_EQ(State().status, "Print Complete");
    // The files may go a little after the status changes, so this waits for them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !JobFilesLeft(UsualFolder()); }, 10000));
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

TEST_F(WindowJobFolder, SpoolKeyNamesTheFolder)
{
    const fs::path elsewhere = dir / "elsewhere";
    LeaveJob(elsewhere, "000000001-COM2-20260101-080000.job", "left\f");
    WriteIni(UsualIni() + "SPOOL=" + elsewhere.string() + "\n");
    LinkPort(2);
    ShowWindow();
    EXPECT_EQ(presenter.boxes,
              (std::vector<BoxRecord>{{BoxRecord::Warning, "Warning", "1 job from the last run will be printed first"}}));
    ClickStart();
    SendJob("new", "left\fnew");
    // With SPOOL= set, the usual folder is not even created.
    EXPECT_FALSE(fs::exists(UsualFolder()));
}

TEST_F(WindowJobFolder, FolderAnotherProgramHoldsIsRefusedWithOneBoxAndPrintingGoesOn)
{
    // Must stay in scope for the whole case, since it is what holds the folder. It counts as
    // another program although it lives in the same process.
    const auto other = JobFolder::Open(UsualFolder().string(), "COM2", 0);
    StderrCapture standardError;
    StartUsual();
    const std::string refusal = WithSystemReason(JobFolderInUseMessage(UsualFolder().string()), EWOULDBLOCK);
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", ErrorBoxText(refusal)}}));
    EXPECT_EQ(standardError.Text(), DiagnosticLine(refusal) + "\n");
    EXPECT_TRUE(form->Label6->Faulty());

    ClickStart();
    SendJob("still printed", "still printed");
    EXPECT_FALSE(JobFilesLeft(UsualFolder())) << "no job went into the other program's folder";
}

// A folder that could not be made or locked at start is tried again at every
// START PRINT until it can be had; while it fails the same way, without a box.
TEST_F(WindowJobFolder, FolderThatCouldNotBeHadAtStartIsTriedAgainAtStartPrint)
{
    // A plain file in place of a parent folder makes creating anything beneath it fail with
    // ENOTDIR, whatever rights the user has.
    const fs::path blocked = dir / "blocked";
    WriteFileBytes(blocked, "a file where the folder's parent should be");
    const fs::path folder = blocked / "COM2";
    WriteIni(UsualIni() + "SPOOL=" + folder.string() + "\n");
    LinkPort(2);
    ShowWindow();
    const std::string failure = WithSystemReason(JobFolderFailedMessage(folder.string()), ENOTDIR);
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", ErrorBoxText(failure)}}));

    ClickStart(); // still a file there
    SendJob("straight to the printer", "straight to the printer");
    EXPECT_EQ(form->Label6->Fault(), failure);
    EXPECT_EQ(presenter.boxes.size(), 1u);
    // Print mode has to be left first, because the next try comes with a new START PRINT.
    ClickTest();

    fs::remove(blocked);
    LeaveJob(folder, "000000001-COM2-20260101-080000.job", "left\f");
    ClickStart();
    // Without a folder this compares an empty string, so the case fails instead of dereferencing
    // null.
    EXPECT_EQ(PrinterChannel.Folder() ? PrinterChannel.Folder()->Path() : std::string(), folder.string());
    // The failure from the start is still the first entry; the announcement comes after it.
    EXPECT_EQ(presenter.boxes.back().text, "1 job from the last run will be printed first");
    SendJob("kept on disk", "left\fkept on disk");
}

TEST_F(WindowJobFolder, FullDiskUnderTheFolderBringsOneBoxAndTheWholeJobStillPrints)
{
    const fs::path disk = dir / "disk";
    // Unmounted when the test body ends, which is before the fixture destroys its form; that is
    // why the form is reset by hand below.
    const SmallDisk smallDisk(disk, 64);
    if (!smallDisk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const fs::path folder = disk / "jobs";
    WriteIni(UsualIni() + "SPOOL=" + folder.string() + "\n");
    LinkPort(2);
    ShowWindow();
    ClickStart();
    std::string job;
    // Sends 40 batches of 2,002 bytes, 80,080 in all, to outgrow the disk midway through one job.
    // The letter changes with each batch and starts again at A after 26, so a lost or swapped
    // batch shows in the comparison.
    for (int batch = 0; batch < 40; ++batch) {
        const std::string bytes = std::string(2000, static_cast<char>('A' + batch % 26)) + "\r\n";
        SendBatch(bytes);
        job += bytes;
    }
    // What was already on disk and what came after it filled up must join without a gap or a
    // repeat.
    EXPECT_EQ(ReadFileBytes(PrinterPath()), job);
    const std::string reason = WithSystemReason(JobFolderFailedMessage(folder.string()), ENOSPC);
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", ErrorBoxText(reason)}}));
    EXPECT_EQ(form->Label6->Fault(), reason);
    Tick();
    Tick();
    EXPECT_EQ(State().status, "Print Complete");
    form.reset(); // lets go of the folder before the disk goes
}

TEST_F(WindowJobFolder, PrintedJobIsKeptAndPrintsAgainFromTheMenuAsANewJobWithTheSameBytes)
{
    JobListener printer;
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=socket://" + printer.Address() + "\nKEEPJOBS=7\n");
    LinkPort(2);
    ShowWindow();
    // The menu sets its items' state when it opens, so each query runs the popup handler first;
    // reading isEnabled() alone would give the state of the last opening.
    const auto printAgainEnabled = [&] {
        form->PopupMenu1Popup(form.get());
        return form->PrintAgainItem->isEnabled();
    };
    EXPECT_FALSE(printAgainEnabled()) << "test mode";
    EXPECT_TRUE(form->OpenFolderItem->isEnabled());

    ClickStart();
    EXPECT_FALSE(printAgainEnabled()) << "no job printed yet";
    const std::string job = AllByteValues(2);
    line.send(job);
    // The printer has read all the bytes and none is held back, yet the job is still open because
    // no idle tick has come.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return printer.BytesInProgress() == job.size() && PrinterChannel.Unwritten() == 0; }, 10000));
    EXPECT_FALSE(printAgainEnabled()) << "a job arrives";
    Tick();
    Tick();
    ASSERT_TRUE(StatusBecomes("Print Complete"));
    // Each round of the wait opens the menu anew, as the job may become available only after the
    // printer has counted it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.Jobs().size() == 1 && printAgainEnabled(); }, 10000));

    form->PrintAgainItem->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.Jobs().size() == 2; }, 10000));
    // The second copy is a job of its own, not bytes added to the first.
    EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{job, job}));
    EXPECT_FALSE(JobFilesLeft(UsualFolder()));
    EXPECT_TRUE(printAgainEnabled()) << "the kept job stays";
    EXPECT_TRUE(presenter.boxes.empty());
}

// A folder others may write to is not trusted with the jobs, nor what lies in
// it printed: one box names the folder and the rule, the line on standard
// error says what was found, and printing goes straight to the printer.
TEST_F(WindowJobFolder, FolderOthersMayWriteIsRefusedWithOneBoxAndPrintingGoesOn)
{
    LeaveJob(UsualFolder(), "000000001-COM2-20260101-080000.job", "planted\f");
    // Set explicitly, because the umask may take rights away from a folder when it is created.
    ASSERT_EQ(::chmod(UsualFolder().c_str(), 0777), 0);
    StderrCapture standardError;
    StartUsual();
    const std::string refusal = JobFolderNotOwnMessage(UsualFolder().string());
    EXPECT_EQ(presenter.boxes, (std::vector<BoxRecord>{{BoxRecord::Error, "VELLORAN", ErrorBoxText(refusal)}}));
    // The owner is the user running the test, so the mode alone is the ground for refusal.
    EXPECT_EQ(standardError.Text(),
              DiagnosticLine(WithDetail(
                  refusal, UsualFolder().string() + ": owner " + std::to_string(::geteuid()) + ", mode 0777"))
                  + "\n");
    EXPECT_TRUE(form->Label6->Faulty());

    ClickStart();
    SendJob("printed straight", "printed straight");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(UsualFolder()))
        names.push_back(entry.path().filename().string());
    // Compares all the names, not just the .job files: the job that lay there was neither printed
    // and removed nor joined by any other file.
    EXPECT_EQ(names, std::vector<std::string>{"000000001-COM2-20260101-080000.job"}) << "the folder was used";
}

} // namespace
