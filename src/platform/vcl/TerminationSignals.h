#pragma once
// SIGTERM and SIGINT as a request to close the window, for a run without one
// (a service manager stops it with SIGTERM, a terminal with Ctrl-C).
#include <QWidget>

// Blocks SIGTERM and SIGINT for the process. Call it in main before any
// thread is made, so that every thread inherits the mask and none is ended
// by them.
void BlockTerminationSignals();

// From now on each SIGTERM or SIGINT (blocked before) writes one line to
// standard error and closes `window` as its close box would, on the GUI
// thread. GUI thread only; `window` must outlive the event loop.
void CloseOnTerminationSignals(QWidget& window);
