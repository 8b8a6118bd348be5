// A printer's raw TCP port (AppSocket/JetDirect): one connection per job; the
// printer prints what a connection brought once it is closed. A job has
// ended well only when the printer has acknowledged every byte (nothing is
// left in the socket's send queue) and has closed its side of the connection.
// A printer that shut its sending side early (a half-close) is sent to until
// a write fails.
#include "printer/destinations/RemoteDestinations.h"

#include "printer/destinations/RemoteJobDestination.h"
#include "printer/destinations/SocketProgress.h"
#include "printer/destinations/WriteResult.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t SendBytes = 64 * 1024;

// Waits for `events` on `fd` until `deadline` or until `cancel` is
// cancelled, looking at it every CancelFlag::CheckStep; EINTR only shortens
// a step.
bool WaitFor(int fd, short events, Deadline deadline, CancelFlag& cancel)
{
    while (!deadline.Passed() && !cancel.Cancelled()) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.Left(CancelFlag::CheckStep).count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

class SocketDestination : public RemoteJobDestination {
public:
    SocketDestination(RemoteAddress address, std::string jobSource, std::string where, const PrinterTimings& timings)
        : RemoteJobDestination(std::move(jobSource), std::move(where), timings), address_(std::move(address))
    {
    }
    ~SocketDestination() override { Disconnect(); }

protected:
    void Connect() override
    {
        Disconnect();
        ThrowIfCancelled("connect");
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(address_.port);
        if (::getaddrinfo(address_.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            Unreachable(EHOSTUNREACH, "getaddrinfo");
        int error = ECONNREFUSED;
        for (addrinfo* at = found; at && !fd_.valid(); at = at->ai_next)
            error = TryConnect(*at);
        ::freeaddrinfo(found);
        if (!fd_.valid())
            Unreachable(error, "connect");
        fresh_ = true;
    }

    bool Connected() const override { return fd_.valid(); }

    void StartJob(const std::string&) override
    {
        // A connection is made for each job; one left idle since START PRINT
        // is used unless the printer has closed it meanwhile.
        if (!fresh_ || PeerClosed())
            Connect();
        fresh_ = false;
    }

    std::size_t Send(std::string_view bytes) override
    {
        // A printer that closed its side may still read (a half-close): only
        // a failed write, or the job's end, tells that it lost the job.
        bytes = bytes.substr(0, SendBytes);
        const WriteResult result = ResultOfWrite(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
        if (result.error != 0)
            Unreachable(result.error, "send");
        return result.taken;
    }

    // Closes our side and waits until the printer has acknowledged every
    // byte and closed its side; what it sends back is dropped. A reset on the
    // way is a failure (the job is kept and sent again whole); so is a
    // printer that shows no progress for PrinterTimings::socketJobEnd: it is
    // not responding, like a local printer that takes nothing.
    void FinishJob() override
    {
        if (const int error = PendingSocketError(fd_.get()))
            Unreachable(error, "send");
        if (::shutdown(fd_.get(), SHUT_WR) != 0)
            Unreachable(errno, "shutdown");
        SocketProgress progress(fd_.get());
        Deadline deadline = WaitDeadline(Timings().socketJobEnd);
        bool peerClosed = false;
        for (;;) {
            const ReadBack read = DrainReadBack();
            peerClosed = peerClosed || read == ReadBack::Closed;
            // The send queue first: a reset empties it, but sets the error before.
            const int unacknowledged = UnacknowledgedSocketBytes(fd_.get());
            if (const int error = PendingSocketError(fd_.get()))
                Unreachable(error, "end of job");
            if (peerClosed && unacknowledged == 0) {
                Disconnect();
                return;
            }
            if (progress.Moved() || read == ReadBack::Data)
                deadline = WaitDeadline(Timings().socketJobEnd);
            if (deadline.Passed() || Cancel().Cancelled()) {
                Disconnect();
                Fail(PrinterStalledMessage(), 0, "end of job"); // a stall has no system error
            }
            pollfd entry{fd_.get(), POLLIN, 0};
            ::poll(&entry, peerClosed ? 0 : 1, static_cast<int>(deadline.Left(CancelFlag::CheckStep).count()));
        }
    }

    void Disconnect() override
    {
        fd_.reset();
    }

private:
    [[noreturn]] void Unreachable(int error, const char* step)
    {
        Disconnect();
        Fail(PrinterNotReachableMessage(address_.Text()), error, step);
    }

    // Connects without blocking, waiting at most PrinterTimings::connect;
    // returns 0 or the reason it failed.
    int TryConnect(const addrinfo& at)
    {
        UniqueFd socket(::socket(at.ai_family, at.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at.ai_protocol));
        if (!socket.valid())
            return errno;
        const int fd = socket.get();
        int error = 0;
        if (::connect(fd, at.ai_addr, at.ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                socklen_t size = sizeof error;
                if (!WaitFor(fd, POLLOUT, WaitDeadline(Timings().connect), Cancel()))
                    error = ETIMEDOUT;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error != 0)
            return error;
        // Blocking sends, which the writer's watch signal interrupts.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fd_ = std::move(socket);
        return 0;
    }

    enum class ReadBack { Nothing, Data, Closed };

    // Reads and drops what the printer sent back; fails on a reset.
    ReadBack DrainReadBack()
    {
        ReadBack seen = ReadBack::Nothing;
        char discard[4096];
        for (;;) {
            const ssize_t count = ::recv(fd_.get(), discard, sizeof discard, MSG_DONTWAIT);
            if (count == 0)
                return ReadBack::Closed;
            if (count > 0) {
                seen = ReadBack::Data;
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return seen;
            Unreachable(errno, "end of job");
        }
    }

    // Whether an idle connection is no use for a job: the printer closed it
    // (it may close idle connections) or it was reset.
    bool PeerClosed() const
    {
        char byte;
        const ssize_t count = ::recv(fd_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    RemoteAddress address_;
    UniqueFd fd_;
    bool fresh_ = false; // connected and not used for a job yet
};

} // namespace

std::unique_ptr<PrinterDestination> MakeSocketDestination(RemoteAddress address, std::string jobSource,
                                                          std::string where, const PrinterTimings& timings)
{
    return std::make_unique<SocketDestination>(std::move(address), std::move(jobSource), std::move(where), timings);
}
