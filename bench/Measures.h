#pragma once
// The measurements made on a relay seen from outside: bytes go into `input`
// (the remote machine's end of the serial line) and come out of `output`
// (the printer FIFO's read end).
#include "ThreadTimes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// Writes all of `bytes` unless `stop` is set first; for blocking and
// non-blocking descriptors alike. Throws when a write fails.
void WriteAll(int fd, const char* bytes, std::size_t size, const std::atomic<bool>& stop);

// `size` bytes starting with every byte value once, the rest pseudo-random.
std::string TestPayload(std::size_t size);

struct Throughput {
    double seconds = 0;
    std::size_t received = 0;
    bool identical = false; // every byte arrived, in order, and nothing more
    std::vector<ThreadCpu> threads; // this process's, by thread, wake-ups per 4 KiB
};

// Sends `payload` through the relay and compares what comes out with it as it
// arrives. Gives up when nothing moves for `stall`.
Throughput MeasureThroughput(int input, int output, const std::string& payload,
                             std::chrono::milliseconds stall);

// Where bytes go into a relay and where they come out.
struct Relay {
    int input;
    int output;
};

struct Latencies {
    std::vector<double> ours, theirs; // microseconds, one per sample
};

// Microseconds from writing `sent` into the relay until reading it back.
// Throws when it does not come back or differs.
double LatencySample(const Relay& relay, char sent);

// Microseconds from writing one byte into a relay until reading it back, one
// sample per byte, the two relays in turn. Each byte comes after `quiet` with
// nothing sent to that relay: the latency of the first byte after a pause,
// which is what a user waits for (a stream that keeps coming is measured by
// the throughput). Throws when a byte does not come back or differs.
Latencies MeasureLatency(const Relay& ours, const Relay& theirs, int samples, std::chrono::milliseconds quiet);

// The value below which `fraction` of the samples lie (nearest rank).
double Percentile(std::vector<double> samples, double fraction);

// CPU seconds used by every thread of this process except the calling one.
double OtherThreadsCpuSeconds();
