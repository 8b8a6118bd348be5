#pragma once
// Every time limit of the window, in one place, as PrinterTimings
// (printer/channel/PrinterTimings.h) holds the printer side's and SerialTimings
// (serial/SerialTimings.h) the serial side's. In milliseconds where a TTimer
// takes them.
//
// Leaving print mode (TEST MODE) and closing the window have no limit of
// their own: TEST MODE returns at once, and the close waits, repainting, for
// the printer channel's Closed report, which comes within
// PrinterTimings::CloseBound().
//
// Threads: constants; any thread (the window's uses them).
#include <chrono>

struct WindowTimings {
    // Timer1's interval, the window's tick: a tick that sees no batch since
    // the last one, and nothing unread on the port, ends the job.
    static constexpr int JobEndTickMs = 5000;
    // While print mode asked at start (STARTPRINT, --headless) fails, START
    // PRINT is tried again after this.
    static constexpr int StartPrintRetryMs = 10000;
    // While bytes flow, a run without a window tells systemd the count of
    // bytes printed at most once per this.
    static constexpr std::chrono::seconds ByteCountInterval{1};
};
