#pragma once
// Raising and lowering the port's output modem lines. A seam, so tests can
// watch the DTR handshake on a pseudo-terminal, which has no modem lines.

class ModemLines {
public:
    virtual ~ModemLines() = default;
    virtual void SetDtr(int fd, bool raised) = 0;
    virtual void SetRts(int fd, bool raised) = 0;
};

// The real lines, through the terminal driver. Devices without modem lines
// refuse the request; the port then simply works without them.
class TerminalModemLines : public ModemLines {
public:
    void SetDtr(int fd, bool raised) override;
    void SetRts(int fd, bool raised) override;
};
