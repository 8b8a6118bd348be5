#include "serial/AfComPort.h"

#include "rtl/ConfigPath.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "serial/PortDevice.h"
#include "serial/PortSession.h"

#include <algorithm>
#include <cerrno>
#include <optional>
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
    const bool wasOpen = Active();
    Close();
    comNumber_ = number;
    if (wasOpen)
        Open();
}

void TAfComPort::Open()
{
    if (session_)
        return;
    auto session = std::make_shared<Session>(*this, dispatcher_, modemLines_);
    session->portNumber = comNumber_;
    session->deviceFolder = DeviceFolder.empty() ? ConfigurationFolder() : DeviceFolder;
    session->line = {BaudRate, Databits, Parity, Stopbits, FlowControl, XOnChar, XOffChar};
    session->capacity = static_cast<std::size_t>(std::max(InBufSize, 1));
    session->holdAbove = static_cast<std::size_t>(std::max(InBufSize - XOffLim, 0));
    session->releaseBelow = static_cast<std::size_t>(std::max(XOnLim, 0));
    session->dtrHandshake = FlowControl == fwDtrDsr;

    // A device that is missing or held elsewhere is waited for; the caller
    // still hears of it.
    std::optional<EComPortError> awaited;
    try {
        session->UsePortLocked(session->OpenDevice());
    } catch (const EComPortError& failure) {
        if (!failure.DeviceUnavailable)
            throw;
        awaited = failure;
        session->lostReason = failure.what();
    }

    session->wakeEvent = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!session->wakeEvent.valid())
        throw EComPortError(ComPortErrorMessage(ComPortFailure::SettingEventMask, comNumber_), errno);
    try {
        watcher_ = std::thread(WatchPort, session);
    } catch (const std::system_error& failure) {
        throw EComPortError(ComPortErrorMessage(ComPortFailure::CreatingThreads, comNumber_),
                            failure.code().value());
    }
    session_ = std::move(session);
    if (awaited)
        throw *awaited;
}

void TAfComPort::Close()
{
    if (!session_)
        return;
    const auto session = std::move(session_);
    {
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

bool TAfComPort::Active() const
{
    return session_ != nullptr;
}

bool TAfComPort::Connected() const
{
    if (!session_)
        return false;
    std::lock_guard lock(session_->mutex);
    return session_->port.valid();
}

std::string TAfComPort::ReadAll()
{
    std::string bytes;
    if (!session_)
        return bytes;
    bool resumeReading;
    {
        std::lock_guard lock(session_->mutex);
        resumeReading = session_->DrainLocked(&bytes);
    }
    if (resumeReading)
        session_->Wake();
    return bytes;
}

void TAfComPort::DiscardReceived()
{
    if (!session_)
        return;
    bool resumeReading;
    {
        std::lock_guard lock(session_->mutex);
        if (session_->port.valid())
            ::tcflush(session_->port.get(), TCIFLUSH);
        resumeReading = session_->DrainLocked(nullptr);
        session_->cancelledNotices = session_->lastNoticeId;
    }
    if (resumeReading)
        session_->Wake();
}

std::size_t TAfComPort::WaitingCount() const
{
    if (!session_)
        return 0;
    std::lock_guard lock(session_->mutex);
    return session_->queue.size();
}
