/*
 * Turns a PRINTDEVICE value into its destination by trying each form in turn: remote address,
 * folder, device, and last a plain file.
 */
#include "printer/destinations/PrinterDestinations.h"

#include "printer/destinations/FolderDestination.h"
#include "printer/destinations/LocalDestinations.h"
#include "printer/destinations/RemoteDestinations.h"
#include "rtl/DeviceNames.h"

#include <sys/stat.h>

namespace {

bool NamesDevice(const std::string& path)
{
    // stat follows symbolic links, so a link to a device counts as one; a missing path is no
    // device and ends up as a file.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

} // namespace

std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& name, const std::string& jobSource,
                                                           const PrinterTimings& timings)
{
    if (auto remote = MakeRemoteDestination(name, jobSource, timings))
        return remote;
    if (NamesFolder(name))
        return MakeFolderDestination(name, jobSource, name, timings);
    PrinterTarget target = ResolvePrinterDevice(name);
    std::string where = target.path == name ? name : name + ": " + target.path;
    // A FIFO or character device must be caught here, before the file destination can empty or
    // create what the path names.
    if (target.isDevice || NamesDevice(target.path))
        return MakeDeviceDestination(std::move(target.path), std::move(where));
    return MakeFileDestination(std::move(target.path), std::move(where));
}
