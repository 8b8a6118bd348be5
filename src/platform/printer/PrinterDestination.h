#pragma once
// Where a print stream goes: a file, a printer device, and later print
// queues and network printers. The writer thread drives it; only a
// destination whose Open never waits (OpensAtOnce) is opened on the window's
// thread instead. Failures are EInOutError with the user's message, in the
// printer's words where the device can tell.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class PrinterDestination {
public:
    virtual ~PrinterDestination() = default;

    // True when Open only asks the local system and never waits, so that
    // START PRINT can open at once and report a failure there.
    virtual bool OpensAtOnce() const = 0;
    virtual void Open() = 0;
    // Writes the start of `bytes` and returns how many the device took; for a
    // device, only once it has taken them (a transfer in flight has
    // completed). Returns 0 when the writer's watch signal interrupted it
    // before anything was taken.
    virtual std::size_t Write(std::string_view bytes) = 0;
    // The remote machine's job has ended; its bytes were all taken.
    virtual void EndJob() = 0;
    // Releases the device; never throws.
    virtual void Close() = 0;
    // What to tell the user about a device that takes nothing for long.
    virtual std::string StalledMessage() = 0;
    // Whether a failure with `errorCode` means the device went away and may
    // come back; then Reopen is tried about once a second.
    virtual bool WentAway(int errorCode) const = 0;
    // Opens the device again, never creating or emptying anything; false
    // while it is still missing.
    virtual bool Reopen() = 0;
};

// The destination a PRINTDEVICE value names: "LPT1".."LPT9", "PRN" and "NUL",
// or a path naming a character device or a FIFO, are devices (never created);
// any other name is a file, created or emptied when opened. Does no I/O
// beyond looking at what the path names.
std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& name);
