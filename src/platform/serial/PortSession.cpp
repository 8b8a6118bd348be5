#include "serial/PortSession.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kRenoticeInterval{200};  // again while bytes wait unread
constexpr milliseconds kHandlingTimeout{2000}; // how long a notice may take to be handled

// Runs on the user-interface thread for notice `id`.
void DeliverNotice(const std::shared_ptr<TAfComPort::Session>& session, std::uint64_t id, unsigned count)
{
    {
        std::lock_guard lock(session->mutex);
        if (session->closed)
            return;
    }
    // Marks the notice handled however the handler ends, so the watcher may go on.
    struct Handled {
        const std::shared_ptr<TAfComPort::Session>& session;
        std::uint64_t id;
        ~Handled()
        {
            {
                std::lock_guard lock(session->mutex);
                if (session->unhandledNotice == id)
                    session->unhandledNotice = 0;
            }
            session->Wake();
        }
    } handled{session, id};

    TAfComPort& port = session->owner;
    if (port.OnDataRecived)
        port.OnDataRecived(port, count);
}

int MillisecondsUntil(Clock::time_point deadline, Clock::time_point now)
{
    if (deadline <= now)
        return 0;
    return static_cast<int>(std::chrono::ceil<milliseconds>(deadline - now).count());
}

// What the watcher does next, decided under the session's lock.
struct WatchPlan {
    bool readPort = false;
    std::size_t room = 0;
    int timeoutMs = -1;
    std::uint64_t noticeToSend = 0;
    unsigned noticeCount = 0;
};

class PortWatcher {
public:
    explicit PortWatcher(std::shared_ptr<TAfComPort::Session> session)
        : session_(std::move(session)), buffer_(session_->capacity) {}

    void Run()
    {
        for (;;) {
            const auto plan = Plan();
            if (!plan)
                return;
            if (plan->noticeToSend) {
                const auto session = session_;
                const auto id = plan->noticeToSend;
                const auto count = plan->noticeCount;
                session_->dispatcher.Post([session, id, count] { DeliverNotice(session, id, count); });
                continue;
            }
            Wait(*plan);
        }
    }

private:
    std::optional<WatchPlan> Plan()
    {
        auto& s = *session_;
        std::lock_guard lock(s.mutex);
        if (s.closed)
            return std::nullopt;
        const auto now = Clock::now();
        const bool bytesWait = !s.queue.empty();
        WatchPlan plan;
        if (!s.unhandledNotice && (freshBytes_ || (bytesWait && now - lastNotice_ >= kRenoticeInterval))) {
            s.unhandledNotice = plan.noticeToSend = ++s.lastNoticeId;
            plan.noticeCount = static_cast<unsigned>(s.queue.size());
            freshBytes_ = false;
            lastNotice_ = now;
            return plan;
        }
        const bool awaitingHandler = s.unhandledNotice && now - lastNotice_ < kHandlingTimeout;
        plan.room = s.capacity - s.queue.size();
        plan.readPort = !s.hungUp && plan.room > 0 && !awaitingHandler;
        if (awaitingHandler)
            plan.timeoutMs = MillisecondsUntil(lastNotice_ + kHandlingTimeout, now);
        else if (!s.unhandledNotice && bytesWait)
            plan.timeoutMs = MillisecondsUntil(lastNotice_ + kRenoticeInterval, now);
        return plan;
    }

    void Wait(const WatchPlan& plan)
    {
        pollfd fds[2] = {{session_->wakeEvent.get(), POLLIN, 0},
                         {plan.readPort ? session_->port.get() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, plan.timeoutMs);
        if (ready <= 0)
            return; // time-out, or EINTR: plan again
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained;
            (void)!::read(session_->wakeEvent.get(), &drained, sizeof drained);
        }
        if (fds[1].revents)
            ReadPort(fds[1].revents, plan);
    }

    // Reads and queues under the lock (the read never waits), so a discard
    // cannot fall between taking bytes from the driver and queueing them.
    void ReadPort(short revents, const WatchPlan& plan)
    {
        auto& s = *session_;
        std::lock_guard lock(s.mutex);
        if (revents & POLLIN) {
            const ssize_t n = ::read(s.port.get(), buffer_.data(), plan.room);
            if (n > 0) {
                s.queue.append(buffer_.data(), static_cast<std::size_t>(n));
                s.UpdateHandshakeLocked();
                freshBytes_ = true;
                return;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
        }
        // POLLHUP/POLLERR/POLLNVAL, end of file, EIO, ENXIO, ENODEV: the line is gone.
        s.hungUp = true;
    }

    std::shared_ptr<TAfComPort::Session> session_;
    std::vector<char> buffer_;
    bool freshBytes_ = false;
    Clock::time_point lastNotice_{};
};

} // namespace

TAfComPort::Session::Session(TAfComPort& owner, UiDispatcher& dispatcher, std::shared_ptr<ModemLines> lines)
    : owner(owner), dispatcher(dispatcher), modemLines(std::move(lines))
{
}

void TAfComPort::Session::Wake() const
{
    const std::uint64_t one = 1;
    (void)!::write(wakeEvent.get(), &one, sizeof one);
}

void TAfComPort::Session::UpdateHandshakeLocked()
{
    if (!dtrHandshake)
        return;
    const std::size_t waiting = queue.size();
    if (!dtrLowered && waiting > holdAbove) {
        modemLines->SetDtr(port.get(), false);
        dtrLowered = true;
    } else if (dtrLowered && waiting < releaseBelow) {
        modemLines->SetDtr(port.get(), true);
        dtrLowered = false;
    }
}

bool TAfComPort::Session::DrainLocked(std::string* out)
{
    const bool wasFull = queue.size() >= capacity;
    if (out)
        out->swap(queue);
    queue.clear();
    UpdateHandshakeLocked();
    return wasFull;
}

void WatchPort(std::shared_ptr<TAfComPort::Session> session)
{
    ::pthread_setname_np(::pthread_self(), TAfComPort::WatcherThreadName);
    PortWatcher(std::move(session)).Run();
}
