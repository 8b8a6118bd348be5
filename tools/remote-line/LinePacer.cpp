/*
 * Keeps a schedule of when the simulated line becomes free. The caller waits until NextSendTime,
 * sends up to ChunkSize bytes and reports them to Sent, which moves lineFreeAt_ on by their
 * Duration.
 */
#include "LinePacer.h"

#include <algorithm>

namespace {
constexpr unsigned BitsPerByte = 10; // start bit, 8 data bits, stop bit
}

// 9600 baud and a 50 ms tick give 9600 * 50 / 10000 = 48 bytes. At 50 baud the division yields 0,
// which is raised to 1 so that a chunk still carries something.
LinePacer::LinePacer(unsigned baud, std::chrono::milliseconds tick)
    : baud_(baud),
      tick_(tick),
      chunkSize_(std::max<std::size_t>(1, static_cast<std::size_t>(baud) * tick.count() / (1000 * BitsPerByte)))
{
}

std::chrono::nanoseconds LinePacer::Duration(std::size_t bytes) const
{
    const auto bits = static_cast<long double>(bytes) * BitsPerByte;
    return std::chrono::nanoseconds(static_cast<long long>(bits * 1e9L / baud_));
}

LinePacer::Clock::time_point LinePacer::NextSendTime(Clock::time_point now) const
{
    return std::max(now, lineFreeAt_);
}

void LinePacer::Sent(std::size_t bytes, Clock::time_point at)
{
    // Counting from the schedule rather than from `at` keeps small delays from adding up.
    const bool keptSchedule = at <= lineFreeAt_ + tick_;
    lineFreeAt_ = (keptSchedule ? lineFreeAt_ : at) + Duration(bytes);
}
