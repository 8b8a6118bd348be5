#include "util/ThreadProbe.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>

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

bool SleepsInPollWithoutTimeout(pid_t tid)
{
    if (StateOf(tid) != 'S')
        return false;
    // "<number> <arg1> ... <arg6> <sp> <pc>", or "running" while it runs.
    std::istringstream call(FirstLineOf(TaskFolder(tid) / "syscall"));
    long number = -1;
    std::string fds, count, timeout;
    if (!(call >> number >> fds >> count >> timeout))
        return false;
    const unsigned long timeoutArgument = std::stoul(timeout, nullptr, 16);
    if (number == SYS_poll) // an int time-out of -1
        return (timeoutArgument & 0xffffffffUL) == 0xffffffffUL;
    if (number == SYS_ppoll) // no timespec at all
        return timeoutArgument == 0;
    return false;
}
