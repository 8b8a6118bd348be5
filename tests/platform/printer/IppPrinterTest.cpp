// A real IPP printer (ippeveprinter) that hangs, refuses a document, or
// completes a job the channel was not told of: the channel's waits on it end
// within their bounds, and every job reaches the printer exactly once.
#include "ShortTimings.h"
#include "printer/spool/JobFolder.h"
#include "printer/spool/JobRecord.h"
#include "util/ChannelFixture.h"
#include "util/IppEvePrinter.h"
#include "util/JobListener.h"
#include "util/PrivateCupsd.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A job the printer takes: PostScript, by its first bytes.
std::string PrintableJob(std::size_t bytes, unsigned seed)
{
    return IppEvePrinter::PostScriptHeader + RandomBytes(bytes, seed);
}

std::vector<std::string> StatesOf(const std::vector<IppEvePrinter::Job>& jobs)
{
    std::vector<std::string> states;
    for (const auto& job : jobs)
        states.push_back(job.state);
    return states;
}

class IppPrinterTest : public ChannelFixture {
protected:
    IppPrinterTest() : ChannelFixture(ShortTimings()) {}

    // Closes the channel and waits for it to be closed; says how long that took.
    Clock::duration CloseAndWait()
    {
        const auto start = Clock::now();
        Close();
        EXPECT_TRUE(WaitUntilClosed(40s));
        return Clock::now() - start;
    }

    // Keeps the jobs of the channels opened from now on in the folder "jobs",
    // opened afresh as a new run of the program does.
    void UseJobFolder() { UseFolder(dir / "jobs"); }
    std::vector<std::filesystem::path> JobFiles() const { return JobFilesIn(dir / "jobs"); }
    // Hands `job` over to `printer`, with a job folder, and waits until the
    // printer has made the job and every byte is sent.
    void SendWithAJobFolder(const IppEvePrinter& printer, const std::string& job)
    {
        UseJobFolder();
        Open(printer.Uri());
        Write(job);
        ASSERT_TRUE(WaitUntil([&] { return printer.Jobs().size() == 1; }, 10s)) << printer.Log();
        // Every byte at the printer (it writes the document as it reads it);
        // only the document's end is still to come.
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<std::string> documents = printer.Documents();
            return documents.size() == 1 && documents[0].size() == job.size();
        }, 10s)) << printer.Log();
    }

    const PrinterTimings timings_ = ShortTimings();
};

// The printer hangs (SIGSTOP) while the channel is connected to it, and a job
// comes: its Create-Job waits for an answer that never comes. The close ends
// within its bound, and the job's failure is reported once.
TEST_F(IppPrinterTest, CloseEndsWithinItsBoundWhileAStoppedPrinterHoldsAJob)
{
    IppEvePrinter printer;
    Open(printer.Uri());
    std::this_thread::sleep_for(1s); // connected, the printer's attributes read
    printer.Pause();
    Write(RandomBytes(32000, 5));
    OnUi([&] { channel.EndJob(); });
    std::this_thread::sleep_for(1s); // the writer waits for Create-Job's answer
    const auto took = CloseAndWait();
    std::printf("close, stopped ippeveprinter: %.3f s\n", std::chrono::duration<double>(took).count());
    EXPECT_LT(took, timings_.CloseBound() + 1s);
    // The exchange's limit passed before the close's: one failure, then the close.
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "Failing:Printer not reachable (127.0.0.1:" + std::to_string(printer.Port()) + ")|110",
                             "Closed:Printer not responding: 32000 bytes of the job were not printed|110|dropped 32000"}));
    printer.Continue();
}

// The program is killed after the job's last byte reached the printer, before
// the job's end: the printer ends the document at the connection's end and
// prints the job. The next run asks the printer after the job its record
// names, finds it printed, and does not send it again.
TEST_F(IppPrinterTest, JobThePrinterPrintedBeforeTheProgramWasKilledIsNotSentAgain)
{
    IppEvePrinter printer;
    const std::string job = PrintableJob(32000, 6);
    SendWithAJobFolder(printer, job);
    ASSERT_EQ(JobFiles().size(), 1u);
    // Written before the document went, right after the printer made the job.
    const std::optional<JobRecord> record = ReadJobRecord(JobFiles()[0].string());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->printerJobId, printer.Jobs()[0].id);
    Crash(); // as after kill -9
    ASSERT_TRUE(WaitUntil([&] { return printer.Jobs()[0].state == "completed"; }, 20s))
        << printer.Jobs()[0].state << printer.Log();

    UseJobFolder();
    EXPECT_EQ(jobs->LeftoverCount(), 1u);
    Open(printer.Uri());
    ASSERT_TRUE(WaitUntil([&] { return JobFiles().empty(); }, 20s)) << printer.Log();
    const auto took = CloseAndWait();
    EXPECT_LT(took, timings_.CloseBound() + 1s);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Closed:|0|dropped 0"});
    EXPECT_EQ(printer.Jobs().size(), 1u);
    const std::vector<std::string> documents = printer.Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0] == job);
}

// The printer stops once the whole job was sent, before it confirmed the job:
// the channel gives up on it. The printer, continued, prints the job; the
// channel's next try asks after the job, finds it printed, and reports the
// job's end without sending it again.
TEST_F(IppPrinterTest, JobAPrinterPrintedAfterTheChannelGaveUpOnItIsNotSentAgain)
{
    IppEvePrinter printer;
    const std::string job = PrintableJob(32000, 7);
    SendWithAJobFolder(printer, job);
    printer.Pause();
    OnUi([&] { channel.EndJob(); });
    ASSERT_TRUE(WaitForReports(1, 20s));
    EXPECT_TRUE(Reports()[0].starts_with("Failing:Printer not reachable")) << Reports()[0];
    std::this_thread::sleep_for(1s); // tries to connect again in vain
    printer.Continue();
    ASSERT_TRUE(WaitUntil([&] { return Reports().back() == "JobEnded:|0"; }, 30s)) << Reports().back();
    EXPECT_TRUE(JobFiles().empty());
    const std::vector<IppEvePrinter::Job> jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "completed");
    const std::vector<std::string> documents = printer.Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0] == job);
    CloseAndWait();
}

// The same through a print queue (a private CUPS scheduler whose raw queue
// prints to a listener): the scheduler holds a job whose document the kill
// cut, waiting for the rest. The next run cancels it and sends the job again,
// so the printer behind the queue gets it once, whole.
TEST_F(IppPrinterTest, JobCutByAKillReachesThePrinterBehindAPrintQueueOnce)
{
    JobListener printer;
    PrivateCupsd cupsd;
    cupsd.AddRawQueue("relay", "socket://" + printer.Address());
    UseJobFolder();
    const std::string job = RandomBytes(32000, 10);
    const std::string queue = "ipp://127.0.0.1:" + std::to_string(cupsd.Port()) + "/printers/relay";
    Open(queue);
    Write(job);
    ASSERT_TRUE(WaitUntil([&] { return JobFiles().size() == 1 && ReadJobRecord(JobFiles()[0].string()).has_value(); }, 10s));
    std::this_thread::sleep_for(500ms); // every byte sent
    Crash(); // as after kill -9
    std::this_thread::sleep_for(1s); // the scheduler sees the connection's end

    UseJobFolder();
    Open(queue);
    ASSERT_TRUE(WaitUntil([&] { return JobFiles().empty(); }, 30s)) << cupsd.Log();
    CloseAndWait();
    EXPECT_EQ(Reports(), std::vector<std::string>{"Closed:|0|dropped 0"});
    ASSERT_TRUE(WaitUntil([&] { return !printer.Jobs().empty(); }, 30s)) << cupsd.Log();
    std::this_thread::sleep_for(2s); // a second copy would arrive meanwhile
    ASSERT_EQ(printer.Jobs().size(), 1u) << cupsd.Log();
    EXPECT_TRUE(printer.Jobs()[0] == job);
}

// The printer refuses the document's format: the job it made for it is
// cancelled, so that it does not hold the printer, and the printer's reason
// is reported, once, however often the job is tried again.
TEST_F(IppPrinterTest, RefusedDocumentHasItsJobCancelledAndThePrintersReasonReported)
{
    IppEvePrinter printer("image/pwg-raster");
    Open(printer.Uri());
    Write(PrintableJob(32000, 8));
    OnUi([&] { channel.EndJob(); });
    ASSERT_TRUE(WaitForReports(2, 20s));
    std::this_thread::sleep_for(1s); // tried again a few times
    // The warning of the open: raw jobs for a printer that names no language they are in.
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Records()[0].kind, PrinterReport::Warning);
    EXPECT_EQ(Reports()[1], "Failing:Printer refused the job (/ipp/print): Unsupported document-format mimeMediaType value.|5");
    const std::vector<IppEvePrinter::Job> jobs = printer.Jobs();
    ASSERT_GE(jobs.size(), 2u);
    for (const auto& job : jobs) {
        // The newest may be the try in flight now: made, refused, not yet cancelled.
        if (&job != &jobs.back() || job.state != "pending-held") {
            EXPECT_EQ(job.state, "canceled");
        }
        EXPECT_EQ(job.name, jobs[0].name) << "one job, however often tried";
    }
    CloseAndWait();
}

// The printer stops before it answered the job's Create-Job, and the channel
// gives up on it; continued, it makes the job and waits for a document that
// will not come. The channel's next try cancels that job (found by the job's
// name, which every attempt shares) and prints the job once.
TEST_F(IppPrinterTest, JobWhoseCreationWasNeverAnsweredIsCancelledAndTheJobPrintedOnce)
{
    IppEvePrinter printer;
    const std::string job = PrintableJob(32000, 9);
    Open(printer.Uri());
    std::this_thread::sleep_for(1s); // connected, the printer's attributes read
    printer.Pause();
    Write(job);
    OnUi([&] { channel.EndJob(); });
    ASSERT_TRUE(WaitForReports(1, 20s));
    printer.Continue();
    ASSERT_TRUE(WaitUntil([&] { return Reports().back() == "JobEnded:|0"; }, 30s)) << Reports().back();
    // The printer confirmed the document; it prints it a moment later.
    const std::vector<std::string> printed{"canceled", "completed"};
    EXPECT_TRUE(WaitUntil([&] { return StatesOf(printer.Jobs()) == printed; }, 10s));
    const std::vector<IppEvePrinter::Job> jobs = printer.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, jobs[1].name);
    const std::vector<std::string> documents = printer.Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0] == job);
    CloseAndWait();
}

} // namespace
