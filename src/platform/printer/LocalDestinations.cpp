// Files and local devices (character devices and FIFOs) as destinations.
#include "printer/PrinterDestination.h"

#include "printer/PrinterStatus.h"
#include "rtl/DeviceNames.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Opened non-blocking, so that a FIFO with no reader fails at once (ENXIO)
// instead of waiting for one; the writes are blocking (see MakeBlocking).
constexpr int OpenFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// A character device is written this much at a time, so that a slow printer
// (1 KiB/s) shows progress about every second and the writer sees how it
// goes. A FIFO takes what its buffer holds in one write, and one cut short
// by the watch signal says how much it took.
constexpr std::size_t DeviceWriteBytes = 1024;

[[noreturn]] void ThrowIoError(const std::string& message, int errorCode)
{
    throw EInOutError(message, errorCode);
}

// A serial printer, like any terminal, has output processing on by default
// (ONLCR turns every LF into CR LF); the stream must go out as it came.
// Returns 0, or the errno of a terminal that refused the setting.
int PassOutputUnchanged(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return 0; // not a terminal: nothing to switch off
    if ((settings.c_oflag & OPOST) == 0)
        return 0;
    settings.c_oflag &= ~OPOST;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : errno;
}

UniqueFd OpenOrThrow(const std::string& path, int extraFlags)
{
    UniqueFd fd(::open(path.c_str(), OpenFlags | extraFlags, 0666));
    if (!fd.valid())
        ThrowIoError(IoErrorMessage(errno), errno);
    // Blocking writes: a write returns once the device has taken the bytes,
    // which for a USB printer means its transfer has completed.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (const int error = PassOutputUnchanged(fd.get()))
        ThrowIoError(IoErrorMessage(error), error);
    return fd;
}

// One write(2); 0 when interrupted before anything was written.
std::size_t WriteOnce(int fd, std::string_view bytes, const auto& failureMessage)
{
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count > 0)
        return static_cast<std::size_t>(count);
    if (count < 0 && errno == EINTR)
        return 0;
    const int error = count == 0 ? EIO : errno; // a device that takes nothing would loop for ever
    ThrowIoError(failureMessage(error), error);
}

// An ordinary file: created or emptied by Open, written whole.
class FileDestination : public PrinterDestination {
public:
    explicit FileDestination(std::string path) : path_(std::move(path)) {}

    bool OpensAtOnce() const override { return true; }
    void Open() override { fd_ = OpenOrThrow(path_, O_CREAT | O_TRUNC); }
    std::size_t Write(std::string_view bytes) override
    {
        return WriteOnce(fd_.get(), bytes, [](int error) { return IoErrorMessage(error); });
    }
    void EndJob() override {}
    void Close() override { fd_.reset(); }
    std::string StalledMessage() override { return PrinterStalledMessage(); }
    bool WentAway(int) const override { return false; }
    bool Reopen() override { return false; }

private:
    std::string path_;
    UniqueFd fd_; // released even when close(2) fails, as Linux does
};

// A printer device or a FIFO: never created nor emptied. A character device
// that goes away (unplugged) is opened again once it is back.
class DeviceDestination : public PrinterDestination {
public:
    explicit DeviceDestination(std::string path) : path_(std::move(path)) {}

    bool OpensAtOnce() const override { return true; }
    void Open() override
    {
        fd_ = OpenOrThrow(path_, 0);
        struct stat info {};
        characterDevice_ = ::fstat(fd_.get(), &info) == 0 && S_ISCHR(info.st_mode);
    }
    std::size_t Write(std::string_view bytes) override
    {
        if (characterDevice_)
            bytes = bytes.substr(0, DeviceWriteBytes);
        return WriteOnce(fd_.get(), bytes, [this](int error) { return FailureMessage(error); });
    }
    void EndJob() override {}
    void Close() override { fd_.reset(); }
    std::string StalledMessage() override
    {
        return ReadPrinterCondition(fd_.get()).value_or(PrinterStalledMessage());
    }
    bool WentAway(int errorCode) const override
    {
        return characterDevice_ && (errorCode == ENODEV || errorCode == ENXIO || errorCode == EIO);
    }
    bool Reopen() override
    {
        fd_.reset();
        try {
            fd_ = OpenOrThrow(path_, 0);
        } catch (const EInOutError&) {
            return false;
        }
        return true;
    }

private:
    std::string FailureMessage(int error) const
    {
        if (!characterDevice_)
            return IoErrorMessage(error);
        if (auto condition = ReadPrinterCondition(fd_.get()))
            return *condition;
        // The parallel port driver's word for paper out; a printer has no disk.
        return error == ENOSPC ? PrinterOutOfPaperMessage() : IoErrorMessage(error);
    }

    std::string path_;
    UniqueFd fd_; // released even when close(2) fails, as Linux does
    bool characterDevice_ = false;
};

bool NamesDevice(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

} // namespace

std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& name, const std::string& jobSource)
{
    if (auto remote = MakeRemoteDestination(name, jobSource))
        return remote;
    PrinterTarget target = ResolvePrinterDevice(name);
    if (target.isDevice || NamesDevice(target.path))
        return std::make_unique<DeviceDestination>(std::move(target.path));
    return std::make_unique<FileDestination>(std::move(target.path));
}
