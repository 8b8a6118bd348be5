#pragma once
// Start-up of the real program file, as a user starts it.
#include <string>

struct StartUp {
    double milliseconds = 0; // from starting the process until its port is open
    long peakKiB = 0;        // the process's peak resident memory (VmHWM)
};

// Starts `exe` under the offscreen platform from a fresh folder holding a copy
// of it, a configuration file and a COM1 link to a pty, waits until the show
// handler has opened the port and reads the process's peak memory.
StartUp MeasureStartUp(const std::string& exe);
