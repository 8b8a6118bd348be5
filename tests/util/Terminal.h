#pragma once
// Pseudo-terminals that belong to another program, for showing that the
// serial port leaves them alone: one handed the number a hung-up line freed,
// one that is a session's controlling terminal, and a look at what a port
// would have changed on them.
#include "util/Pty.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <termios.h>

// A new pseudo-terminal whose slave is `slavePath` (/dev/pts/N), made once
// that number is free again, as the system hands it to the next program that
// asks; others made meanwhile are closed again. Null when the number was not
// had within `limit` (another program took it first).
std::unique_ptr<PtyPair> PtyPairNumbered(const std::string& slavePath, std::chrono::milliseconds limit);

// Another program given the pseudo-terminal number of `slavePath` once it is
// free, which uses it as a terminal (MakeCooked) and has `typed` typed on it;
// null when someone else had the number first. `itsSettings` gets the
// terminal's settings.
std::unique_ptr<PtyPair> StrangerTakes(const std::string& slavePath, const std::string& typed, termios& itsSettings);

// Puts the terminal into the settings a login's terminal has: line editing,
// echo, signals, output processing (what a serial port's raw mode turns off).
void MakeCooked(const PtyPair& terminal);

// What a serial port opening the terminal would have changed, and whether
// something read what was typed.
struct TerminalLook {
    termios settings{};
    bool exclusive = false; // TIOCEXCL set on it
    bool locked = false;    // someone holds an flock on it
};
TerminalLook LookAt(const PtyPair& terminal);
bool SameSettings(const termios& a, const termios& b);
// What waits unread on the terminal's input: typed on the master, not yet
// read by anyone on the slave side.
std::string PendingInput(const PtyPair& terminal);

// A child process in a session of its own whose controlling terminal is the
// slave of `terminal`, as a shell in a terminal window. Ends with this object.
class SessionOnTerminal {
public:
    explicit SessionOnTerminal(const PtyPair& terminal);
    ~SessionOnTerminal();
    SessionOnTerminal(const SessionOnTerminal&) = delete;
    SessionOnTerminal& operator=(const SessionOnTerminal&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};
