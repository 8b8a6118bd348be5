#pragma once
// CPU used by the relays at the real line pace: 115200 bits/s carry 11,520
// bytes a second, which a UART hands over in small pieces. This is what a
// user pays all day, unlike the throughput figure.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct ThreadCpu {
    std::string name; // as the thread named itself (top -H shows it)
    double percent = 0;
    double wakeUpsPerPiece = 0; // times it went to sleep and was woken, per piece fed
};

struct LinePaceCpu {
    double programPercent = 0; // of one core, every thread of this process but the caller
    double socatPercent = 0;   // of one core, the socat process
    std::vector<ThreadCpu> threads; // the program's share by thread, busiest first (from schedstat)
};

constexpr int LineBytesPerSecond = 11520;
constexpr int LinePieceBytes = 16;

// Feeds both relays the same bytes at the line pace, in LinePieceBytes
// pieces, for `span`, draining what comes out of them, and measures the CPU
// each used meanwhile. Throws when a relay falls a second behind.
LinePaceCpu MeasureLinePace(int programInput, int programOutput, int socatInput, int socatOutput,
                            pid_t socat, std::chrono::milliseconds span);
