// The end of a job on a printer's raw port, against real listeners: a printer
// that shuts its sending side at once and reads on gets each job once and
// confirms it; one that closes every connection at once never confirms a job,
// and its job is counted when given up.
#include "util/ChannelFixture.h"
#include "util/JobListener.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SocketJobEndTest : public ChannelFixture {
protected:
    void PrintJob(const std::string& job)
    {
        Write(job);
        OnUi([&] { channel.EndJob(); });
    }
};

TEST_F(SocketJobEndTest, HalfClosingPrinterGetsEachJobOnceAndConfirmsIt)
{
    JobListener printer(JobListener::HalfClosesAtAccept);
    Open("socket://" + printer.Address());
    const std::vector<std::string> jobs = {RandomBytes(100000, 7), AllByteValues(3)};
    for (std::size_t n = 0; n < jobs.size(); ++n) {
        PrintJob(jobs[n]);
        ASSERT_TRUE(WaitForReports(n + 1));
        EXPECT_EQ(Reports()[n], "JobEnded:|0");
    }
    Close();
    ASSERT_TRUE(WaitUntilClosed());
    std::vector<std::string> printed;
    for (const std::string& job : printer.Jobs())
        if (!job.empty()) // a connection that carried nothing prints nothing
            printed.push_back(job);
    EXPECT_EQ(printed, jobs);
    EXPECT_EQ(Reports().back(), "Closed:|0|dropped 0");
}

TEST_F(SocketJobEndTest, PrinterThatClosesAtOnceNeverConfirmsAndTheJobIsCounted)
{
    JobListener printer(JobListener::ClosesAtOnce);
    Open("socket://" + printer.Address());
    const std::string job = RandomBytes(5000, 8);
    PrintJob(job);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports()[0].substr(0, Reports()[0].find('|')), "Failing:Printer not reachable (" + printer.Address() + ")");
    std::this_thread::sleep_for(2500ms); // tried again meanwhile, never confirmed
    Close();
    ASSERT_TRUE(WaitUntilClosed(30s));
    for (const std::string& report : Reports())
        EXPECT_EQ(report.find("JobEnded"), std::string::npos) << report;
    const std::string last = Reports().back();
    EXPECT_EQ(last.substr(0, last.find('|')),
              "Closed:Printer not responding: " + std::to_string(job.size()) + " bytes of the job were not printed");
}

} // namespace
