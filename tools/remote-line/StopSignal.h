#pragma once
// Ending remote-line cleanly on Ctrl-C, SIGTERM or a closed terminal.

// Catches SIGINT, SIGTERM and SIGHUP without restarting the call they
// interrupt, so a wait in progress returns at once and the link is removed.
void CatchStopSignals();

bool StopRequested();
