// When a wait must end, as the port watcher and the printer writer ask it.
// The spans are an hour wide: no case depends on how fast it runs.
#include "rtl/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr Deadline::Milliseconds Cap = 5s;

struct Case {
    std::string name;
    Deadline deadline;
    bool never;
    bool passed;
    Deadline::Milliseconds left; // with Cap
    bool pollWaitsForEver;       // -1
    bool pollReturnsAtOnce;      // 0
};

TEST(Deadline, SaysWhetherItPassedAndWhatIsLeft)
{
    const auto now = Deadline::Clock::now();
    const std::vector<Case> cases = {
        {"never", Deadline::Never(), true, false, Cap, true, false},
        {"passed", Deadline::At(now - 1h), false, true, 0ms, false, true},
        {"an hour on", Deadline::In(1h), false, false, Cap, false, false},
        {"an hour on, the earlier of it and never", Deadline::Never().Earlier(Deadline::At(now + 1h)), false, false,
         Cap, false, false},
        {"passed, the earlier of it and an hour on", Deadline::At(now + 1h).Earlier(Deadline::At(now - 1h)), false,
         true, 0ms, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.deadline.IsNever(), c.never);
        EXPECT_EQ(c.deadline.Passed(), c.passed);
        EXPECT_EQ(c.deadline.Left(Cap), c.left);
        EXPECT_EQ(c.deadline.PollTimeoutMs() == -1, c.pollWaitsForEver);
        EXPECT_EQ(c.deadline.PollTimeoutMs() == 0, c.pollReturnsAtOnce);
    }
}

// poll(2) counts in an int: a deadline further on waits as long as it can.
TEST(Deadline, PollWaitsWhatIsLeftAsFarAsAnIntCounts)
{
    const auto now = Deadline::Clock::now();
    const int hourMs = Deadline::At(now + 1h).PollTimeoutMs();
    EXPECT_GT(hourMs, 3'500'000);
    EXPECT_LE(hourMs, 3'600'000);
    EXPECT_EQ(Deadline::At(now + 1000h).PollTimeoutMs(), std::numeric_limits<int>::max());
}

} // namespace
