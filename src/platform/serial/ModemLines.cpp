#include "serial/ModemLines.h"

#include <sys/ioctl.h>

namespace {

void SetModemLine(int fd, int line, bool raised)
{
    // ENOTTY / EINVAL on devices without modem lines: nothing to do there.
    (void)::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

} // namespace

void TerminalModemLines::SetDtr(int fd, bool raised)
{
    SetModemLine(fd, TIOCM_DTR, raised);
}

void TerminalModemLines::SetRts(int fd, bool raised)
{
    SetModemLine(fd, TIOCM_RTS, raised);
}
