#pragma once
// The spool writer thread: moves the bytes the window's thread handed over
// into their jobs' files, so that the printer writer sends them from there
// and a crash loses only what is still on its way to a file. Each job's file is synced
// (fdatasync) at the job's end and at least once a second while bytes flow.
// A job folder that cannot be written is reported once (a Failing report
// with the folder and the system's reason); the session then keeps the rest
// of its bytes in memory, as a session without a folder does.
//
// A FIFO printer is written from here too, right after a batch is in its
// file, when the printer writer waits with nothing to write: one
// non-blocking write, so the first byte of a job goes out without waking
// the printer writer or reading the file back, and a full FIFO never holds
// this thread. What it does not take waits in the file for the printer
// writer (PrinterSession::atOnceFd).
//
// Why a thread of its own: the window's thread never waits, and a write(2) to
// a local file can: the kernel throttles writers while a slow disk drains
// its dirty pages, a USB stick or a network file system can stall for
// seconds, and fdatasync waits for the disk by design. The hand-over costs a
// copy into memory; what waits there is bounded by the same rule that bounds
// what waits for the printer (the port is left unread past 1 MiB).
//
// Bytes handed over from the port watcher (HandOver.h) may be moved on that
// thread instead, at once, while this one is idle (SpoolAtOnce): the two
// never move a session's bytes at the same time (PrinterSession::spooling).
//
// Threads: Serve and Stop are called on the window's thread; Wake from any.
#include "rtl/WorkerThread.h"

#include <memory>
#include <mutex>
#include <vector>

struct PrinterSession;

class SpoolWriter {
public:
    SpoolWriter();
    ~SpoolWriter() { Stop(); }
    SpoolWriter(const SpoolWriter&) = delete;
    SpoolWriter& operator=(const SpoolWriter&) = delete;

    // Starts serving `session` (the thread starts when needed) until its
    // printer writer is done with it.
    void Serve(std::shared_ptr<PrinterSession> session);
    // New bytes or a job's end were handed over.
    void Wake();
    // Ends the thread; what is still in memory is left (sessions are
    // abandoned first).
    void Stop();

    // The name the thread carries, for tools (top -H, gdb) and tests.
    static constexpr const char* ThreadName = "spool writer";

private:
    // Moves what every session handed over; due again within a second while
    // bytes in a file are not synced yet.
    Deadline Round(WorkerThread::Lock& lock);

    std::vector<std::shared_ptr<PrinterSession>> sessions_; // guarded by the thread's lock
    WorkerThread thread_;
};

// Moves what `session` has handed over into its jobs; returns true while it
// has bytes in a file that are not synced yet (then call again within a
// second). Called by the spool writer.
bool SpoolHandedOver(PrinterSession& session);
// Moves it at once on the calling thread (the port watcher's), with the
// session's `lock` held (let go around writes), as far as that needs no wait
// for the disk: no new job's file, no sync (of a job's file or its record),
// no job's end. Returns true when
// the spool writer is to be woken for the rest. Does nothing but return
// true while the spool writer is at it, or once a round here stalled.
bool SpoolAtOnce(PrinterSession& session, std::unique_lock<std::mutex>& lock);
