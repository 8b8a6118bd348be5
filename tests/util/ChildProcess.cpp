/*
 * Runs a callable in a forked child and hands its text back to the parent through a pipe. Failures
 * travel as text too: the child writes its own error messages into the pipe, and the parent
 * appends a note when the exit status is abnormal.
 */
#include "util/ChildProcess.h"

#include "util/ReadFd.h"

#include <exception>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t NobodyId = 65534;

bool BecomeNobody()
{
    if (::geteuid() != 0)
        return true;
    // The group goes first: once the user id is no longer root, the process may not change its
    // group ids.
    return ::setresgid(NobodyId, NobodyId, NobodyId) == 0
        && ::setresuid(NobodyId, NobodyId, NobodyId) == 0;
}

void WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

[[noreturn]] void RunChild(int out, const std::function<std::string()>& body, bool dropToNobody)
{
    if (dropToNobody && !BecomeNobody()) {
        WriteAll(out, "child could not become uid 65534");
        ::_exit(1);
    }
    try {
        WriteAll(out, body());
    } catch (const std::exception& error) {
        WriteAll(out, std::string("child threw: ") + error.what());
    }
    ::_exit(0);
}

std::string DescribeAbnormalEnd(int status)
{
    // A body that calls abort() yields " [child killed by signal 6]" after whatever it had
    // written.
    if (WIFSIGNALED(status))
        return " [child killed by signal " + std::to_string(WTERMSIG(status)) + "]";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return " [child exit code " + std::to_string(WEXITSTATUS(status)) + "]";
    return {};
}

} // namespace

std::string RunInChild(const std::function<std::string()>& body, bool dropToNobody)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        RunChild(pipeEnds[1], body, dropToNobody);
    }
    ::close(pipeEnds[1]);
    // Read before waitpid: a child whose text overfills the pipe blocks in write until someone
    // reads, so waiting first could hang.
    std::string output = ReadAvailable(pipeEnds[0]);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return output + DescribeAbnormalEnd(status);
}
