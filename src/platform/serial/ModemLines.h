#pragma once
// Raising and lowering the port's output modem lines. A seam, so tests can
// watch the DTR handshake on a pseudo-terminal, which has no modem lines.
//
// Threads: called on one thread at a time: the window's during Open, before
// the watcher starts, then the port watcher's alone (PortLines, PortSession.h).

class ModemLines {
public:
    virtual ~ModemLines() = default;
    // Each returns false when the device has no modem lines (a
    // pseudo-terminal): asking it again would only fail again.
    virtual bool SetDtr(int fd, bool raised) = 0;
    virtual bool SetRts(int fd, bool raised) = 0;
};

// The real lines, through the terminal driver. Devices without modem lines
// refuse the request; the port then simply works without them.
class TerminalModemLines : public ModemLines {
public:
    bool SetDtr(int fd, bool raised) override;
    bool SetRts(int fd, bool raised) override;
};
