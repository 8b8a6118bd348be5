// Printers and print servers that get stuck, played by real listeners and a
// private CUPS scheduler: abandoning the channel and closing it end within
// their bounds whatever the other side does, and a job whose end the printer
// never confirms is a failure, never a silent success. The bounds asserted
// are generous liveness bounds (a hang is what fails), not speed goals.
#include "ShortTimings.h"
#include "printer/channel/PrinterTimings.h"
#include "util/ChannelFixture.h"
#include "util/JobListener.h"
#include "util/PrivateCupsd.h"
#include "util/StuckPeer.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stuck printer and the address that reaches it.
struct StuckCase {
    std::string what;
    StuckPeer::Kind kind;
    std::string scheme; // "socket" or "ipp"
    std::size_t jobBytes;

    std::string AddressOf(const StuckPeer& peer) const
    {
        return scheme == "ipp" ? "ipp://" + peer.Address() + "/printers/stuck" : "socket://" + peer.Address();
    }
};

const std::vector<StuckCase> StuckCases = {
    {"socket printer that never reads", StuckPeer::NeverReads, "socket", 4 * 1024 * 1024},
    {"socket printer that reads and never closes", StuckPeer::NeverCloses, "socket", 32000},
    {"socket printer whose connect is never answered", StuckPeer::NeverAccepts, "socket", 32000},
    {"IPP server that never answers", StuckPeer::NeverCloses, "ipp", 32000},
    {"IPP server whose connect is never answered", StuckPeer::NeverAccepts, "ipp", 32000},
    {"IPP server that stops in the middle of an answer", StuckPeer::AnswersHalf, "ipp", 32000},
};

class StuckPrinterTest : public ChannelFixture {
protected:
    explicit StuckPrinterTest(const PrinterTimings& timings = {}) : ChannelFixture(timings), timings_(timings) {}

    // Opens `address`, hands a job over and asks for its end; then gives the
    // writer time to be caught in whatever wait the printer leaves it in.
    void StartJob(const std::string& address, std::size_t bytes)
    {
        ClearReports();
        Open(address);
        Write(RandomBytes(bytes, 3));
        OnUi([&] { channel.EndJob(); });
        std::this_thread::sleep_for(500ms);
    }

    // Closes the channel and waits for it to be closed; says how long that
    // took (the measure of `what`) and that it kept within the close bound.
    void CloseWithinTheBound(const std::string& what)
    {
        const auto start = Clock::now();
        Close();
        ASSERT_TRUE(WaitUntilClosed(40s));
        const auto took = Clock::now() - start;
        std::printf("close, %s: %.3f s\n", what.c_str(), std::chrono::duration<double>(took).count());
        EXPECT_LT(took, timings_.CloseBound() + 1s);
    }

    // How long `action`, run on the window's thread, took.
    Clock::duration TimeOf(const std::function<void()>& action)
    {
        const auto start = Clock::now();
        OnUi(action);
        return Clock::now() - start;
    }

    const PrinterTimings timings_;
};

// The same printers with short limits: the same is asserted, and the limits
// waited out take a second or two.
class StuckPrinterShortLimitsTest : public StuckPrinterTest {
protected:
    StuckPrinterShortLimitsTest() : StuckPrinterTest(ShortTimings()) {}
};

TEST_F(StuckPrinterTest, AbandonReturnsAtOnceWhateverThePrinterDoes)
{
    for (const StuckCase& c : StuckCases) {
        SCOPED_TRACE(c.what);
        StuckPeer peer(c.kind);
        StartJob(c.AddressOf(peer), c.jobBytes);
        const auto took = TimeOf([&] { channel.Abandon(); });
        std::printf("abandon, %s: %.3f s\n", c.what.c_str(), std::chrono::duration<double>(took).count());
        EXPECT_LT(took, timings_.abandonBound + 1s);
        EXPECT_EQ(Reports(), std::vector<std::string>{});
        RecordReports(); // Abandon let go of them
    }
}

TEST_F(StuckPrinterShortLimitsTest, CloseEndsWithinItsLimitsWhateverThePrinterDoes)
{
    for (const StuckCase& c : StuckCases) {
        SCOPED_TRACE(c.what);
        StuckPeer peer(c.kind);
        StartJob(c.AddressOf(peer), c.jobBytes);
        CloseWithinTheBound(c.what);
        // Nothing reached a printer that confirmed it: that is never success.
        const std::vector<std::string> reports = Reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_NE(reports.back(), "Closed:|0|dropped 0");
    }
}

// The printer goes away in the middle of a job and its address then drops
// every connect: the close is not lengthened by a reconnect in progress, nor
// by another one to end the job.
TEST_F(StuckPrinterTest, CloseIsNotLengthenedByConnectsToAPrinterThatWentAway)
{
    auto printer = std::make_unique<JobListener>();
    const std::uint16_t port = printer->Port();
    Open("socket://" + printer->Address());
    Write(AllByteValues(4));
    ASSERT_TRUE(WaitUntil([&] { return printer->BytesInProgress() == 1024; }));
    printer.reset();
    StuckPeer blackhole(StuckPeer::NeverAccepts, port);
    Write("the rest");
    // The printer's reset shows at the latest when the job's end is asked for.
    OnUi([&] { channel.EndJob(); });
    ASSERT_TRUE(WaitForReports(1));
    std::this_thread::sleep_for(1500ms); // into the reconnect, after the rest that follows a failure
    CloseWithinTheBound("socket printer gone mid-job, connects then dropped");
    EXPECT_EQ(Reports().back(), "Closed:Printer not responding: 1032 bytes of the job were not printed|110|dropped 1032");
}

TEST_F(StuckPrinterShortLimitsTest, SocketJobWhoseEndThePrinterNeverConfirmsIsAFailure)
{
    StuckPeer peer(StuckPeer::NeverCloses);
    const std::string job = RandomBytes(32000, 4);
    Open("socket://" + peer.Address());
    Write(job);
    OnUi([&] { channel.EndJob(); });
    // In print mode: reported once the end's limit has passed, the job kept.
    // A stall has no system error.
    ASSERT_TRUE(WaitForReports(1, 45s));
    EXPECT_EQ(Reports()[0], "Failing:Printer not responding|0");
    Close();
    ASSERT_TRUE(WaitUntilClosed(30s));
    EXPECT_EQ(Reports().back(), "Closed:Printer not responding: " + std::to_string(job.size())
                                    + " bytes of the job were not printed|0|dropped "
                                    + std::to_string(job.size()));
}

// A print server that answers every request, but only after 1.5 s each (a
// relay to a private scheduler): waiting on it is not taken for a stall, the
// job arrives whole, and the close still ends within its limits.
TEST_F(StuckPrinterTest, SlowPrintServerGetsTheJobWithinTheCloseLimits)
{
    JobListener printer;
    PrivateCupsd cupsd;
    cupsd.AddRawQueue("relay", "socket://" + printer.Address());
    StuckPeer slow(StuckPeer::SlowRelay, 0, cupsd.Port(), 1500ms);
    const std::string job = AllByteValues(8);
    Open("ipp://" + slow.Address() + "/printers/relay");
    Write(job);
    OnUi([&] { channel.EndJob(); });
    CloseWithinTheBound("IPP server answering after 1.5 s");
    EXPECT_EQ(Reports(), std::vector<std::string>{"Closed:|0|dropped 0"}) << cupsd.Log();
    ASSERT_TRUE(WaitUntil([&] { return !printer.Jobs().empty(); }, 30s)) << cupsd.Log();
    EXPECT_TRUE(printer.Jobs()[0] == job);
}

} // namespace
