// A real IPP printer (ippeveprinter) that hangs, refuses a document, or
// completes a job the channel was not told of: the channel's waits on it end
// within their bounds, and every job reaches the printer exactly once.
#include "ChannelFixture.h"
#include "ShortTimings.h"
#include "util/IppEvePrinter.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> StatesOf(const std::vector<IppEvePrinter::Job>& jobs)
{
    std::vector<std::string> states;
    for (const auto& job : jobs)
        states.push_back(job.state);
    return states;
}

class IppPrinterTest : public PrinterOutputTest {
protected:
    IppPrinterTest() : PrinterOutputTest(ShortTimings()) {}

    // Closes the channel and waits for it to be closed; says how long that took.
    Clock::duration CloseAndWait()
    {
        const auto start = Clock::now();
        Close();
        EXPECT_TRUE(WaitUntilClosed(40s));
        return Clock::now() - start;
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

} // namespace
