#include "serial/ModemLines.h"

#include <cerrno>

#include <sys/ioctl.h>

namespace {

bool SetModemLine(int fd, int line, bool raised)
{
    // ENOTTY / EINVAL on devices without modem lines: nothing to do there.
    // Any other failure (EIO from an adapter being pulled) says nothing of
    // the next request.
    return ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line) == 0 || (errno != ENOTTY && errno != EINVAL);
}

} // namespace

bool TerminalModemLines::SetDtr(int fd, bool raised)
{
    return SetModemLine(fd, TIOCM_DTR, raised);
}

bool TerminalModemLines::SetRts(int fd, bool raised)
{
    return SetModemLine(fd, TIOCM_RTS, raised);
}
