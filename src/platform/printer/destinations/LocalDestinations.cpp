// Files and local devices (character devices and FIFOs) as destinations.
#include "printer/destinations/LocalDestinations.h"

#include "printer/channel/PrinterFailure.h"
#include "printer/destinations/PrinterStatus.h"
#include "printer/destinations/WriteResult.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/TerminalOwners.h"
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

[[noreturn]] void Fail(const std::string& message, int errorCode, const std::string& where, const std::string& step,
                       PrinterRecovery recovery = PrinterRecovery::RetryLater)
{
    throw EPrinterFailure(message, errorCode, recovery, where + ": " + step);
}

// A session's controlling terminal (a login, a terminal window, another
// program's pseudo-terminal) is never the printer: what it shows and its
// settings belong to that session's programs.
void RefuseSessionTerminal(dev_t device, const std::string& path, const std::string& where)
{
    if (const auto session = SessionOfTerminal(device))
        Fail(PrinterIsTerminalMessage(path), 0, where, "controlling terminal of session " + std::to_string(*session));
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

UniqueFd OpenOrThrow(const std::string& path, int extraFlags, const std::string& where)
{
    // Looked at before the open: opening a terminal alone shows on its other
    // side, and the settings below would change it.
    struct stat named {};
    const bool namesDevice = ::stat(path.c_str(), &named) == 0 && S_ISCHR(named.st_mode);
    if (namesDevice)
        RefuseSessionTerminal(named.st_rdev, path, where);
    UniqueFd fd(::open(path.c_str(), OpenFlags | extraFlags, 0666));
    if (!fd.valid())
        Fail(IoErrorMessage(errno), errno, where, "open");
    // A device put in the name's place meanwhile is looked at as well.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) == 0 && S_ISCHR(opened.st_mode) && (!namesDevice || opened.st_rdev != named.st_rdev))
        RefuseSessionTerminal(opened.st_rdev, path, where);
    // Blocking writes: a write returns once the device has taken the bytes,
    // which for a USB printer means its transfer has completed.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (const int error = PassOutputUnchanged(fd.get()))
        Fail(IoErrorMessage(error), error, where, "tcsetattr");
    return fd;
}

// The FIFO open on `fd` opened again, non-blocking: a description of its own,
// so that the writer's stays blocking. Only a FIFO: a tty or a printer port
// can still wait in a non-blocking write (a USB printer's driver takes a
// lock the blocking writer holds, a parallel port is claimed first), so
// those are written by the writer thread alone. Empty when it cannot be
// opened: the writer then takes every byte.
UniqueFd OpenAgainNonBlocking(int fd)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return UniqueFd(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// An ordinary file: created or emptied by Open, written whole.
class FileDestination : public PrinterDestination {
public:
    FileDestination(std::string path, std::string where) : path_(std::move(path)), where_(std::move(where)) {}

    bool OpensAtOnce() const override { return true; }
    void Open() override { fd_ = OpenOrThrow(path_, O_CREAT | O_TRUNC, where_); }
    bool EmptiedByOpen() const override { return true; }
    std::size_t Write(std::string_view bytes) override
    {
        const WriteResult result = ResultOfWrite(::write(fd_.get(), bytes.data(), bytes.size()));
        if (result.error != 0)
            Fail(IoErrorMessage(result.error), result.error, where_, "write");
        return result.taken;
    }
    void EndJob() override {}
    void Close() override { fd_.reset(); }
    std::string StalledMessage() override { return PrinterStalledMessage(); }
    bool Reopen() override { return false; }
    std::string Where() const override { return where_; }

private:
    std::string path_;
    std::string where_;
    UniqueFd fd_; // released even when close(2) fails, as Linux does
};

// A printer device or a FIFO: never created nor emptied. A character device
// that goes away (unplugged) is opened again once it is back.
class DeviceDestination : public PrinterDestination {
public:
    DeviceDestination(std::string path, std::string where) : path_(std::move(path)), where_(std::move(where)) {}

    bool OpensAtOnce() const override { return true; }
    void Open() override
    {
        fd_ = OpenOrThrow(path_, 0, where_);
        struct stat info {};
        const bool known = ::fstat(fd_.get(), &info) == 0;
        characterDevice_ = known && S_ISCHR(info.st_mode);
        atOnceFd_ = known && S_ISFIFO(info.st_mode) ? OpenAgainNonBlocking(fd_.get()) : UniqueFd();
    }
    int WritableAtOnce() const override { return atOnceFd_.get(); }
    std::size_t Write(std::string_view bytes) override
    {
        if (characterDevice_)
            bytes = bytes.substr(0, DeviceWriteBytes);
        const WriteResult result = ResultOfWrite(::write(fd_.get(), bytes.data(), bytes.size()));
        if (result.error != 0)
            Fail(FailureMessage(result.error), result.error, where_, "write", RecoveryFrom(result.error));
        return result.taken;
    }
    void EndJob() override {}
    void Close() override
    {
        atOnceFd_.reset();
        fd_.reset();
    }
    std::string StalledMessage() override
    {
        return ReadPrinterCondition(fd_.get()).value_or(PrinterStalledMessage());
    }
    bool Reopen() override
    {
        atOnceFd_.reset();
        fd_.reset();
        try {
            Open();
        } catch (const EInOutError&) {
            return false;
        }
        return true;
    }
    std::string Where() const override { return where_; }

private:
    // A character device that fails so went away (unplugged) and may come back.
    PrinterRecovery RecoveryFrom(int error) const
    {
        const bool wentAway = characterDevice_ && (error == ENODEV || error == ENXIO || error == EIO);
        return wentAway ? PrinterRecovery::Reopen : PrinterRecovery::RetryLater;
    }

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
    std::string where_;
    UniqueFd fd_; // released even when close(2) fails, as Linux does
    UniqueFd atOnceFd_; // a FIFO's, for writes that never wait (WritableAtOnce)
    bool characterDevice_ = false;
};

} // namespace

std::unique_ptr<PrinterDestination> MakeFileDestination(std::string path, std::string where)
{
    return std::make_unique<FileDestination>(std::move(path), std::move(where));
}

std::unique_ptr<PrinterDestination> MakeDeviceDestination(std::string path, std::string where)
{
    return std::make_unique<DeviceDestination>(std::move(path), std::move(where));
}
