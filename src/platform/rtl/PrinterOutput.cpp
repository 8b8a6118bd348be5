#include "rtl/PrinterOutput.h"

#include "rtl/DeviceNames.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using Milliseconds = PrinterOutput::Milliseconds;
using Clock = std::chrono::steady_clock;

// Write and Flush keep the caller, the user-interface thread, this long at most.
constexpr Milliseconds WriteWait{50};
// Close waits as long as the device goes on taking bytes, and gives up once it
// has taken nothing for this long.
constexpr Milliseconds CloseIdleWait{2000};
// The longest single wait for the device to take more.
constexpr Milliseconds WaitStep{10};

[[noreturn]] void ThrowIoError(int errorCode, std::size_t bytesWritten = 0)
{
    throw EInOutError(IoErrorMessage(errorCode), errorCode, bytesWritten);
}

[[noreturn]] void ThrowStalled()
{
    throw EInOutError(PrinterStalledMessage(), ETIMEDOUT, 0);
}

// A reader that went away (SIGPIPE) or a file size limit (SIGXFSZ) would
// otherwise kill the whole program; ignored, they come back as EPIPE and EFBIG.
void IgnoreWriteSignalsOnce()
{
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

int OpenFlags(const PrinterTarget& target)
{
    // Non-blocking: a FIFO with no reader fails the open at once with ENXIO
    // instead of blocking it for good, and a device that stops taking data
    // refuses a write (EAGAIN) instead of holding it for good.
    const int common = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    return target.isDevice ? common : common | O_CREAT | O_TRUNC;
}

struct WriteOutcome {
    std::size_t written; // bytes handed on
    int error;           // 0 when none failed (all of them went, or the wait ran out)
};

// Waits up to `limit` for the device to take more. Some drivers (the parallel
// port's) always report a descriptor writable; once such a report was followed
// by a refusal, the wait is a plain sleep, so retrying never spins.
void WaitForRoom(int fd, Milliseconds limit, bool& refusedWhenReady)
{
    if (refusedWhenReady) {
        std::this_thread::sleep_for(limit);
        return;
    }
    pollfd writable{fd, POLLOUT, 0};
    refusedWhenReady = ::poll(&writable, 1, static_cast<int>(limit.count())) > 0;
}

// Writes `bytes` until all are out, a write fails, `total` has passed or the
// device has taken nothing for `idle`.
WriteOutcome WriteWithin(int fd, std::string_view bytes, Milliseconds idle, Milliseconds total)
{
    const auto start = Clock::now();
    auto lastProgress = start;
    bool refusedWhenReady = false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            lastProgress = Clock::now();
            refusedWhenReady = false;
            continue;
        }
        if (count == 0)
            return {written, EIO}; // a device that takes nothing would loop for ever
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {written, errno};
        const auto idleEnd = lastProgress + idle;
        const auto giveUp = total == Milliseconds::max() ? idleEnd : std::min(idleEnd, start + total);
        const auto now = Clock::now();
        if (now >= giveUp)
            return {written, 0};
        WaitForRoom(fd, std::min(WaitStep, std::chrono::ceil<Milliseconds>(giveUp - now)), refusedWhenReady);
    }
    return {written, 0};
}

} // namespace

PrinterOutput::~PrinterOutput()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PrinterOutput::Open(const std::string& deviceName)
{
    Close();
    if (deviceName.empty())
        ThrowIoError(EINVAL);
    IgnoreWriteSignalsOnce();
    const PrinterTarget target = ResolvePrinterDevice(deviceName);
    const int fd = ::open(target.path.c_str(), OpenFlags(target), 0666);
    if (fd < 0)
        ThrowIoError(errno);
    fd_ = fd;
}

void PrinterOutput::Write(std::string_view bytes)
{
    if (fd_ < 0)
        ThrowIoError(EBADF);
    if (unwritten_.empty())
        lastTaken_ = Clock::now();
    unwritten_.append(bytes);
    WriteUnwritten(WriteWait, WriteWait);
}

void PrinterOutput::WriteUnwritten(Milliseconds idle, Milliseconds total)
{
    const WriteOutcome outcome = WriteWithin(fd_, unwritten_, idle, total);
    unwritten_.erase(0, outcome.written);
    const auto now = Clock::now();
    if (outcome.written > 0)
        lastTaken_ = now;
    if (outcome.error != 0)
        ThrowIoError(outcome.error, outcome.written);
    if (!unwritten_.empty() && now - lastTaken_ >= stallLimit_) {
        lastTaken_ = now; // the next report comes a whole StallLimit later
        ThrowStalled();
    }
}

void PrinterOutput::Flush()
{
    if (fd_ < 0)
        ThrowIoError(EBADF);
    if (!unwritten_.empty())
        WriteUnwritten(WriteWait, WriteWait);
}

void PrinterOutput::Close()
{
    if (fd_ < 0)
        return;
    if (!unwritten_.empty()) {
        WriteUnwritten(CloseIdleWait, Milliseconds::max());
        if (!unwritten_.empty())
            ThrowStalled();
    }
    const int fd = fd_;
    fd_ = -1; // the descriptor is gone even when close() reports an error
    // EINTR: Linux has released the descriptor already, so there is nothing to report.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowIoError(errno);
}

void PrinterOutput::Abandon()
{
    unwritten_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
