/*
 * Combines a flag and an earliest cancel time, either of which stops a wait. Cancelled turns a
 * passed time into the flag.
 */
#include "printer/channel/CancelFlag.h"

namespace {

using Clock = Deadline::Clock;

Clock::time_point FromTicks(Clock::rep ticks)
{
    return Clock::time_point(Clock::duration(ticks));
}

} // namespace

void CancelFlag::Cancel()
{
    std::atomic_ref<int>(flag_).store(1);
}

void CancelFlag::CancelAt(Clock::time_point when)
{
    const Clock::rep ticks = when.time_since_epoch().count();
    Clock::rep current = cancelAt_.load();
    // A failed exchange reloads current, so a later time never replaces an earlier one: with 10 s
    // stored, 12 s changes nothing and 8 s is taken.
    while (ticks < current && !cancelAt_.compare_exchange_weak(current, ticks)) {
    }
}

bool CancelFlag::Cancelled()
{
    if (std::atomic_ref<int>(flag_).load() != 0)
        return true;
    if (!Deadline::At(FromTicks(cancelAt_.load())).Passed())
        return false;
    Cancel(); // so that libcups sees it too
    return true;
}

Deadline CancelFlag::Until() const
{
    if (std::atomic_ref<int>(flag_).load() != 0)
        return Deadline::At(Clock::time_point::min());
    return Deadline::At(FromTicks(cancelAt_.load()));
}
