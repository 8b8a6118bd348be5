/*
 * Collects bytes from a descriptor into a string, either to its end or up to a size with a limit
 * on silence; interrupted calls are repeated.
 */
#include "util/ReadFd.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

std::string ReadAvailable(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string ReadUpTo(int fd, std::size_t size, std::chrono::milliseconds quiet)
{
    std::string text;
    char buffer[65536];
    // The wait starts afresh with each poll, so `quiet` limits the gaps and not the total time.
    while (text.size() < size) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(quiet.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // Never asks beyond `size`: with 7 of 10 bytes read, it asks for 3.
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, size - text.size()));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}
