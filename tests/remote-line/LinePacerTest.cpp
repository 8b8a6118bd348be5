#include "LinePacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = LinePacer::Clock;

TEST(LinePacer, ChunksCarryWhatTheLineCarriesInATickAndAtLeastOneByte)
{
    const std::pair<unsigned, std::size_t> cases[] = {{9600, 48}, {115200, 576}, {600, 3}, {50, 1}};
    for (const auto& [baud, chunk] : cases)
        EXPECT_EQ(LinePacer(baud).ChunkSize(), chunk) << baud << " bits/s";
    EXPECT_EQ(LinePacer(9600).Duration(960), 1s); // 10 bits a byte
}

// Sends `total` bytes as fast as the pace allows, with a clock that jumps
// straight to each send time; returns when the last chunk went.
Clock::duration SendAll(LinePacer& pace, std::size_t total, Clock::time_point start)
{
    Clock::time_point now = start;
    for (std::size_t sent = 0; sent < total;) {
        now = pace.NextSendTime(now);
        const std::size_t chunk = std::min(pace.ChunkSize(), total - sent);
        // What has gone out by now is never more than the line carried since
        // the start, plus the one chunk that goes at once.
        EXPECT_LE(sent, pace.ChunkSize() + 960 * std::chrono::duration<double>(now - start).count());
        pace.Sent(chunk, now);
        sent += chunk;
    }
    return now - start;
}

TEST(LinePacer, AJobTakesTheTimeTheLineNeedsForIt)
{
    LinePacer pace(9600);
    const Clock::time_point start{};
    // 9,600 bytes at 960 bytes/s: the last of 200 chunks goes 199 chunk-times in.
    EXPECT_EQ(SendAll(pace, 9600, start), 199 * 50ms);
}

TEST(LinePacer, WakingLateKeepsTheScheduleButAnIdleLineGainsNoCredit)
{
    LinePacer pace(9600);
    const Clock::time_point start{};
    pace.Sent(48, start);
    EXPECT_EQ(pace.NextSendTime(start), start + 50ms);
    pace.Sent(48, start + 50ms + 3ms); // woke 3 ms late
    EXPECT_EQ(pace.NextSendTime(start + 53ms), start + 100ms);

    const Clock::time_point later = start + 10s; // the job's source was idle
    EXPECT_EQ(pace.NextSendTime(later), later);
    pace.Sent(48, later);
    EXPECT_EQ(pace.NextSendTime(later), later + 50ms);
}

} // namespace
