// Print queues and network printers at their own layer, against real ones: a
// listener playing a printer's raw port, and a private CUPS scheduler whose
// raw queue prints to such a listener. Each job arrives whole and as a job of
// its own, its end is confirmed only once the printer or server has it, and
// a printer that goes away in the middle of a job gets it again, whole, once
// it is back. Run under ThreadSanitizer with the rest of the printer suite.
#include "ShortTimings.h"
#include "util/ChannelFixture.h"
#include "util/JobListener.h"
#include "util/LocalPrintServer.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string Queue = "relay";

// One scheduler for the suite (starting one takes a while), and one printer
// behind its queue; the tests count the jobs the printer has in all.
class RemoteDestinationTest : public ChannelFixture {
protected:
    RemoteDestinationTest() : ChannelFixture(ShortTimings()) {}

    static void SetUpTestSuite()
    {
        server = std::make_unique<LocalPrintServer>(Queue);
        printer = &server->Printer();
        cupsd = &server->Cupsd();
    }
    static void TearDownTestSuite() { server.reset(); }

    // Hands `job` over, ends it, and waits for its end to be confirmed.
    void PrintJob(const std::string& job)
    {
        const std::size_t reports = Reports().size();
        Write(job);
        EXPECT_FALSE(OnUi([&] { return channel.EndJob(); })); // not before the printer has it
        ASSERT_TRUE(WaitForReports(reports + 1, 30s));
        EXPECT_EQ(Reports().back(), "JobEnded:|0");
    }

    static inline std::unique_ptr<LocalPrintServer> server;
    static inline JobListener* printer = nullptr;
    static inline PrivateCupsd* cupsd = nullptr;
};

TEST_F(RemoteDestinationTest, EveryFormGetsEachJobWholeAndConfirmsItsEnd)
{
    for (const std::string& name : {"socket://" + printer->Address(), "cups:" + Queue,
                                    "ipp://127.0.0.1:" + std::to_string(cupsd->Port()) + "/printers/" + Queue}) {
        SCOPED_TRACE(name);
        ClearReports();
        const std::size_t before = printer->Jobs().size();
        const std::string first = AllByteValues(300); // 76800 bytes, every value
        const std::string second = RandomBytes(100000, 7);
        Open(name);
        PrintJob(first);
        PrintJob(second);
        Close();
        ASSERT_TRUE(WaitUntilClosed(30s));
        EXPECT_EQ(Reports().back(), "Closed:|0|dropped 0");
        ASSERT_TRUE(WaitUntil([&] { return printer->Jobs().size() == before + 2; }, 30s)) << cupsd->Log();
        const std::vector<std::string> jobs = printer->Jobs();
        EXPECT_TRUE(jobs[before] == first);
        EXPECT_TRUE(jobs[before + 1] == second);
    }
}

// The printer resets the connection in the middle of a job and is down for a
// while: the failure is reported once, and once the printer is back it gets
// the job again from its first byte, as one job.
TEST_F(RemoteDestinationTest, PrinterGoneMidJobGetsTheJobWholeOnceItIsBack)
{
    JobListener own;
    const std::string job = RandomBytes(8000, 9);
    Open("socket://" + own.Address());
    Write(job.substr(0, 3000));
    ASSERT_TRUE(WaitUntil([&] { return own.BytesInProgress() == 3000; }));
    own.GoDown();
    Write(job.substr(3000));
    OnUi([&] { channel.EndJob(); });
    ASSERT_TRUE(WaitForReports(1, 30s));
    EXPECT_TRUE(Reports()[0].starts_with("Failing:Printer not reachable (" + own.Address() + ")|")) << Reports()[0];
    std::this_thread::sleep_for(500ms); // a few reconnects in vain
    own.ComeBack();
    ASSERT_TRUE(WaitUntil([&] { return Reports().back() == "JobEnded:|0"; }, 30s)) << Reports().back();
    EXPECT_EQ(Reports(), (std::vector<std::string>{Reports()[0], "Taking:|0", "JobEnded:|0"}));
    // The listener records a job just after it closed the connection.
    ASSERT_TRUE(WaitUntil([&] { return !own.Jobs().empty(); }));
    ASSERT_EQ(own.Jobs().size(), 1u);
    EXPECT_TRUE(own.Jobs()[0] == job);
    Close();
    ASSERT_TRUE(WaitUntilClosed(30s));
}

} // namespace
