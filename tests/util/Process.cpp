/*
 * Starts child programs, waits for them with a time limit and collects their output. A Process
 * owns its child until the child is reaped; status_ records that this has happened, and every
 * later signal or wait depends on it. OutputOf puts the pieces together: it makes a pipe, starts
 * the command on the write end, reads to the end of file and then asks for the wait status.
 * Failures to start and unsuccessful exits are reported as exceptions.
 */
#include "util/Process.h"

#include "util/ReadFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// NULL-terminated pointers into `strings`, as exec wants them.
std::vector<char*> PointersTo(const std::vector<std::string>& strings)
{
    // The pointers borrow the strings' own memory, so `strings` must outlive the result and stay
    // unchanged meanwhile.
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::string NameOf(const std::string& assignment)
{
    // Cuts at the first '=', so "A=b=c" gives "A"; without one, find returns npos and the whole
    // string is the name.
    return assignment.substr(0, assignment.find('='));
}

std::string CommandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& word : argv)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 int stdoutFd, int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copy without close-on-exec. A pipe end made by MakePipe therefore survives
    // in the child as its standard output, while the original descriptor closes on exec.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    const std::vector<char*> args = PointersTo(argv);
    const std::vector<char*> env = PointersTo(environment);
    const int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error)
                                 + " (tools/install-deps installs what the tests need)");
}

Process::~Process()
{
    // A set status means the child has been reaped and its pid may already belong to another
    // process, so it must not be signalled. Otherwise the kill is followed by a wait, which keeps
    // a zombie from staying behind.
    if (status_)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::optional<int> Process::WaitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The child is checked before the deadline, so a timeout of 0 still looks once. A child can be
    // reaped only once; later calls skip the loop and return the stored status.
    while (!status_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        else if (Clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void Process::Stop(std::chrono::milliseconds grace)
{
    if (status_)
        return;
    ::kill(pid_, SIGTERM);
    WaitForExit(grace);
    // Whatever is still running is killed and reaped by the destructor.
}

Pipe MakePipe()
{
    int ends[2];
    // Without close-on-exec, any other child started meanwhile would inherit the write end, and
    // the reader would not see the end of file until that child had ended too.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides)
{
    std::vector<std::string> environment;
    // Replaced variables are left out here and appended below: A=1, B=2 with the override A=3
    // becomes B=2, A=3. Empty overrides give a plain copy.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = NameOf(*entry);
        bool replaced = false;
        for (const std::string& assignment : overrides)
            replaced = replaced || NameOf(assignment) == name;
        if (!replaced)
            environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

std::string OutputOf(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment)
{
    Pipe pipe = MakePipe();
    Process command(argv, environment, pipe.writeEnd.get());
    // The parent's own write end has to go before reading, or the end of file would never come.
    pipe.writeEnd.reset();
    // Reading comes before waiting because a child that fills the pipe blocks until someone
    // empties it.
    const std::string output = ReadAvailable(pipe.readEnd.get());
    // Its output has ended, so it has ended or is about to.
    const std::optional<int> status = command.WaitForExit(std::chrono::seconds(10));
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        throw std::runtime_error(CommandLine(argv) + " failed ("
                                 + (status ? DescribeStatus(*status) : "still running") + ")");
    return output;
}

std::string DescribeStatus(int status)
{
    // On Linux status 768 (3 * 256) gives "exit code 3" and status 9 gives "signal 9".
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}
