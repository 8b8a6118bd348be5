#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to close the window, for a run
// without one (a service manager stops it with SIGTERM, a terminal with
// Ctrl-C, and a terminal that goes away, a remote shell closed, sends SIGHUP).
// An orderly close, not the default end in the middle of a job: the job is
// ended and handed to the printer, what it has not taken stays on disk. A
// SIGHUP ignored at start (nohup) stays ignored: the user asked for that.
#include <QWidget>

// Blocks those signals for the process. Call it in main before any
// thread is made, so that every thread inherits the mask and none is ended
// by them.
void BlockTerminationSignals();

// From now on each of them (blocked before) writes one line to
// standard error and closes `window` as its close box would, on the GUI
// thread. GUI thread only; `window` must outlive the event loop.
void CloseOnTerminationSignals(QWidget& window);
