#pragma once
// CPU used by the relays at the real line pace: 115200 bits/s carry 11,520
// bytes a second, which a UART hands over in small pieces. This is what a
// user pays all day, unlike the throughput figure.
#include "ThreadTimes.h"

#include <chrono>
#include <sys/types.h>
#include <vector>

struct LinePaceCpu {
    double programPercent = 0; // of one core, every thread of this process but the caller
    double socatPercent = 0;   // of one core, the socat process
    std::vector<ThreadCpu> threads; // by thread, wake-ups per piece
};

constexpr int LineBytesPerSecond = 11520;
constexpr int LinePieceBytes = 16;

// Feeds both relays the same bytes at the line pace, in LinePieceBytes
// pieces, for `span`, draining what comes out of them, and measures the CPU
// each used meanwhile. Throws when a relay falls a second behind.
LinePaceCpu MeasureLinePace(int programInput, int programOutput, int socatInput, int socatOutput,
                            pid_t socat, std::chrono::milliseconds span);
