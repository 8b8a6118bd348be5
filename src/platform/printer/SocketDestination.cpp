// A printer's raw TCP port (AppSocket/JetDirect): one connection per job; the
// printer prints what a connection brought once it is closed.
#include "printer/RemoteDestinations.h"

#include "printer/RemoteJobDestination.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

using Milliseconds = std::chrono::milliseconds;

// How long a connection may take to come up, and how long the printer may
// take to close its side once a job's bytes are all sent.
constexpr Milliseconds ConnectLimit{10000};
constexpr Milliseconds FinishLimit{10000};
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
    SocketDestination(RemoteAddress address, std::string jobSource)
        : RemoteJobDestination(std::move(jobSource)), address_(std::move(address))
    {
    }
    ~SocketDestination() override { Disconnect(); }

protected:
    void Connect() override
    {
        Disconnect();
        ThrowIfCancelled();
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(address_.port);
        if (::getaddrinfo(address_.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            Fail(EHOSTUNREACH);
        int error = ECONNREFUSED;
        for (addrinfo* at = found; at && !fd_.valid(); at = at->ai_next)
            error = TryConnect(*at);
        ::freeaddrinfo(found);
        if (!fd_.valid())
            Fail(error);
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
        // A printer that closed its side in the middle of a job has lost
        // what came after; the job goes again whole.
        if (PeerClosed())
            Fail(ECONNRESET);
        bytes = bytes.substr(0, SendBytes);
        const ssize_t count = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count > 0)
            return static_cast<std::size_t>(count);
        if (count < 0 && errno == EINTR)
            return 0;
        Fail(count == 0 ? EIO : errno);
    }

    // Closes our side and waits for the printer to close its side, which
    // tells that it has read the whole job; what it sends back is dropped. A
    // printer that has not closed its side within FinishLimit (or before the
    // session is cancelled) has not confirmed the job: that is a failure,
    // and the job is kept to be sent again.
    void FinishJob() override
    {
        if (PeerClosed())
            Fail(ECONNRESET);
        if (::shutdown(fd_.get(), SHUT_WR) != 0)
            Fail(errno);
        const Deadline deadline = WaitDeadline(FinishLimit);
        char discard[4096];
        while (WaitFor(fd_.get(), POLLIN, deadline, Cancel())) {
            const ssize_t count = ::recv(fd_.get(), discard, sizeof discard, 0);
            if (count == 0) {
                Disconnect();
                return;
            }
            if (count < 0 && errno != EINTR)
                Fail(errno);
        }
        Disconnect();
        throw EInOutError(PrinterStalledMessage(), ETIMEDOUT);
    }

    void Disconnect() override
    {
        fd_.reset();
    }

private:
    [[noreturn]] void Fail(int error)
    {
        Disconnect();
        throw EInOutError(PrinterNotReachableMessage(address_.Text()), error);
    }

    // Connects without blocking, waiting at most ConnectLimit; returns 0 or
    // the reason it failed.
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
                if (!WaitFor(fd, POLLOUT, WaitDeadline(ConnectLimit), Cancel()))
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

std::unique_ptr<PrinterDestination> MakeSocketDestination(RemoteAddress address, std::string jobSource)
{
    return std::make_unique<SocketDestination>(std::move(address), std::move(jobSource));
}
