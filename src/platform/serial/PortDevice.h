#pragma once
// Opening a serial device and putting it into the requested line settings.
//
// Threads: any; `meant` is one thread's at a time (MeantLine.h): the window's
// during Open, then the port watcher's when it opens a lost port again.
#include "serial/AfComPortTypes.h"
#include "serial/MeantLine.h"
#include "rtl/UniqueFd.h"

#include <optional>
#include <string>
#include <termios.h>

// Raw binary terminal attributes for `settings`, or nothing when the terminal
// driver has no such speed, data bits or stop bits.
std::optional<termios> MakeTermios(const LineSettings& settings);

// Opens port COM<portNumber> (a "COM<n>" entry in `deviceFolder`, else
// /dev/ttyS<n-1>) for exclusive use, in raw mode with `settings`, input and
// output flushed, but only when the name leads to the line `meant` (see
// MeantLine.h), and never when the device is a process's controlling
// terminal: such a device is not even opened. `meant` learns what was opened.
// Throws EComPortError with the message for the step that failed and the
// system's error number; DeviceUnavailable is set when the device is missing
// (port 0 aside), cannot be opened (e.g. held elsewhere) or was left alone
// (then Refused is set too): the line meant may yet come.
UniqueFd OpenPortDevice(unsigned portNumber, const std::string& deviceFolder, const LineSettings& settings,
                        MeantLine& meant);
// The same for a port never looked at before: whatever its name leads to now is meant.
UniqueFd OpenPortDevice(unsigned portNumber, const std::string& deviceFolder, const LineSettings& settings);
