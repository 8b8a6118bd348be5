#pragma once
// What a printer session holds back, and bytes handed over to it from the
// port watcher's thread (PrinterOutput::Relay), past the window's thread.
//
// Threads: the *Locked functions with the session's lock held, on any
// thread; HandOverFromPort on the port watcher's thread, without it.
#include <cstdint>
#include <string_view>

struct PrinterSession;
struct SpoolJob;
class SpoolWriter;

// The bytes handed over and not in a job yet, plus `jobPart` of every job.
std::uint64_t UnsentBytesLocked(const PrinterSession& session, std::uint64_t (SpoolJob::*jobPart)() const);
// The bytes waiting on disk for the printer (or on their way there) are past
// `spoolLimit`, or the disk is nearly full while some wait. False without a
// folder, or once it failed.
bool SpoolFullLocked(const PrinterSession& session, std::uint64_t spoolLimit);
// More than PrinterOutput::MaxUnwrittenBytes wait in memory, or the spool is full.
bool BackloggedLocked(const PrinterSession& session, std::uint64_t spoolLimit);

// Hands `bytes` over to `session`, as PrinterOutput::Write does, unless it
// is backlogged or closing (then false, and nothing is handed over). While
// the spool writer is idle and the job's file is open, the bytes are put in
// the file and a FIFO that waits for them is written here and now (one
// non-blocking write), so the first byte after a quiet spell takes no hop
// through another thread; whatever needs a wait for the disk (a new job's
// file, a sync, a job's end) is left to the spool writer, woken for it.
bool HandOverFromPort(PrinterSession& session, SpoolWriter& spooler, std::uint64_t spoolLimit,
                      std::string_view bytes);
