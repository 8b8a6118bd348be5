#pragma once
// The Linux devices behind the old program's port and printer names.
//
// Threads: any; looks only at names and the file system (the window's thread,
// the port watcher when it reopens a port).
#include <optional>
#include <string>

// The entry "COM<n>" in `configFolder` that names serial port `portNumber`
// (COM1 is 1) when it exists.
std::string ComPortLinkPath(unsigned portNumber, const std::string& configFolder);

// The device of serial port `portNumber` (COM1 is 1): an entry "COM<n>" in
// `configFolder` when one exists (even a dangling link), else /dev/ttyS<n-1>.
// An empty `configFolder` has no entries. Port 0 names no device.
std::optional<std::string> ComPortDevicePath(unsigned portNumber, const std::string& configFolder);

struct PrinterTarget {
    std::string path;
    bool isDevice; // opened as it is: never created nor emptied
};

// "LPT1".."LPT9", "PRN" and "NUL" (any case, one optional trailing ':') are
// devices; every other name is a file path.
PrinterTarget ResolvePrinterDevice(const std::string& name);
