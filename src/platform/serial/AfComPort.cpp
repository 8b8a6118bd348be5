/*
 * Opens, closes and queries a serial port through a Session object shared with the watcher thread.
 * Open fills a new session from the component's settings, starts the watcher on it and only then
 * publishes it; Close withdraws it first and then ends the watcher. The other methods take a
 * shared pointer from CurrentSession, so a session stays alive while they work even if Close runs
 * meanwhile. sessionMutex_ covers only that pointer and is let go before the session's own mutex
 * is taken.
 */
#include "serial/AfComPort.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "serial/PortDevice.h"
#include "serial/PortSession.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <termios.h>

TAfComPort::TAfComPort(UiDispatcher& dispatcher, std::shared_ptr<ModemLines> modemLines)
    : dispatcher_(dispatcher),
      modemLines_(modemLines ? std::move(modemLines) : std::make_shared<TerminalModemLines>())
{
}

TAfComPort::~TAfComPort()
{
    Close();
}

void TAfComPort::SetComNumber(std::uint16_t number)
{
    // Read before Close, which makes Active false. The number is stored before Open, so it stays
    // changed even when Open throws.
    const bool wasOpen = Active();
    Close();
    comNumber_ = number;
    if (wasOpen)
        Open();
}

void TAfComPort::Open()
{
    if (CurrentSession())
        return;
    auto session = std::make_shared<Session>(*this, dispatcher_, modemLines_);
    session->portNumber = comNumber_;
    session->deviceFolder = DeviceFolder;
    session->line = static_cast<const LineSettings&>(*this);
    // With the defaults (4096, 1024, 1024) the capacity is 65536, holdAbove 4096 - 1024 = 3072 and
    // releaseBelow 1024. The inner limits keep a zero or negative setting from turning into a huge
    // unsigned size.
    session->capacity = std::max(static_cast<std::size_t>(std::max(InBufSize, 1)), ReceiveQueueSize);
    session->holdAbove = static_cast<std::size_t>(std::max(InBufSize - XOffLim, 0));
    session->releaseBelow = static_cast<std::size_t>(std::max(XOnLim, 0));
    session->dtrHandshake = FlowControl == fwDtrDsr;
    session->timings.gather = std::max(GatherInterval, std::chrono::milliseconds(0));
    session->relay = relay_;

    // A device that is missing or held elsewhere is waited for; the caller
    // still hears of it.
    std::optional<EComPortError> awaited;
    WatcherStart watcherStart;
    try {
        session->TakeDevice(session->OpenDevice(), watcherStart.lines);
    } catch (const EComPortError& failure) {
        if (!failure.DeviceUnavailable)
            throw;
        // Kept rather than thrown here, so that the watcher still starts and the session is
        // published; the throw comes as the last step. The watcher gets the same text as the
        // reason the line is down.
        awaited = failure;
        watcherStart.lostReason = failure.what();
    }

    session->wakeEvent = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!session->wakeEvent.valid())
        throw EComPortError(ComPortErrorMessage(ComPortFailure::SettingEventMask, comNumber_), errno, false,
                            "COM" + std::to_string(comNumber_) + ": eventfd");
    try {
        // The thread gets its own shared pointer to the session. If starting it fails, session_ is
        // still empty and the component stays inactive.
        watcher_ = std::thread(WatchPort, session, std::move(watcherStart));
        // Named here rather than by the thread itself, so that it carries its
        // name by the time Open returns.
        ::pthread_setname_np(watcher_.native_handle(), WatcherThreadName);
    } catch (const std::system_error& failure) {
        throw EComPortError(ComPortErrorMessage(ComPortFailure::CreatingThreads, comNumber_),
                            failure.code().value(), false, "COM" + std::to_string(comNumber_) + ": starting the port watcher");
    }
    {
        // Published last: until here other threads see the component as closed, and an error
        // thrown above leaves nothing for Close to undo.
        std::lock_guard lock(sessionMutex_);
        session_ = std::move(session);
    }
    if (awaited)
        throw *awaited;
}

void TAfComPort::Close()
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(sessionMutex_);
        // Taking the pointer out makes Active false at once, and a second Close finds nothing to
        // do.
        session = std::move(session_);
    }
    if (!session)
        return;
    {
        // The flag is set under the lock before the wake, so the woken watcher finds it. The lock
        // is let go before the join, as a watcher that needs it to finish would otherwise never
        // end.
        std::lock_guard lock(session->mutex);
        session->closed = true;
        session->queue.clear();
    }
    session->Wake();
    if (watcher_.joinable())
        watcher_.join();
    std::lock_guard lock(session->mutex);
    session->port.reset(); // releases the device for other programs at once
}

std::shared_ptr<TAfComPort::Session> TAfComPort::CurrentSession() const
{
    std::lock_guard lock(sessionMutex_);
    return session_;
}

bool TAfComPort::Active() const
{
    return CurrentSession() != nullptr;
}

bool TAfComPort::Connected() const
{
    const auto session = CurrentSession();
    if (!session)
        return false;
    std::lock_guard lock(session->mutex);
    return session->port.valid();
}

void TAfComPort::SetRelay(Relay relay)
{
    // Kept for later sessions too, so a relay set while closed takes effect at the next Open.
    relay_ = relay;
    const auto session = CurrentSession();
    if (!session)
        return;
    {
        std::lock_guard lock(session->mutex);
        session->relay = std::move(relay);
        // A refusal by the former relay must not count against the new one.
        session->relayRefused = false;
    }
    session->Wake(); // bytes already queued go on now
}

std::string TAfComPort::ReadAll()
{
    std::string bytes;
    const auto session = CurrentSession();
    if (!session)
        return bytes;
    // Set under the lock but acted on after it, so the woken watcher need not wait for this thread
    // to let go.
    bool watcherToLook;
    {
        std::lock_guard lock(session->mutex);
        watcherToLook = session->DrainLocked(&bytes);
    }
    if (watcherToLook)
        session->Wake();
    return bytes;
}

void TAfComPort::DiscardReceived()
{
    const auto session = CurrentSession();
    if (!session)
        return;
    bool watcherToLook;
    {
        std::lock_guard lock(session->mutex);
        // While the line is lost there is no driver buffer to flush, but the queue may still hold
        // bytes.
        if (session->port.valid())
            ::tcflush(session->port.get(), TCIFLUSH);
        watcherToLook = session->DrainLocked(nullptr);
        // Cancels by number: every notice sent up to now is covered, while later ones get through.
        session->cancelledNotices = session->lastNoticeId;
        ++session->discards;
    }
    if (watcherToLook)
        session->Wake();
}

std::size_t TAfComPort::WaitingCount() const
{
    const auto session = CurrentSession();
    if (!session)
        return 0;
    std::lock_guard lock(session->mutex);
    // Bytes handed to the relay but not yet settled still count: 100 queued and 50 on their way
    // give 150.
    return session->queue.size() + session->relaying;
}

bool TAfComPort::AllNoticed() const
{
    const auto session = CurrentSession();
    if (!session)
        return true;
    std::lock_guard lock(session->mutex);
    // An empty queue is not enough: a relay may have taken bytes whose notice is still to be sent
    // or handled.
    return session->queue.empty() && session->relaying == 0 && session->relayedUnnoticed == 0
        && session->unhandledNotice == 0;
}
