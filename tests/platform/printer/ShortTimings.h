#pragma once
// Printer limits short enough that a test waiting one out (a close limit, a
// connect or a job's end that never comes, the rest after a failure) takes a
// second or two, not ten or thirty. The margins for libcups's own waits and
// the stall limit stay as they are.
#include "printer/channel/PrinterTimings.h"

#include <chrono>

inline PrinterTimings ShortTimings()
{
    using namespace std::chrono_literals;
    PrinterTimings timings;
    timings.closeIdle = 500ms;
    timings.closeTotal = 2s;
    timings.retryStep = 200ms;
    timings.connect = 1s;
    timings.socketJobEnd = 2s;
    timings.exchange = 2s;
    timings.catchUpStall = 2s;
    return timings;
}
