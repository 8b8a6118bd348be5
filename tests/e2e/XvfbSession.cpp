#include "XvfbSession.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Xvfb writes the display number it chose, then a newline, once it accepts
// clients; reads that line from `fd`.
std::string ReadDisplayNumber(int fd)
{
    const auto deadline = Clock::now() + 15s;
    std::string text;
    while (text.empty() || text.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wanted{fd, POLLIN, 0};
        if (left <= 0ms || ::poll(&wanted, 1, static_cast<int>(left.count())) == 0)
            throw std::runtime_error("Xvfb did not report a display within 15 s");
        char buffer[32];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error("Xvfb ended before reporting a display");
        text.append(buffer, static_cast<std::size_t>(count));
    }
    text.pop_back();
    return text;
}

} // namespace

XvfbSession::XvfbSession()
{
    Pipe pipe = MakePipe();
    // Only the writing end is handed on to Xvfb.
    ::fcntl(pipe.writeEnd.get(), F_SETFD, 0);
    const std::string reportFd = std::to_string(pipe.writeEnd.get());
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", reportFd, "-screen", "0",
                                             "1024x768x24", "-nolisten", "tcp"},
                    EnvironmentWith({}));
    pipe.writeEnd.reset();
    display_ = ":" + ReadDisplayNumber(pipe.readEnd.get());
}

XvfbSession::~XvfbSession()
{
    // SIGTERM lets Xvfb remove its lock file and socket.
    server_->Stop(5s);
}
