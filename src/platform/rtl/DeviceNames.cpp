/*
 * Turns port and printer names into paths without opening anything. A serial port goes first to
 * its entry in the configuration folder, then to the fixed ttyS name. A printer name loses one ':'
 * and its case before it is matched, and what matches no device is handed back as a file.
 */
#include "rtl/DeviceNames.h"

#include <sys/stat.h>

#include <string_view>
#include <utility>

namespace {

char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToUpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = ToUpperAscii(c);
    return upper;
}

bool EntryExists(const std::string& path)
{
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a dangling link and call it missing.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

// The device of a printer name already in upper case without its ':', or "".
std::string PrinterDevicePath(const std::string& name)
{
    if (name == "PRN")
        return "/dev/lp0";
    if (name == "NUL")
        return "/dev/null";
    // The length is tested before name[3] is read, and rules out "LPT10". "LPT3" gives 2, so
    // /dev/lp2.
    if (name.size() == 4 && name.starts_with("LPT") && name[3] >= '1' && name[3] <= '9')
        return "/dev/lp" + std::to_string(name[3] - '1');
    return {};
}

} // namespace

std::string ComPortLinkPath(unsigned portNumber, const std::string& configFolder)
{
    return InFolder(configFolder, "COM" + std::to_string(portNumber));
}

std::optional<std::string> ComPortDevicePath(unsigned portNumber, const std::string& configFolder)
{
    if (portNumber == 0)
        return std::nullopt;
    if (!configFolder.empty()) {
        const std::string link = ComPortLinkPath(portNumber, configFolder);
        if (EntryExists(link))
            return link;
    }
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

PrinterTarget ResolvePrinterDevice(const std::string& name)
{
    std::string_view bare = name;
    if (bare.ends_with(':'))
        bare.remove_suffix(1);
    std::string device = PrinterDevicePath(ToUpperAscii(bare));
    // A file keeps its name as given, case and ':' included.
    if (device.empty())
        return {name, false};
    return {std::move(device), true};
}
