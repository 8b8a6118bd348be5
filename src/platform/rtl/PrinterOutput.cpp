#include "rtl/PrinterOutput.h"

#include "rtl/DeviceNames.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowIoError(int errorCode, std::size_t bytesWritten = 0)
{
    throw EInOutError(IoErrorMessage(errorCode), errorCode, bytesWritten);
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
    // Without O_NONBLOCK a FIFO with no reader would block the open for good;
    // with it such an open fails at once with ENXIO.
    const int common = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    return target.isDevice ? common : common | O_CREAT | O_TRUNC;
}

// Writes are to wait for a slow printer, as a printer port does.
bool MakeBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

struct WriteOutcome {
    std::size_t written; // bytes handed on
    int error;           // 0 when all of them were
};

WriteOutcome WriteAll(int fd, std::string_view bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0)
            written += static_cast<std::size_t>(count);
        else if (count == 0)
            return {written, EIO}; // a device that takes nothing would loop for ever
        else if (errno != EINTR)
            return {written, errno};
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
    if (!MakeBlocking(fd)) {
        const int error = errno;
        ::close(fd);
        ThrowIoError(error);
    }
    fd_ = fd;
}

void PrinterOutput::Write(std::string_view bytes)
{
    if (fd_ < 0)
        ThrowIoError(EBADF);
    if (!unwritten_.empty()) {
        unwritten_.append(bytes);
        WriteUnwritten();
        return;
    }
    const WriteOutcome outcome = WriteAll(fd_, bytes);
    if (outcome.error != 0) {
        unwritten_.assign(bytes.substr(outcome.written));
        ThrowIoError(outcome.error, outcome.written);
    }
}

void PrinterOutput::WriteUnwritten()
{
    const WriteOutcome outcome = WriteAll(fd_, unwritten_);
    unwritten_.erase(0, outcome.written);
    if (outcome.error != 0)
        ThrowIoError(outcome.error, outcome.written);
}

void PrinterOutput::Flush()
{
    if (fd_ < 0)
        ThrowIoError(EBADF);
    if (!unwritten_.empty())
        WriteUnwritten();
}

void PrinterOutput::Close()
{
    if (fd_ < 0)
        return;
    Flush();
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
