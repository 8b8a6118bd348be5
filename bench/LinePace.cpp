/*
 * Feeds two relays the same small pieces of data at the pace of a serial line and works out how
 * much CPU each used meanwhile. Counters for this process, for socat and for each thread are read
 * once before the feeding and once after it, and the differences are divided by the time that
 * really passed. The calling thread does the feeding, so its own work is kept out of the program's
 * figures. Output is drained in the same loop, so that neither relay is held up by a full pipe.
 */
#include "LinePace.h"

#include "Measures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User plus system CPU seconds of another process, from /proc/<pid>/stat.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ')', so only the last
    // ')' reliably marks where the plain fields start.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        throw std::runtime_error("cannot read the CPU time of process " + std::to_string(pid));
    std::istringstream fields(text.substr(nameEnd + 1));
    std::vector<std::string> field; // field[0] is the state, the third field of the line
    for (std::string f; fields >> f;)
        field.push_back(f);
    if (field.size() < 13)
        throw std::runtime_error("cannot read the CPU time of process " + std::to_string(pid));
    // Fields 14 and 15 of the line, user and system time in clock ticks. At 100 ticks a second,
    // 150 and 50 ticks make 2.0 seconds.
    return (std::stod(field[11]) + std::stod(field[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct ThreadTimes {
    std::string name;
    double nanoseconds = 0; // run time
    double sleeps = 0;      // voluntary context switches
};

// Every thread of this process, by thread id.
std::map<std::string, ThreadTimes> ThreadRunTimes()
{
    std::map<std::string, ThreadTimes> times;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm"), schedstat(task.path() / "schedstat"), status(task.path() / "status");
        ThreadTimes thread;
        // A thread can end between the listing and these reads; it is then skipped instead of
        // failing the measurement.
        if (!std::getline(comm, thread.name) || !(schedstat >> thread.nanoseconds))
            continue;
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                thread.sleeps = std::stod(line.substr(line.find(':') + 1));
        times[task.path().filename().string()] = thread;
    }
    return times;
}

// Each thread's share of one core and its wake-ups per piece between two
// readings; threads that ran under the same name are added up.
std::vector<ThreadCpu> ThreadShares(const std::map<std::string, ThreadTimes>& before,
                                    const std::map<std::string, ThreadTimes>& after, double seconds,
                                    double pieces, const std::string& leaveOut)
{
    std::map<std::string, ThreadCpu> byName;
    for (const auto& [tid, now] : after) {
        if (tid == leaveOut)
            continue;
        const auto earlier = before.find(tid);
        // A thread started after the first reading has no earlier entry, so all its run time
        // counts.
        const ThreadTimes start = earlier == before.end() ? ThreadTimes{} : earlier->second;
        ThreadCpu& share = byName[now.name];
        share.name = now.name;
        // For example, 30,000,000 ns of run time over 2 seconds is 1.5 % of one core.
        share.percent += (now.nanoseconds - start.nanoseconds) / 1e9 / seconds * 100;
        share.wakeUpsPerPiece += (now.sleeps - start.sleeps) / pieces;
    }
    std::vector<ThreadCpu> shares;
    for (const auto& [name, share] : byName)
        if (share.percent >= 0.01)
            shares.push_back(share);
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.percent > b.percent; });
    return shares;
}

// Reads whatever has come out of a relay, without waiting.
void Drain(int output)
{
    char buffer[4096];
    ssize_t n;
    do
        n = ::read(output, buffer, sizeof buffer);
    while (n > 0 || (n < 0 && errno == EINTR));
}

} // namespace

LinePaceCpu MeasureLinePace(int programInput, int programOutput, int socatInput, int socatOutput,
                            pid_t socat, std::chrono::milliseconds span)
{
    const std::string payload = TestPayload(1 << 16);
    // 16 bytes at 11,520 bytes a second give 1,388,888 ns, about 720 pieces a second.
    const auto piecePause = std::chrono::nanoseconds(1'000'000'000LL * LinePieceBytes / LineBytesPerSecond);
    const std::atomic<bool> never{false};

    const auto threadsBefore = ThreadRunTimes();
    const double programBefore = OtherThreadsCpuSeconds();
    const double socatBefore = ProcessCpuSeconds(socat);
    const auto start = Clock::now();
    auto next = start;
    double pieces = 0;
    // The payload's 65,536 bytes are a multiple of 16, so the offset wraps to exactly 0 and no
    // piece reaches past the end.
    for (std::size_t offset = 0; Clock::now() - start < span; offset = (offset + LinePieceBytes) % payload.size()) {
        ++pieces;
        WriteAll(programInput, payload.data() + offset, LinePieceBytes, never);
        WriteAll(socatInput, payload.data() + offset, LinePieceBytes, never);
        Drain(programOutput);
        Drain(socatOutput);
        // Deadlines advance from the start time, not from the last wake-up, so a late wake-up is
        // made up by shorter sleeps and the average pace holds.
        next += piecePause;
        if (Clock::now() - next > std::chrono::seconds(1))
            throw std::runtime_error("a relay fell a second behind the line pace");
        std::this_thread::sleep_until(next);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {(OtherThreadsCpuSeconds() - programBefore) / seconds * 100,
            (ProcessCpuSeconds(socat) - socatBefore) / seconds * 100,
            ThreadShares(threadsBefore, ThreadRunTimes(), seconds, pieces, std::to_string(::gettid()))};
}
