#pragma once
// A CUPS scheduler of the test's own: its configuration, spool and logs in a
// temporary folder, listening on a unix socket there and on a loopback port,
// with raw printing enabled. Stopped, by its process id, when this goes away.
#include "util/Process.h"
#include "util/TempDir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PrivateCupsd {
public:
    PrivateCupsd(); // throws when the scheduler does not answer
    ~PrivateCupsd();

    // Stops the scheduler, and starts it again with its queues and jobs.
    void Stop();
    void Start(); // throws when the scheduler does not answer

    std::string SocketPath() const { return (dir_ / "cups.sock").string(); }
    std::uint16_t Port() const { return port_; }
    // Adds an enabled raw queue `name` whose device is `deviceUri`.
    void AddRawQueue(const std::string& name, const std::string& deviceUri) const;
    // Makes the queue `name` ask every client for a user and password (HTTP
    // Basic, checked by the system's accounts through PAM); restarts the
    // scheduler to do so.
    void RequirePasswordFor(const std::string& name);
    // The names of the jobs of `queue`, oldest first, finished ones included.
    std::vector<std::string> JobTitles(const std::string& queue) const;
    // The scheduler's log, for failure messages.
    std::string Log() const;

private:
    TempDir dir_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Process> cupsd_;
};

// A loopback TCP port that was free a moment ago.
std::uint16_t FreeLoopbackPort();
