#pragma once
// Where a print stream goes: a file, a printer device, a print queue (CUPS)
// or a network printer. The writer thread drives it; only a
// destination whose Open never waits (OpensAtOnce) is opened on the window's
// thread instead. Failures are EInOutError with the user's message, in the
// printer's words where the device can tell.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CancelFlag;

class PrinterDestination {
public:
    virtual ~PrinterDestination() = default;

    // True when Open only asks the local system and never waits, so that
    // START PRINT can open at once and report a failure there.
    virtual bool OpensAtOnce() const = 0;
    // Every step that may wait on a printer or server (Open, Write, EndJob,
    // Reopen) gives up once `flag` is cancelled, with an EInOutError. Called
    // once, before Open, by the session that owns both.
    virtual void WatchCancel(CancelFlag& flag) { (void)flag; }
    virtual void Open() = 0;
    // Writes the start of `bytes` and returns how many the device took; for a
    // device, only once it has taken them (a transfer in flight has
    // completed). Returns 0 when the writer's watch signal interrupted it
    // before anything was taken.
    virtual std::size_t Write(std::string_view bytes) = 0;
    // The remote machine's job has ended; its bytes were all taken. A
    // destination that prints jobs (a queue, a network printer) finishes the
    // job there; that may fail like a write, and is tried again after Reopen.
    virtual void EndJob() = 0;
    // Bytes taken but not yet delivered for good: those of a job that is
    // still open, or that failed and will be sent again whole.
    virtual std::size_t HeldBytes() const { return 0; }
    // Reads back `count` bytes of the current job from `offset` (fewer at
    // its end), for a destination that sends a job again; throws EInOutError.
    using JobReader = std::function<std::string(std::uint64_t offset, std::size_t count)>;
    // The job the following writes belong to, from its first byte; given
    // before its first write.
    virtual void ReadJobFrom(JobReader) {}
    // True when the end of a job waits for the printer or server to confirm
    // it (EndJob returns once it has); false when a byte taken is printed.
    virtual bool ConfirmsJobs() const { return false; }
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

// The destination a PRINTDEVICE value names: "cups:NAME" (a CUPS queue,
// "cups:" the default one), "ipp://host[:port]/path" and "ipps://..." (an
// IPP queue or printer), "socket://host[:port]" (a printer's raw port), the
// schemes in any letter case; "LPT1".."LPT9", "PRN" and "NUL", or a path
// naming a character device or a FIFO, are devices (never created); any
// other name is a file, created or emptied when opened. Does no I/O beyond
// looking at what the path names. The jobs of a queue or network printer are
// named "<jobSource> job <n>". Throws EInOutError for an address that names
// no printer.
std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& name,
                                                           const std::string& jobSource = "Velloran");

// The network forms, or null when `name` is none of them.
std::unique_ptr<PrinterDestination> MakeRemoteDestination(const std::string& name, const std::string& jobSource);
