// The real program killed (SIGKILL) in the middle of a job, then started
// again: the job it had taken prints once more, whole and as a job of its
// own, ahead of new data; unless the printer is one that can be asked (IPP)
// and says it printed the job. A folder as the printer never shows a part of
// a job under a job's name; a job printed there as a PDF is there once, whole.
#include "ProgramDriver.h"
#include "util/IppEvePrinter.h"
#include "util/JobListener.h"
#include "util/OutsidePrograms.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void Kill(Process& program)
{
    ASSERT_EQ(::kill(program.Pid(), SIGKILL), 0);
    const auto status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(DescribeStatus(*status), "signal 9");
}

// A job of a few KiB that is easy to tell apart from others.
std::string JobText(const std::string& name)
{
    return name + ":" + AllByteValues(8) + "\f";
}

// The files in `folder` in name order: the jobs, or (hidden) those being written.
std::vector<std::string> FilesIn(const fs::path& folder, bool hidden = false)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with('.') == hidden)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> JobsIn(const fs::path& folder)
{
    std::vector<std::string> jobs;
    for (const std::string& name : FilesIn(folder))
        jobs.push_back(ReadFileBytes(folder / name));
    return jobs;
}

struct Installation {
    Installation(const std::string& printerName)
        : environment(EnvironmentWith({"DISPLAY=" + xServer.display(), "QT_QPA_PLATFORM=xcb"})),
          program(InstallProgramFolder(folder, 2, 9600, printerName))
    {
        fs::create_symlink(line.slavePath(), folder / "COM2");
    }
    fs::path JobFolder() const { return folder / "jobs/COM2"; }
    // Clicks START PRINT once the program's window is up, and lets the input
    // that waited on the port be dropped.
    void StartPrint() const
    {
        const unsigned long window = WaitForMainWindow(environment);
        ClickAt(environment, window, 60, 76);
        std::this_thread::sleep_for(1s);
    }

    const XvfbSession xServer;
    const TempDir folder;
    const PtyPair line;
    const std::vector<std::string> environment;
    const fs::path program;
};

TEST(KilledProgram, JobToAFileIsPrintedWholeAfterTheNextStartThenNewData)
{
    const TempDir printerFolder;
    const fs::path printer = printerFolder / "printer.out";
    Installation installed(printer.string());
    const std::string job = JobText("before the kill");
    {
        Process program({installed.program.string()}, installed.environment);
        const unsigned long window = WaitForMainWindow(installed.environment);
        ASSERT_TRUE(ClickStartPrint(installed.environment, window, printer));
        installed.line.send(job);
        ASSERT_TRUE(WaitForSize(printer, job.size(), 10s));
        ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(installed.JobFolder()) == job.size(); }));
        Kill(program);
    }

    Process program({installed.program.string()}, installed.environment);
    ASSERT_TRUE(DismissWarning(installed.environment)) << "no box says a job is left";
    const unsigned long window = WaitForMainWindow(installed.environment);
    ASSERT_TRUE(ClickStartPrint(installed.environment, window, printer));
    installed.line.send("new data");
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(printer) == job + "new data"; }, 20s))
        << ReadFileBytes(printer).size() << " bytes printed";
}

TEST(KilledProgram, JobToANetworkPrinterIsSentAgainAsAJobOfItsOwnThenNewData)
{
    JobListener printer;
    Installation installed("socket://" + printer.Address());
    const std::string job = JobText("before the kill");
    {
        Process program({installed.program.string()}, installed.environment);
        installed.StartPrint();
        installed.line.send(job);
        ASSERT_TRUE(WaitUntil([&] { return printer.BytesInProgress() == job.size(); }, 10s));
        ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(installed.JobFolder()) == job.size(); }));
        Kill(program);
    }
    // The printer prints what the cut connection brought, as printers do.
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 1; }));

    Process program({installed.program.string()}, installed.environment);
    ASSERT_TRUE(DismissWarning(installed.environment)) << "no box says a job is left";
    const unsigned long window = WaitForMainWindow(installed.environment);
    ClickAt(installed.environment, window, 60, 76);
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 2; }, 20s));
    installed.line.send("new data");
    // The new job ends at "Print Complete", 5 to 10 s after its last byte.
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 3; }, 30s));
    EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{job, job, "new data"}));
}

// An IPP printer ends a document at the connection's end and prints the job:
// the next run asks it after the job, and does not send it again.
TEST(KilledProgram, JobAnIppPrinterPrintedIsNotSentAgainAfterTheNextStart)
{
    IppEvePrinter printer;
    Installation installed(printer.Uri());
    const std::string job = JobText(std::string(IppEvePrinter::PostScriptHeader) + "before the kill");
    {
        Process program({installed.program.string()}, installed.environment);
        installed.StartPrint();
        installed.line.send(job);
        ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 1; }, 10s)) << printer.Log();
        ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(installed.JobFolder()) == job.size(); }));
        std::this_thread::sleep_for(1s); // its last byte reached the printer
        Kill(program);
    }
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs()[0].state == "completed"; }, 20s)) << printer.Log();

    Process program({installed.program.string()}, installed.environment);
    ASSERT_TRUE(DismissWarning(installed.environment)) << "no box says a job is left";
    const unsigned long window = WaitForMainWindow(installed.environment);
    ClickAt(installed.environment, window, 60, 76);
    ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(installed.JobFolder()) == 0; }, 20s));
    const std::string next = std::string(IppEvePrinter::PostScriptHeader) + "new data";
    installed.line.send(next);
    // The new job ends at "Print Complete", 5 to 10 s after its last byte.
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 2 && printer.Jobs()[1].state == "completed"; }, 30s))
        << printer.Log();
    const std::vector<std::string> documents = printer.Documents();
    ASSERT_EQ(documents.size(), 2u) << "the job is printed once, then the new one";
    EXPECT_TRUE(documents[0] == job);
    EXPECT_TRUE(documents[1] == next);
}

// Killed while a job was being written into the folder: no job's name shows
// a part of it; the next run writes it whole, once, then the new data.
TEST(KilledProgram, JobToAFolderIsThereOnceAndWholeAfterTheNextStart)
{
    const TempDir printer;
    Installation installed(printer.path().string() + "/");
    const std::string job = JobText("before the kill");
    {
        Process program({installed.program.string()}, installed.environment);
        installed.StartPrint();
        installed.line.send(job);
        ASSERT_TRUE(WaitUntil([&] {
            const auto parts = FilesIn(printer.path(), true);
            return parts.size() == 1 && SizeOrZero(printer / parts[0]) == job.size();
        }, 10s));
        ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(installed.JobFolder()) == job.size(); }));
        Kill(program);
    }
    EXPECT_TRUE(FilesIn(printer.path()).empty()) << "a job's name before the job's end";

    Process program({installed.program.string()}, installed.environment);
    ASSERT_TRUE(DismissWarning(installed.environment)) << "no box says a job is left";
    const unsigned long window = WaitForMainWindow(installed.environment);
    ClickAt(installed.environment, window, 60, 76);
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(printer.path()).size() == 1; }, 20s));
    EXPECT_TRUE(JobsIn(printer.path()) == std::vector<std::string>{job});
    EXPECT_TRUE(FilesIn(printer.path(), true).empty()) << "the killed run's part is gone";
    installed.line.send("new data");
    // The new job ends at "Print Complete", 5 to 10 s after its last byte.
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(printer.path()).size() == 2; }, 30s));
    EXPECT_TRUE(JobsIn(printer.path()) == (std::vector<std::string>{job, "new data"}));
    const std::vector<std::string> names = FilesIn(printer.path());
    for (const std::string& name : names)
        EXPECT_TRUE(name.starts_with("COM2-") && name.ends_with(".prn")) << name;
}

// Killed with a job taken but not yet ended, printing into a folder as PDFs:
// the next run renders the job and files its PDF once.
TEST(KilledProgram, JobPrintedAsAPdfIsInTheFolderOnceAfterTheNextStart)
{
    const TempDir printer;
    Installation installed(printer.path().string() + "/");
    std::ofstream(installed.folder / "QUARVEN_PRINT.Ini", std::ios::app) << "PRINTFORMAT=pdf\n";
    const std::string job = "Ticket 0815\r\nGross 31.2 t\r\n";
    {
        Process program({installed.program.string()}, installed.environment);
        installed.StartPrint();
        installed.line.send(job);
        ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(installed.JobFolder()) == job.size(); }, 10s));
        Kill(program);
    }
    EXPECT_TRUE(FilesIn(printer.path(), true).empty()) << "nothing filed before the job's end";

    Process program({installed.program.string()}, installed.environment);
    ASSERT_TRUE(DismissWarning(installed.environment)) << "no box says a job is left";
    const unsigned long window = WaitForMainWindow(installed.environment);
    ClickAt(installed.environment, window, 60, 76);
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(printer.path()).size() == 1; }, 20s));
    const std::string name = FilesIn(printer.path())[0];
    EXPECT_TRUE(name.starts_with("COM2-") && name.ends_with(".pdf")) << name;
    EXPECT_NE(TextOf(printer / name).find("Gross 31.2 t"), std::string::npos);
    std::this_thread::sleep_for(2s); // a second copy would come now
    EXPECT_EQ(FilesIn(printer.path()).size(), 1u);
    EXPECT_TRUE(FilesIn(printer.path(), true).empty());
}

} // namespace
