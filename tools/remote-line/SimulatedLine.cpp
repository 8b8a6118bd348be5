#include "SimulatedLine.h"
#include "StopSignal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>

namespace {

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Makes room for the link: nothing there, or a link whose device is gone.
void ClearStaleLink(const std::string& linkPath)
{
    struct stat entry {};
    if (::lstat(linkPath.c_str(), &entry) != 0)
        return;
    struct stat target {};
    if (!S_ISLNK(entry.st_mode) || ::stat(linkPath.c_str(), &target) == 0)
        throw LineError(linkPath + " already exists; remove it or choose another port with --port");
    if (::unlink(linkPath.c_str()) != 0)
        throw LineError(SystemError("cannot replace the stale link " + linkPath));
}

} // namespace

SimulatedLine::SimulatedLine(std::string linkPath) : linkPath_(std::move(linkPath))
{
    MakePair();
    ClearStaleLink(linkPath_);
    if (::symlink(devicePath_.c_str(), linkPath_.c_str()) != 0)
        throw LineError(SystemError("cannot make the link " + linkPath_));
    linkTarget_ = devicePath_;
}

SimulatedLine::~SimulatedLine()
{
    char target[256] = {};
    const ssize_t length = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string_view(target, static_cast<size_t>(length)) == linkTarget_)
        ::unlink(linkPath_.c_str());
}

void SimulatedLine::MakePair()
{
    // A pty carries bytes at any speed; the program sets its own line
    // settings when it opens its end.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
        throw LineError(SystemError("cannot make a pseudo-terminal"));
    master_ = UniqueFd(master);
    ::close(slave); // the line's end belongs to the program that opens the link
    devicePath_ = name;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

void SimulatedLine::PointLinkAt(const std::string& target)
{
    const std::string fresh = linkPath_ + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), linkPath_.c_str()) != 0)
        throw LineError(SystemError("cannot re-point the link " + linkPath_));
    linkTarget_ = target;
}

void SimulatedLine::Unplug()
{
    PointLinkAt(linkPath_ + ".unplugged");
    master_.reset();
}

void SimulatedLine::PlugIn()
{
    MakePair();
    PointLinkAt(devicePath_);
}

bool SimulatedLine::IsOpenElsewhere() const
{
    pollfd entry{master_.get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) >= 0 && !(entry.revents & POLLHUP);
}

SimulatedLine::SendResult SimulatedLine::Send(std::string_view bytes) const
{
    constexpr int StopCheckMs = 200;
    while (!bytes.empty()) {
        if (StopRequested())
            return SendResult::Stopped;
        pollfd entry{master_.get(), POLLOUT | POLLIN, 0};
        if (::poll(&entry, 1, StopCheckMs) < 0)
            continue; // EINTR: look at the stop request again
        if (entry.revents & (POLLHUP | POLLERR))
            return SendResult::Closed;
        if (entry.revents & POLLIN)
            DiscardInput();
        if (!(entry.revents & POLLOUT))
            continue;
        const ssize_t written = ::write(master_.get(), bytes.data(), bytes.size());
        if (written > 0)
            bytes.remove_prefix(static_cast<size_t>(written));
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            return SendResult::Closed; // EIO: the line is gone
    }
    return SendResult::Sent;
}

// A program may write to its port (a terminal echoing, say); nothing reads it
// here, so it is dropped rather than left to fill the line's buffer.
void SimulatedLine::DiscardInput() const
{
    char scrap[1024];
    while (::read(master_.get(), scrap, sizeof scrap) > 0) {
    }
}
