#pragma once
// Opening a serial device and putting it into the requested line settings.
#include "serial/AfComPortTypes.h"
#include "rtl/UniqueFd.h"

#include <optional>
#include <string>
#include <termios.h>

struct LineSettings {
    TAfBaudrate baudRate = br115200;
    int databits = 8;
    TAfParity parity = paNone;
    TAfStopbits stopbits = sbOne;
    TAfFlowControl flowControl = fwNone;
    unsigned char xonChar = 17;
    unsigned char xoffChar = 19;
};

// Raw binary terminal attributes for `settings`, or nothing when the terminal
// driver has no such speed, data bits or stop bits.
std::optional<termios> MakeTermios(const LineSettings& settings);

// Opens port COM<portNumber> (a "COM<n>" entry in `deviceFolder`, else
// /dev/ttyS<n-1>) for exclusive use, in raw mode with `settings`, input and
// output flushed. Throws EComPortError with the message for the step that
// failed and the system's error number; DeviceUnavailable is set when the
// device is missing (port 0 aside) or cannot be opened, e.g. held elsewhere.
UniqueFd OpenPortDevice(unsigned portNumber, const std::string& deviceFolder,
                        const LineSettings& settings);
