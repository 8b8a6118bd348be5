#pragma once
// Whether a terminal device is some process's controlling terminal: a login,
// a shell's terminal window, a program's pseudo-terminal. Such a terminal is
// never taken as a serial port: its settings, lock and exclusive flag belong
// to the programs of that session.
//
// The kernel tells a session's id (TIOCGSID) only to members of that session,
// so the answer comes from /proc: every process's stat names its controlling
// terminal. Processes /proc does not show (another pid namespace, hidepid)
// are not seen.
//
// Threads: any.
#include <optional>
#include <sys/types.h>

// The session (its leader's process id) whose controlling terminal character
// device `rdev` is, or none. /dev/tty is the opener's own terminal.
std::optional<pid_t> SessionOfTerminal(dev_t rdev);
