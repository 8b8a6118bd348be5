// The end of a job on a printer's raw port, against real listeners: a printer
// that shuts its sending side at once and reads on gets each job once and
// confirms it; one that closes every connection at once never confirms a job,
// and its job is counted when given up.
#include "ShortTimings.h"
#include "util/ChannelFixture.h"
#include "util/JobListener.h"
#include "rtl/UniqueFd.h"
#include "util/ReadFd.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SocketJobEndTest : public ChannelFixture {
protected:
    explicit SocketJobEndTest(const PrinterTimings& timings = {}) : ChannelFixture(timings) {}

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

namespace {

// With the limits short enough to wait one out.
class SocketJobEndShortLimitsTest : public SocketJobEndTest {
protected:
    SocketJobEndShortLimitsTest() : SocketJobEndTest(ShortTimings()) {}
};

// A raw printer the test plays step by step on a listening socket of its
// own: it accepts a connection when told, and does with it what the test does.
class HandPlayedPrinter {
public:
    HandPlayedPrinter() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::listen(listener_.get(), 4) == 0
            && ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The next connection, or none when nothing connects within 10 s.
    UniqueFd Accept()
    {
        pollfd entry{listener_.get(), POLLIN, 0};
        if (::poll(&entry, 1, 10000) != 1)
            return UniqueFd();
        return UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    UniqueFd listener_;
    std::uint16_t port_ = 0;
};

// A raw printer may close a connection left idle, here the one made at the
// open: the job goes on a new connection, with no failure shown.
TEST_F(SocketJobEndTest, AnIdleConnectionThePrinterDroppedIsNotUsedForTheJob)
{
    JobListener printer;
    Open("socket://" + printer.Address());
    ASSERT_TRUE(WaitUntil([&] { return printer.Connections() == 1; }));
    printer.GoDown(); // resets the idle connection
    printer.ComeBack();
    // The job comes a while after the printer dropped the connection: the
    // reset, sent on loopback, may otherwise reach our socket only after the
    // job's first write, which then fails, as it does with a printer that
    // drops the connection at the very moment the job starts.
    std::this_thread::sleep_for(200ms);
    const std::string job = RandomBytes(5000, 9);
    PrintJob(job);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"JobEnded:|0"});
    ASSERT_EQ(printer.Jobs().size(), 1u);
    EXPECT_TRUE(printer.Jobs()[0] == job);
}

// A printer that shuts its sending side during a job has not got the job
// while bytes of it wait unacknowledged in the connection: here it reads
// nothing more, and it is a printer not responding, not one that has the
// job. The job goes again, whole, and ends once the printer took every byte.
TEST_F(SocketJobEndShortLimitsTest, AJobEndsOnlyOnceThePrinterAcknowledgedEveryByte)
{
    HandPlayedPrinter printer;
    Open("socket://" + printer.Address());
    const UniqueFd first = printer.Accept();
    ASSERT_TRUE(first.valid());
    const std::string job = RandomBytes(1024 * 1024, 10); // far more than its receive buffer holds
    PrintJob(job);
    pollfd jobArrives{first.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&jobArrives, 1, 10000), 1) << "the job did not come on the connection made at the open";
    ::shutdown(first.get(), SHUT_WR);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports()[0], "Failing:Printer not responding|0");

    const UniqueFd second = printer.Accept();
    ASSERT_TRUE(second.valid()) << "the job was not sent again";
    EXPECT_TRUE(ReadUpTo(second.get(), job.size(), 10s) == job);
    ::shutdown(second.get(), SHUT_WR);
    EXPECT_TRUE(WaitUntil([&] { return Reports().back() == "JobEnded:|0"; }));
}

} // namespace
