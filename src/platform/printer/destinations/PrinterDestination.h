#pragma once
// Where a print stream goes: a file, a printer device, a print queue (CUPS)
// or a network printer. The writer thread drives it; only a
// destination whose Open never waits (OpensAtOnce) is opened on the window's
// thread instead. Failures are EInOutError with the user's message, in the
// printer's words where the device can tell; a destination's own are
// EPrinterFailure, which also say where and in which step they happened and
// how to recover (PrinterFailure.h).
#include "printer/destinations/DocumentFormat.h"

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
    // The file the job of the following writes is kept in, given with
    // ReadJobFrom; empty when it has none of its own (kept in memory, or a
    // printed job printed again). A destination that must know after a crash
    // what became of the job keeps a record beside it (JobRecord.h).
    virtual void JobFileIs(const std::string& path) { (void)path; }
    // A FIFO, which never waits once opened non-blocking, may be written by
    // another thread while the writer thread is not writing it: the
    // descriptor for that (its own open file description, non-blocking), or
    // -1. Bytes it takes are printed, as the writer's are. Valid until the
    // next Open, Reopen or Close; the writer thread alone asks for it.
    virtual int WritableAtOnce() const { return -1; }
    // True when the end of a job waits for the printer or server to confirm
    // it (EndJob returns once it has); false when a byte taken is printed.
    virtual bool ConfirmsJobs() const { return false; }
    // True when Open empties what the destination held (a printer file): a
    // job left from before is then written whole, however far it went before.
    virtual bool EmptiedByOpen() const { return false; }
    // After Open: the document a rendered job is sent as (PRINTFORMAT=pdf).
    // A PDF for most; an IPP printer that takes no PDF asks for PWG raster
    // or JPEG pages.
    virtual DocumentFormat RenderedFormat() const { return {DocumentKind::Pdf}; }
    // The format of the jobs written from now on, given before a job's
    // first write (Raw until then): a print server or printer is told it, a
    // folder names its files after it.
    virtual void SendsAs(const DocumentFormat& format) { (void)format; }
    // After Open: what the user must be told of the jobs this printer will
    // be sent as `format` (a printer that cannot print them), once; empty
    // for nothing.
    virtual std::string FormatWarning(const DocumentFormat& format) const
    {
        (void)format;
        return {};
    }
    // Releases the device; never throws.
    virtual void Close() = 0;
    // What to tell the user about a device that takes nothing for long.
    virtual std::string StalledMessage() = 0;
    // Opens the device again after a failure whose recovery is
    // PrinterRecovery::Reopen, never creating or emptying anything; false
    // while it is still missing.
    virtual bool Reopen() = 0;
    // The destination as the line on standard error names it: the name it
    // was made from (a password masked), and the device's path where that
    // differs ("LPT1: /dev/lp0").
    virtual std::string Where() const = 0;
};
