// Print periods one after another, each START PRINT, a long random job,
// "Print Complete" and TEST MODE, with bytes arriving in test mode between
// them: each period's printer file holds exactly that period's job.
// VELLORAN_SOAK_MIB sets the bytes of all periods together (2 MiB by default).
#include "RelayFixture.h"

#include "util/RandomFeed.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// Waits while the file grows, until it holds `size` bytes.
bool PrinterFileReaches(const std::string& path, std::uintmax_t size)
{
    const auto sizeNow = [&] {
        std::error_code missing;
        const auto bytes = std::filesystem::file_size(path, missing);
        return missing ? 0 : bytes;
    };
    for (auto seen = sizeNow(); seen < size; seen = sizeNow()) {
        if (!QTest::qWaitFor([&] { return sizeNow() != seen; }, 20000))
            return false;
    }
    return sizeNow() == size;
}

TEST_F(RelayFixture, EachPrintPeriodsFileHoldsExactlyThatPeriodsJob)
{
    constexpr int Periods = 4;
    StartUsual();
    for (int period = 1; period <= Periods; ++period) {
        SendBatch("dropped in test mode");
        ClickStart();
        // The printer is opened on the writer thread once the last period's
        // channel has closed: until then the file still holds that period's
        // job, which is just as long as this one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterFileReaches(PrinterPath(), 0); }, 20000))
            << "period " << period;
        const RandomFeed job(period, SoakBytes(2) / Periods);
        std::atomic<bool> played{false};
        // Asked to stop and joined when it goes, also on a failed assertion.
        std::jthread remote([&](std::stop_token stop) { played = job.PlayInto(line.masterFd(), stop); });
        const bool arrived = PrinterFileReaches(PrinterPath(), job.Total());
        // The window's thread goes on handling notices until the remote
        // machine has sent all: it may be held back by the handshake.
        ASSERT_TRUE(QTest::qWaitFor([&] { return played.load(); }, 60000)) << "period " << period;
        ASSERT_TRUE(arrived) << "period " << period;
        // The writer counts bytes as taken just after the file has them.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form->Cm1.AllNoticed() && PrinterChannel.Unwritten() == 0; }, 10000));
        Tick(); // sees the job's last notices
        Tick(); // quiet
        EXPECT_EQ(State().status, "Print Complete") << "period " << period;
        EXPECT_EQ(job.CompareWith(PrinterPath()), "") << "period " << period;
        ClickTest();
        EXPECT_EQ(State().status, "Test Mode") << "period " << period;
    }
    EXPECT_TRUE(presenter.boxes.empty());
}

} // namespace
