/*
 * Plays a raw-port printer with one thread that serves a single connection at a time. The thread
 * polls a stop pipe along with either the listening socket or the current connection, so going
 * down interrupts any wait. Finished jobs and counters are shared with the test's thread under a
 * mutex and outlive going down and coming back. The start and stop methods are not locked against
 * each other.
 */
#include "util/JobListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

JobListener::JobListener(Manner manner) : manner_(manner)
{
    Listen();
}

JobListener::~JobListener()
{
    GoDown();
}

void JobListener::Listen()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets ComeBack bind the same port while old connections on it linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Zero the first time, so the system picks a free port; getsockname reads it back below, and
    // later calls ask for that same port.
    address.sin_port = htons(port_);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("the job listener cannot listen on port " + std::to_string(port_));
    }
    port_ = ntohs(address.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(fd);
        throw std::runtime_error("the job listener cannot make a pipe");
    }
    thread_ = std::thread([this, fd, stop = stopPipe_[0]] { Serve(fd, stop); });
}

void JobListener::Serve(int listenFd, int stopFd)
{
    int connection = -1;
    std::string job;
    for (;;) {
        // While a connection is open the listening socket is not polled, so further senders wait
        // in its backlog.
        pollfd entries[2] = {{stopFd, POLLIN, 0}, {connection >= 0 ? connection : listenFd, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0)
            continue;
        if (entries[0].revents != 0)
            break;
        if (connection < 0) {
            connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            if (manner_ == HalfClosesAtAccept)
                ::shutdown(connection, SHUT_WR);
            if (manner_ == ClosesAtOnce) {
                ::close(connection);
                connection = -1;
            }
            continue;
        }
        char buffer[65536];
        const std::size_t want = manner_ == ReadsSlowly ? SlowBytes : sizeof buffer;
        const ssize_t count = ::read(connection, buffer, want);
        if (count > 0) {
            job.append(buffer, static_cast<std::size_t>(count));
            {
                std::lock_guard lock(mutex_);
                inProgress_ = job.size();
            }
            // Only the stop pipe is polled here. At 200 bytes per 250 ms, a job of 2000 bytes
            // takes ten reads, about 2.5 seconds.
            if (manner_ == ReadsSlowly) // waits a step, or until it goes down
                ::poll(entries, 1, SlowStepMs);
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Only an orderly end records a job, even an empty one; a read error discards what had
            // arrived.
            if (count == 0)
                jobs_.push_back(std::move(job));
            inProgress_ = 0;
        }
        job.clear();
        // Closed once the job is counted: a sender that sees the close may ask
        // for Jobs() at once.
        ::close(connection);
        connection = -1;
    }
    if (connection >= 0) {
        // Gone down: the connection is reset, as by a printer that lost it.
        const linger reset{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(connection);
    }
    ::close(listenFd);
    std::lock_guard lock(mutex_);
    inProgress_ = 0;
}

void JobListener::GoDown()
{
    // A joinable thread is the mark of being up, so a second GoDown, or the destructor after one,
    // does nothing.
    if (!thread_.joinable())
        return;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], "x", 1);
    // Joined before the pipe is closed, because the thread still polls its reading end.
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void JobListener::ComeBack()
{
    if (!thread_.joinable())
        Listen();
}

std::vector<std::string> JobListener::Jobs() const
{
    std::lock_guard lock(mutex_);
    return jobs_;
}

std::size_t JobListener::Connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t JobListener::BytesInProgress() const
{
    std::lock_guard lock(mutex_);
    return inProgress_;
}
