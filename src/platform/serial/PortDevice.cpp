#include "serial/PortDevice.h"

#include "rtl/DeviceNames.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/TerminalOwners.h"

#include <cerrno>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

std::optional<speed_t> SpeedConstant(TAfBaudrate rate)
{
    switch (rate) {
    case br110: return B110;
    case br300: return B300;
    case br600: return B600;
    case br1200: return B1200;
    case br2400: return B2400;
    case br4800: return B4800;
    case br9600: return B9600;
    case br19200: return B19200;
    case br38400: return B38400;
    case br57600: return B57600;
    case br115200: return B115200;
    default: return std::nullopt; // 14400, 56000, 128000, 256000: no termios constant
    }
}

std::optional<tcflag_t> DataBitsFlag(int databits)
{
    switch (databits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return std::nullopt;
    }
}

tcflag_t ParityFlags(TAfParity parity)
{
    switch (parity) {
    case paOdd: return PARENB | PARODD;
    case paEven: return PARENB;
    case paMark: return PARENB | PARODD | CMSPAR;
    case paSpace: return PARENB | CMSPAR;
    case paNone: break;
    }
    return 0;
}

// What failed where, for the line on standard error: "COM1: /dev/ttyS0: flock".
std::string FailedStep(unsigned portNumber, const std::string& path, const char* step)
{
    return "COM" + std::to_string(portNumber) + ": " + path + ": " + step;
}

// `error` is the system's error number, 0 when none. A device that is missing
// or that another program holds may yet come: `unavailable`.
[[noreturn]] void Fail(ComPortFailure failure, unsigned portNumber, std::string detail, int error = 0,
                       bool unavailable = false)
{
    throw EComPortError(ComPortErrorMessage(failure, static_cast<int>(portNumber)), error, unavailable,
                        std::move(detail));
}

// A device there that is deliberately not taken; the line meant may yet come.
[[noreturn]] void Refuse(ComPortFailure failure, unsigned portNumber, std::string detail)
{
    EComPortError refusal(ComPortErrorMessage(failure, static_cast<int>(portNumber)), 0, true, std::move(detail));
    refusal.Refused = true;
    throw refusal;
}

// A device that is not there at all reads as a bad port number; one that is
// there but refuses us (rights, busy, not a terminal) as a device we cannot open.
bool IsMissingDevice(int error)
{
    return error == ENOENT || error == ENXIO || error == ENODEV || error == EIO;
}

} // namespace

std::optional<termios> MakeTermios(const LineSettings& settings)
{
    const auto speed = SpeedConstant(settings.BaudRate);
    const auto size = DataBitsFlag(settings.Databits);
    if (!speed || !size || settings.Stopbits == sbOneAndHalf)
        return std::nullopt;

    termios tio{};
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | *size | ParityFlags(settings.Parity);
    if (settings.Stopbits == sbTwo)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (settings.Parity != paNone)
        tio.c_iflag |= INPCK;
    if (settings.FlowControl == fwRtsCts)
        tio.c_cflag |= CRTSCTS;
    if (settings.FlowControl == fwXOnXOff) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = settings.XOnChar;
        tio.c_cc[VSTOP] = settings.XOffChar;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    return tio;
}

UniqueFd OpenPortDevice(unsigned portNumber, const std::string& deviceFolder, const LineSettings& settings)
{
    MeantLine firstLook;
    return OpenPortDevice(portNumber, deviceFolder, settings, firstLook);
}

UniqueFd OpenPortDevice(unsigned portNumber, const std::string& deviceFolder, const LineSettings& settings,
                        MeantLine& meant)
{
    const auto path = ComPortDevicePath(portNumber, deviceFolder);
    if (!path)
        Fail(ComPortFailure::InvalidPortNumber, portNumber, "COM" + std::to_string(portNumber) + ": no device name");
    const auto failed = [&](const std::string& step) { return FailedStep(portNumber, *path, step.c_str()); };

    const LineIdentity now = LineIdentity::Look(*path);
    switch (meant.Judge(now)) {
    case MeantLine::Verdict::Missing:
        Fail(IsMissingDevice(now.missingError) ? ComPortFailure::InvalidPortNumber : ComPortFailure::CantOpenDevice,
             portNumber, failed("stat"), now.missingError, true);
    case MeantLine::Verdict::Other:
        Refuse(ComPortFailure::AnotherDevice, portNumber,
               failed(now.finalPath + " is a new device, and no link to it was made anew"));
    case MeantLine::Verdict::LinkGone:
        Fail(ComPortFailure::InvalidPortNumber, portNumber,
             "COM" + std::to_string(portNumber) + ": " + ComPortLinkPath(portNumber, deviceFolder) + ": link removed",
             ENOENT, true);
    case MeantLine::Verdict::Open:
        break;
    }
    // Checked before the open: opening alone would show on the terminal's
    // other side, and the lock, TIOCEXCL, the flush and the settings below
    // would change another session's terminal.
    if (now.node->type == S_IFCHR)
        if (const auto session = SessionOfTerminal(now.node->rdev))
            Refuse(ComPortFailure::ForeignTerminal, portNumber,
                   failed("controlling terminal of session " + std::to_string(*session)));

    // Non-blocking, so neither the open (no carrier) nor a read ever waits.
    UniqueFd fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        const int error = errno;
        Fail(IsMissingDevice(error) ? ComPortFailure::InvalidPortNumber : ComPortFailure::CantOpenDevice,
             portNumber, failed("open"), error, true);
    }
    // The node judged above, not one put in its place meanwhile.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != now.node->device || opened.st_ino != now.node->inode
        || opened.st_rdev != now.node->rdev)
        Refuse(ComPortFailure::AnotherDevice, portNumber, failed("replaced while it was being opened"));

    // One user at a time, as on Windows. TIOCEXCL keeps out other openers
    // (but not root); the lock keeps out every program that checks it.
    termios current{};
    if (::tcgetattr(fd.get(), &current) != 0)
        Fail(ComPortFailure::CantOpenDevice, portNumber, failed("tcgetattr"), errno, true);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        Fail(ComPortFailure::CantOpenDevice, portNumber, failed("flock"), errno, true);
    if (::ioctl(fd.get(), TIOCEXCL) != 0)
        Fail(ComPortFailure::CantOpenDevice, portNumber, failed("TIOCEXCL"), errno, true);

    if (::tcflush(fd.get(), TCIOFLUSH) != 0)
        Fail(ComPortFailure::InitializingBuffers, portNumber, failed("tcflush"), errno);

    const auto wanted = MakeTermios(settings);
    if (!wanted)
        Fail(ComPortFailure::SettingParameters, portNumber, failed("no terminal setting for these line settings"));
    if (::tcsetattr(fd.get(), TCSANOW, &*wanted) != 0)
        Fail(ComPortFailure::SettingParameters, portNumber, failed("tcsetattr"), errno);
    meant.Opened(now);
    return fd;
}
