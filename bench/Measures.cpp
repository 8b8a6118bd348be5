/*
 * Holds the measuring tools of the benchmark: writing and reading through a relay, timing it, and
 * summing CPU time. Throughput is taken with a second thread feeding the relay while the caller
 * reads and compares; latency is taken one byte at a time on the calling thread. Both go through
 * WriteAll and WaitReady, which cope with descriptors that are not ready yet.
 */
#include "Measures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events`; false after `timeout` or when the
// other end has gone.
bool WaitReady(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, events, 0};
    int ready;
    do
        ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    // With a hang-up alone `revents` lacks the wanted event and the result is false; data still
    // waiting at a hang-up counts as ready.
    return ready > 0 && (entry.revents & events);
}

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double CpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

} // namespace

void WriteAll(int fd, const char* bytes, std::size_t size, const std::atomic<bool>& stop)
{
    while (size > 0 && !stop) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The result is ignored on purpose: the wait only avoids spinning, and its 100 ms
            // limit makes the loop look at `stop` again even if the relay takes nothing more.
            WaitReady(fd, POLLOUT, std::chrono::milliseconds(100));
        } else {
            throw std::runtime_error(std::string("write into the relay failed: ") + std::strerror(errno));
        }
    }
}

std::string TestPayload(std::size_t size)
{
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes in every run, so runs can be compared.
    std::mt19937_64 random(20261215);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i < 256 ? i : random() & 0xFF);
    return bytes;
}

Throughput MeasureThroughput(int input, int output, const std::string& payload,
                             std::chrono::milliseconds stall)
{
    Throughput result;
    std::atomic<bool> stop{false};
    std::vector<char> buffer(1 << 20);
    bool same = true;
    const ThreadSnapshot threadsBefore = SnapshotThreads();
    const auto start = Clock::now();
    std::exception_ptr writeFailure;
    // Feeding needs its own thread: the payload can be larger than what the relay and its pipes
    // hold, so a single thread would wait in the write with nobody reading.
    std::thread writer([&] {
        NameBenchmarkThread("feeder");
        try {
            WriteAll(input, payload.data(), payload.size(), stop);
        } catch (...) {
            writeFailure = std::current_exception();
        }
    });
    while (result.received < payload.size() && WaitReady(output, POLLIN, stall)) {
        // Never asks for more than is still due, which keeps the comparison below inside the
        // payload and leaves surplus bytes in the pipe for the check at the end.
        const ssize_t n = ::read(output, buffer.data(), std::min(buffer.size(), payload.size() - result.received));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        same = same && std::memcmp(buffer.data(), payload.data() + result.received, static_cast<std::size_t>(n)) == 0;
        result.received += static_cast<std::size_t>(n);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.threads = ProgramThreadsBetween(threadsBefore, SnapshotThreads(), result.seconds,
                                           static_cast<double>(result.received) / 4096);
    // Must come before the join: after a stall the feeder may still be waiting for room, and only
    // this flag ends its loop. Its stored exception is read after the join, when the feeder can no
    // longer write it.
    stop = true;
    writer.join();
    if (writeFailure)
        std::rethrow_exception(writeFailure);
    // A relay that adds bytes fails as surely as one that loses them.
    const bool extra = WaitReady(output, POLLIN, std::chrono::milliseconds(100));
    result.identical = same && !extra && result.received == payload.size();
    return result;
}

double LatencySample(const Relay& relay, char sent)
{
    const std::atomic<bool> stop{false};
    char back = 0;
    const auto start = Clock::now();
    WriteAll(relay.input, &sent, 1, stop);
    if (!WaitReady(relay.output, POLLIN, std::chrono::seconds(5)) || ::read(relay.output, &back, 1) != 1)
        throw std::runtime_error("a byte sent for the latency did not come back");
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (back != sent)
        throw std::runtime_error("a byte sent for the latency came back changed");
    return micros;
}

Latencies MeasureLatency(const Relay& ours, const Relay& theirs, int samples, std::chrono::milliseconds quiet)
{
    Latencies result;
    // Each relay rests `quiet` between its samples: half of it while the
    // other relay is sampled.
    for (int i = 0; i < samples; ++i) {
        // The cast repeats the byte values every 256 samples, so successive samples differ and a
        // stale byte is noticed.
        result.ours.push_back(LatencySample(ours, static_cast<char>(i)));
        std::this_thread::sleep_for(quiet / 2);
        result.theirs.push_back(LatencySample(theirs, static_cast<char>(i)));
        std::this_thread::sleep_for(quiet / 2);
    }
    return result;
}

double Percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank: for 5 samples and 0.5, 2.5 rounds up to 3, the third smallest. The result is
    // one of the samples, never an average, so callers can look it up again. The clamp keeps a
    // fraction of 0 on the smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

double OtherThreadsCpuSeconds()
{
    // The process total includes the caller, whose own share is taken off again.
    return CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD);
}
