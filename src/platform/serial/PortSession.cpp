#include "serial/PortSession.h"

#include "rtl/Deadline.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <vector>

namespace {

using Clock = Deadline::Clock;

// A read that brings this much finds the line faster than a gathering
// interval could help: the port is read on at once, without waiting in
// poll, until the driver has nothing more; the notice goes out then, or once
// half the queue is filled, so a flood is handed on in large batches (each
// batch costs the relay a few system calls, whatever its size).
constexpr std::size_t FloodReadBytes = 1024;
// A flood that finds the driver empty waits this long for more before its
// batch is handed on: the driver is refilled a few KiB at a time, so a
// batch then holds several refills instead of one.
constexpr std::chrono::milliseconds FloodLull{1};

void PostNotice(const std::shared_ptr<TAfComPort::Session>& session, std::uint64_t id, unsigned count);

// The step after a notice's handler, however it ended: the notice is no
// longer unhandled. Bytes that came meanwhile get their notice from here, so
// the watcher is not woken just to send it; it is woken only when bytes wait
// that are not due a notice yet (it keeps the re-notice time and the pace of
// the relayed bytes' notices).
void EndNotice(const std::shared_ptr<TAfComPort::Session>& session, std::uint64_t id)
{
    std::uint64_t next;
    unsigned waiting = 0;
    bool bytesWait;
    {
        std::lock_guard lock(session->mutex);
        if (session->unhandledNotice == id)
            session->unhandledNotice = 0;
        next = session->TakeDueNoticeLocked(Clock::now(), waiting);
        bytesWait = !session->queue.empty() || session->relayedUnnoticed > 0;
    }
    if (next)
        PostNotice(session, next, waiting);
    else if (bytesWait)
        session->Wake();
}

// Runs on the user-interface thread for notice `id`.
void DeliverNotice(const std::shared_ptr<TAfComPort::Session>& session, std::uint64_t id, unsigned count)
{
    bool cancelled;
    {
        std::lock_guard lock(session->mutex);
        if (session->closed)
            return;
        cancelled = id <= session->cancelledNotices;
    }
    TAfComPort& port = session->owner;
    if (!cancelled && port.OnDataRecived) {
        try {
            port.OnDataRecived(port, count);
        } catch (...) {
            EndNotice(session, id);
            throw;
        }
    }
    EndNotice(session, id);
}

void PostNotice(const std::shared_ptr<TAfComPort::Session>& session, std::uint64_t id, unsigned count)
{
    session->dispatcher.Post([session, id, count] { DeliverNotice(session, id, count); });
}

// Runs on the user-interface thread.
void DeliverLineState(const std::shared_ptr<TAfComPort::Session>& session, TAfLineState state,
                      const std::string& reason, int systemError)
{
    {
        std::lock_guard lock(session->mutex);
        if (session->closed)
            return;
    }
    TAfComPort& port = session->owner;
    if (port.OnLineStateChanged)
        port.OnLineStateChanged(port, state, reason, systemError);
}

// What the watcher does next, decided under the session's lock.
struct WatchPlan {
    bool readPort = false;  // wait for the port to bring bytes
    bool readNow = false;   // read without waiting: a flood, or a gathering interval is over
    bool relayNow = false;  // hand the queue to the relay
    bool reopenPort = false;
    bool moveDtr = false; // to where the handshake wants it: low when `dtrLow`
    bool dtrLow = false;
    std::size_t room = 0;
    Deadline wakeBy = Deadline::Never(); // when to plan again without news
    std::uint64_t noticeToSend = 0;
    unsigned noticeCount = 0;
};

class PortWatcher {
public:
    PortWatcher(std::shared_ptr<TAfComPort::Session> session, WatcherStart start)
        : session_(std::move(session)), lostReason_(std::move(start.lostReason)), lines_(start.lines),
          buffer_(session_->capacity), nextReopen_(Deadline::In(session_->timings.reopen))
    {
    }

    void Run()
    {
        for (;;) {
            const auto plan = Plan();
            if (!plan)
                return;
            if (plan->relayNow) {
                RelayQueue();
                continue;
            }
            if (plan->noticeToSend) {
                PostNotice(session_, plan->noticeToSend, plan->noticeCount);
                continue;
            }
            if (plan->moveDtr) {
                MoveDtr(plan->dtrLow);
                continue;
            }
            if (plan->reopenPort) {
                Reopen();
                continue;
            }
            if (plan->readNow) {
                ReadPort(0, plan->room);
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
        WatchPlan plan;
        const bool batchComplete = !flooding_ || s.queue.size() >= s.capacity / 2 || lullEnd_.Passed();
        // The bytes go on before their notice: nobody waits for the handler.
        if (batchComplete && (plan.relayNow = s.RelayDueLocked(now)))
            return plan;
        if (batchComplete && (plan.noticeToSend = s.TakeDueNoticeLocked(now, plan.noticeCount)))
            return plan;
        if (s.port.valid() && lines_.hasModemLines && s.dtrLowered != lines_.dtrLowered) {
            plan.moveDtr = true;
            plan.dtrLow = s.dtrLowered;
            return plan;
        }
        // The port is read on while a notice waits to be handled: what
        // arrives meanwhile joins the queue (up to its size, with the DTR
        // handshake holding the peer back), so the handler takes it in the
        // same batch and a hang-up is seen within a gathering interval.
        // Bytes the handler leaves get their notice as it ends.
        plan.room = s.capacity - s.queue.size();
        if (s.port.valid() && plan.room > 0) {
            if (flooding_ && !lullEnd_.IsNever() && !lullEnd_.Passed()) {
                plan.readPort = true;
                plan.wakeBy = lullEnd_;
            } else if (flooding_)
                plan.readNow = true;
            else if (!gathering_)
                plan.readPort = true;
            else if (gatherEnd_.Passed())
                plan.readNow = true;
            else
                plan.wakeBy = gatherEnd_;
        }
        if (!s.unhandledNotice && !s.queue.empty())
            plan.wakeBy = plan.wakeBy.Earlier(Deadline::At(s.lastNoticeAt + s.timings.renotice));
        // A notice held back by the relayed notices' pace is due then; bytes
        // left unread wait for the re-notice above.
        if (!s.unhandledNotice && s.relay && (s.relayedUnnoticed > 0 || (s.freshBytes && !s.queue.empty())))
            plan.wakeBy = plan.wakeBy.Earlier(Deadline::At(s.RelayedNoticeDue()));
        if (s.relay && s.relayRefused && !s.queue.empty())
            plan.wakeBy = plan.wakeBy.Earlier(Deadline::At(s.relayRefusedAt + s.timings.renotice));
        if (!s.port.valid()) {
            plan.reopenPort = nextReopen_.Passed();
            plan.wakeBy = plan.wakeBy.Earlier(nextReopen_);
        }
        return plan;
    }

    // One attempt to open the lost port. Opening never waits on the device,
    // so it is done without the lock and Close waits for it at most briefly.
    void Reopen()
    {
        auto& s = *session_;
        nextReopen_ = Deadline::In(s.timings.reopen);
        try {
            if (!s.TakeDevice(s.OpenDevice(), lines_))
                return;
            lostReason_.clear();
            PostLineState(lsOpen, {}, 0);
        } catch (const EComPortError& failure) {
            if (failure.what() == lostReason_)
                return;
            lostReason_ = failure.what();
            // A device left alone is worth a line in the journal: which one, and why.
            if (failure.Refused)
                WriteDiagnostic(WithDetail(failure.what(), failure.Detail), failure.ErrorCode);
            PostLineState(lsWaiting, failure.what(), failure.ErrorCode);
        }
    }

    // Only this thread touches the port's lines or replaces the port, so the
    // device is used here without the lock.
    void MoveDtr(bool low)
    {
        lines_.hasModemLines = session_->modemLines->SetDtr(session_->port.get(), !low);
        lines_.dtrLowered = low;
    }

    // Hands the queue to the relay without the lock, so that nobody waits
    // for the relay's disk; what it refuses goes back in front of what came
    // meanwhile, unless it was discarded meanwhile.
    void RelayQueue()
    {
        auto& s = *session_;
        std::string bytes;
        TAfComPort::Relay relay;
        std::uint64_t discards;
        {
            std::lock_guard lock(s.mutex);
            relay = s.relay;
            bytes.swap(s.queue);
            s.relaying = bytes.size();
            discards = s.discards;
        }
        const bool taken = relay(bytes);
        std::lock_guard lock(s.mutex);
        s.relaying = 0;
        s.relayRefused = !taken;
        if (taken) {
            s.relayedUnnoticed += bytes.size();
        } else {
            s.relayRefusedAt = Clock::now();
            if (discards == s.discards && !s.closed)
                s.queue.insert(0, bytes);
        }
        s.UpdateHandshakeLocked();
    }

    void PostLineState(TAfLineState state, const std::string& reason, int systemError)
    {
        const auto session = session_;
        session_->dispatcher.Post(
            [session, state, reason, systemError] { DeliverLineState(session, state, reason, systemError); });
    }

    void Wait(const WatchPlan& plan)
    {
        pollfd fds[2] = {{session_->wakeEvent.get(), POLLIN, 0},
                         {plan.readPort ? session_->port.get() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, plan.wakeBy.PollTimeoutMs());
        if (ready <= 0)
            return; // time-out, or EINTR: plan again
        if (fds[0].revents & POLLIN) {
            std::uint64_t drained;
            (void)!::read(session_->wakeEvent.get(), &drained, sizeof drained);
        }
        if (fds[1].revents)
            ReadPort(fds[1].revents, plan.room);
    }

    // Reads and queues under the lock (the read never waits), so a discard
    // cannot fall between taking bytes from the driver and queueing them.
    // A read that brings a little starts a gathering interval: whatever
    // comes during it is read at its end, in one go. One that brings much
    // starts a flood, read on at once until the driver has nothing more.
    // A read that finds nothing means the line has gone quiet: the next
    // bytes are read, and noticed, as soon as they come.
    void ReadPort(short revents, std::size_t room)
    {
        auto& s = *session_;
        int systemError = 0;
        {
            std::lock_guard lock(s.mutex);
            // Read also on a bare hang-up: the read tells the system's reason.
            const ssize_t n = ::read(s.port.get(), buffer_.data(), room);
            if (n > 0) {
                s.queue.append(buffer_.data(), static_cast<std::size_t>(n));
                s.UpdateHandshakeLocked();
                s.freshBytes = true;
                flooding_ = flooding_ || static_cast<std::size_t>(n) >= FloodReadBytes;
                lullEnd_ = Deadline::Never();
                gathering_ = !flooding_ && s.timings.gather > SerialTimings::Milliseconds(0);
                gatherEnd_ = Deadline::In(s.timings.gather);
                return;
            }
            const bool hungUp = revents & (POLLHUP | POLLERR | POLLNVAL);
            if (flooding_ && lullEnd_.IsNever() && n < 0 && errno == EAGAIN && !hungUp) {
                lullEnd_ = Deadline::In(FloodLull);
                return;
            }
            gathering_ = false;
            flooding_ = false;
            lullEnd_ = Deadline::Never();
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                systemError = errno;
            if (!hungUp && n < 0 && systemError == 0)
                return; // nothing there after all
            // End of file, EIO, ENXIO, ENODEV: the line is gone. Closing the
            // device lets a re-plugged adapter come back under the same name.
            s.port.reset();
        }
        lostReason_ = LineDisconnectedMessage(static_cast<int>(s.portNumber));
        nextReopen_ = Deadline::In(s.timings.reopen);
        PostLineState(lsHungUp, lostReason_, systemError);
    }

    std::shared_ptr<TAfComPort::Session> session_;
    std::string lostReason_;
    PortLines lines_;
    std::vector<char> buffer_;
    Deadline nextReopen_;
    bool gathering_ = false; // the port is left unread until `gatherEnd_`
    bool flooding_ = false;  // the port is read on at once until the driver has nothing more
    Deadline lullEnd_ = Deadline::Never(); // a flood found the driver empty: more is waited for until then
    Deadline gatherEnd_ = Deadline::Never();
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

UniqueFd TAfComPort::Session::OpenDevice()
{
    return OpenPortDevice(portNumber, deviceFolder, line, meantLine);
}

bool TAfComPort::Session::TakeDevice(UniqueFd device, PortLines& lines)
{
    bool dtrLow;
    {
        std::lock_guard lock(mutex);
        dtrLow = dtrHandshake && queue.size() > holdAbove;
    }
    lines.hasModemLines = modemLines->SetRts(device.get(), true) && modemLines->SetDtr(device.get(), !dtrLow);
    lines.dtrLowered = dtrLow;
    std::lock_guard lock(mutex);
    if (closed)
        return false;
    port = std::move(device);
    dtrLowered = dtrLow; // a drain meanwhile is caught up with by the watcher
    UpdateHandshakeLocked();
    return true;
}

bool TAfComPort::Session::UpdateHandshakeLocked()
{
    if (!dtrHandshake)
        return false;
    const std::size_t waiting = queue.size();
    const bool lower = !dtrLowered && waiting > holdAbove;
    const bool raise = dtrLowered && waiting < releaseBelow;
    if (!lower && !raise)
        return false;
    dtrLowered = lower;
    return true;
}

bool TAfComPort::Session::DrainLocked(std::string* out)
{
    const bool wasFull = queue.size() >= capacity;
    if (out)
        out->swap(queue);
    queue.clear();
    freshBytes = false; // taken along with the notice being handled
    const bool dtrToMove = UpdateHandshakeLocked();
    return wasFull || dtrToMove;
}

std::uint64_t TAfComPort::Session::TakeDueNoticeLocked(Clock::time_point now, unsigned& count)
{
    if (closed || unhandledNotice)
        return 0;
    if (relayedUnnoticed == 0 && (queue.empty() || (!freshBytes && now - lastNoticeAt < timings.renotice)))
        return 0;
    if (relay && now < RelayedNoticeDue())
        return 0;
    unhandledNotice = ++lastNoticeId;
    count = static_cast<unsigned>(queue.size() + relayedUnnoticed);
    relayedUnnoticed = 0;
    freshBytes = false;
    lastNoticeAt = now;
    return unhandledNotice;
}

Clock::time_point TAfComPort::Session::RelayedNoticeDue() const
{
    return lastNoticeAt + timings.relayedNotice;
}

bool TAfComPort::Session::RelayDueLocked(Clock::time_point now) const
{
    return relay && !closed && !queue.empty() && (!relayRefused || now - relayRefusedAt >= timings.renotice);
}

void WatchPort(std::shared_ptr<TAfComPort::Session> session, WatcherStart start)
{
    PortWatcher(std::move(session), std::move(start)).Run();
}
