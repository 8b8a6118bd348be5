#pragma once
#include "rtl/UniqueFd.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program started with its own arguments and environment. One still running
// when this goes away is killed, so a failing test leaves nothing behind.
class Process {
public:
    // Starts argv[0], looked up on PATH; with `stdoutFd` (`stderrFd`) >= 0
    // that descriptor becomes its standard output (error). Throws when the
    // program cannot be started.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int stdoutFd = -1, int stderrFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The wait status once the process has ended, or nothing while it still
    // runs after `timeout`.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // Asks it to end with SIGTERM and kills it when it has not within `grace`.
    void Stop(std::chrono::milliseconds grace);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Both ends of a pipe, closed on exec unless handed on explicitly.
struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};
Pipe MakePipe();

// The current environment with each "NAME=value" of `overrides` replacing or
// adding that variable.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

// Runs a command to its end and returns what it wrote to standard output.
// Throws when it ends other than with exit code 0.
std::string OutputOf(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment);

// Describes a wait status for failure messages: "exit code 3", "signal 9".
std::string DescribeStatus(int status);
