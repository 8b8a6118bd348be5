#pragma once
// Paces bytes at the speed of a serial line: with 8 data bits, no parity and
// 1 stop bit every byte takes 10 bit times.
#include <chrono>
#include <cstddef>

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    // Bytes go out in chunks of what the line carries in `tick`, at least one.
    explicit LinePacer(unsigned baud, std::chrono::milliseconds tick = std::chrono::milliseconds(50));

    std::size_t ChunkSize() const { return chunkSize_; }
    // The time a line at this speed takes to carry `bytes`.
    std::chrono::nanoseconds Duration(std::size_t bytes) const;
    // The earliest moment the next chunk may go, given that it is `now`: when
    // the bytes sent so far would have left the line.
    Clock::time_point NextSendTime(Clock::time_point now) const;
    // Records that `bytes` went out at `at`. A chunk that goes less than a
    // tick late keeps the line's schedule, so waking late does not slow it;
    // a line that has been idle longer gains no credit and starts from `at`.
    void Sent(std::size_t bytes, Clock::time_point at);

private:
    unsigned baud_;
    std::chrono::milliseconds tick_;
    std::size_t chunkSize_;
    Clock::time_point lineFreeAt_{};
};
