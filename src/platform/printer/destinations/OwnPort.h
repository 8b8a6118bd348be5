#pragma once
// Whether a PRINTDEVICE value leads back to the program's own serial port,
// which would send the job back down the line it came from.
//
// Threads: any; looks only at names and the devices they lead to.
#include <string>

// True when `printerName` is "COM<portNumber>" (any case, one optional
// trailing ':') or leads to the same device as serial port `portNumber`
// does (see ComPortDevicePath; `configFolder` holds its COM<n> entries).
bool LeadsToSerialPort(const std::string& printerName, unsigned portNumber, const std::string& configFolder);
