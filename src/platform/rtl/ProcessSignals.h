#pragma once
// The process-wide signal set-up the printer writer relies on. Call
// SetUpProcessSignals once at start, before any thread is made (the program's
// entry and the tests' main do).
//
// - SIGPIPE and SIGXFSZ are ignored: a printer FIFO whose reader went away, or
//   a printer file at the size limit, fails its write with EPIPE or EFBIG
//   instead of ending the program.
// - WriteInterruptSignal() gets a handler that does nothing, installed without
//   SA_RESTART: delivered to a thread blocked in write(2), it ends that write
//   early (EINTR, or the count written so far), so a blocked printer write can
//   always be looked after and given up.

// Installs the three dispositions above.
void SetUpProcessSignals();
// True once SetUpProcessSignals has run (and nobody changed the handler since).
bool ProcessSignalsSetUp();
// The signal a writer's watch timer delivers to its own thread.
int WriteInterruptSignal();
