#include "util/ThreadProbe.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string FirstLineOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::filesystem::path TaskFolder(pid_t tid)
{
    return std::filesystem::path("/proc/self/task") / std::to_string(tid);
}

// The one-letter state of thread `tid`: R running, S sleeping, ...
char StateOf(pid_t tid)
{
    // "<tid> (<name>) <state> ...": the name may hold blanks and parentheses.
    const std::string stat = FirstLineOf(TaskFolder(tid) / "stat");
    const auto nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? '?' : stat[nameEnd + 2];
}

} // namespace

std::vector<pid_t> ThreadsNamed(const std::string& name)
{
    std::vector<pid_t> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (FirstLineOf(task.path() / "comm") == name)
            threads.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    return threads;
}

namespace {

constexpr long long NoTimeout = -1;

// The time-out, in ms (NoTimeout for none), of the poll() or ppoll() thread
// `tid` sleeps in; nothing when it does not sleep in one.
std::optional<long long> PollTimeoutOf(pid_t tid)
{
    if (StateOf(tid) != 'S')
        return std::nullopt;
    // "<number> <arg1> ... <arg6> <sp> <pc>", or "running" while it runs.
    std::istringstream call(FirstLineOf(TaskFolder(tid) / "syscall"));
    long number = -1;
    std::string fds, count, timeout;
    if (!(call >> number >> fds >> count >> timeout))
        return std::nullopt;
    const unsigned long timeoutArgument = std::stoul(timeout, nullptr, 16);
    if (number == SYS_poll) { // an int time-out, -1 for none
        const int ms = static_cast<int>(timeoutArgument & 0xffffffffUL);
        return ms < 0 ? NoTimeout : ms;
    }
    if (number != SYS_ppoll)
        return std::nullopt;
    if (timeoutArgument == 0) // no timespec at all
        return NoTimeout;
    // The timespec lies in this very process; read it as the kernel sees it.
    timespec wait{};
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    const ssize_t got = memory < 0 ? -1 : ::pread(memory, &wait, sizeof wait, static_cast<off_t>(timeoutArgument));
    if (memory >= 0)
        ::close(memory);
    if (got != static_cast<ssize_t>(sizeof wait))
        return std::nullopt;
    return static_cast<long long>(wait.tv_sec) * 1000 + wait.tv_nsec / 1'000'000;
}

} // namespace

bool SleepsInPollWithoutTimeout(pid_t tid)
{
    return PollTimeoutOf(tid) == NoTimeout;
}

bool SleepsInPollForAtLeast(pid_t tid, std::chrono::milliseconds atLeast)
{
    const auto timeout = PollTimeoutOf(tid);
    return timeout && (*timeout == NoTimeout || *timeout >= atLeast.count());
}

std::chrono::nanoseconds RunTimeOf(pid_t tid)
{
    std::istringstream stats(FirstLineOf(TaskFolder(tid) / "schedstat"));
    long long ran = 0;
    stats >> ran;
    return std::chrono::nanoseconds(ran);
}
