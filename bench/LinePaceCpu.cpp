/*
 * Measures what relaying costs at a serial line's real pace, for this process and for socat side
 * by side. One loop writes each piece to both relays, empties their outputs and sleeps until the
 * next deadline. Snapshots taken around the loop give the CPU totals, and the thread snapshots are
 * turned into shares by ProgramThreadsBetween.
 */
#include "LinePaceCpu.h"

#include "Measures.h"

#include <atomic>
#include <cerrno>
#include <fstream>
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
    // Searched from the end because the process name before it may contain a ')' too.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        throw std::runtime_error("cannot read the CPU time of process " + std::to_string(pid));
    std::istringstream fields(text.substr(nameEnd + 1));
    std::vector<std::string> field; // field[0] is the state, the third field of the line
    for (std::string f; fields >> f;)
        field.push_back(f);
    if (field.size() < 13)
        throw std::runtime_error("cannot read the CPU time of process " + std::to_string(pid));
    // Counted from the state as field[0], these are fields 14 and 15 of the line: user and system
    // time in clock ticks.
    return (std::stod(field[11]) + std::stod(field[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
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
    // Multiplied before dividing, in 64 bits, to keep the precision: 16,000,000,000 / 11,520 is
    // 1,388,888 ns.
    const auto piecePause = std::chrono::nanoseconds(1'000'000'000LL * LinePieceBytes / LineBytesPerSecond);
    const std::atomic<bool> never{false};

    const ThreadSnapshot threadsBefore = SnapshotThreads();
    const double programBefore = OtherThreadsCpuSeconds();
    const double socatBefore = ProcessCpuSeconds(socat);
    const auto start = Clock::now();
    auto next = start;
    double pieces = 0;
    for (std::size_t offset = 0; Clock::now() - start < span; offset = (offset + LinePieceBytes) % payload.size()) {
        ++pieces;
        WriteAll(programInput, payload.data() + offset, LinePieceBytes, never);
        WriteAll(socatInput, payload.data() + offset, LinePieceBytes, never);
        Drain(programOutput);
        Drain(socatOutput);
        next += piecePause;
        // A second behind means some 720 pieces late; the load would no longer be the line pace,
        // so no figure is given.
        if (Clock::now() - next > std::chrono::seconds(1))
            throw std::runtime_error("a relay fell a second behind the line pace");
        std::this_thread::sleep_until(next);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Divided by the measured time, not by `span`, since the last piece may end after it.
    return {(OtherThreadsCpuSeconds() - programBefore) / seconds * 100,
            (ProcessCpuSeconds(socat) - socatBefore) / seconds * 100,
            ProgramThreadsBetween(threadsBefore, SnapshotThreads(), seconds, pieces)};
}
