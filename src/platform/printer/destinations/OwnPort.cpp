/*
 * Tells whether a printer name leads to a given COM port, first by its spelling, then by comparing
 * the device files behind both.
 */
#include "printer/destinations/OwnPort.h"

#include "rtl/DeviceNames.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace {

bool IsComName(std::string name, unsigned portNumber)
{
    // One trailing colon is dropped: "com1:" matches port 1, "COM1::" does not.
    if (name.ends_with(':'))
        name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name == "COM" + std::to_string(portNumber);
}

bool SameDevice(const std::string& one, const std::string& other)
{
    struct stat a {}, b {};
    // stat follows symbolic links, so a link counts as its target; a failed lookup means no match.
    if (::stat(one.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0)
        return false;
    // Two nodes for one device can differ in inode, so the device number decides.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
        return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool LeadsToSerialPort(const std::string& printerName, unsigned portNumber, const std::string& configFolder)
{
    if (IsComName(printerName, portNumber))
        return true;
    const auto portPath = ComPortDevicePath(portNumber, configFolder);
    return portPath && SameDevice(ResolvePrinterDevice(printerName).path, *portPath);
}
