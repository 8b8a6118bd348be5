/*
 * Samples a TCP socket's send queue and offered window, and reports progress when a sample differs
 * from the one before.
 */
#include "printer/destinations/SocketProgress.h"

#include <cerrno>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/socket.h>

int UnacknowledgedSocketBytes(int fd)
{
    int count = -1;
    if (::ioctl(fd, SIOCOUTQ, &count) != 0)
        return -1;
    return count;
}

int PendingSocketError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

SocketProgress::SocketProgress(int fd) : fd_(fd), last_(Now()) {}

bool SocketProgress::Moved()
{
    const Seen now = Now();
    // Any difference counts, even a fuller queue, so ask once sending is over: 5000 then 3000
    // unacknowledged is true, 3000 again with the same window false.
    const bool moved = now != last_;
    last_ = now;
    return moved;
}

SocketProgress::Seen SocketProgress::Now() const
{
    Seen seen;
    seen.unacknowledged = UnacknowledgedSocketBytes(fd_);
    tcp_info info{};
    socklen_t size = sizeof info;
    // A printer that reads what it already holds opens its window again.
    if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && size >= sizeof info)
        seen.window = info.tcpi_snd_wnd;
    // If TCP_INFO fails or comes back shorter, window stays 0 and only the queue can show
    // movement.
    return seen;
}
