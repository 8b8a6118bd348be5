/*
 * Records where a port's name leads and compares two such records. Look follows the symbolic links
 * one by one, noting each, then asks for the node at the end of the whole name and, for a
 * character device, for the hardware sysfs shows behind it. What cannot be found is left empty
 * instead of raising an error. SameNode and SameHardware treat such a gap as no match, so two
 * missing nodes never count as the same.
 */
#include "serial/LineIdentity.h"

#include "rtl/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int MaxLinks = 40; // as the kernel follows at most 40

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameStep(const LinkStep& a, const LinkStep& b)
{
    return a.device == b.device && a.inode == b.inode && SameTime(a.changed, b.changed) && a.target == b.target;
}

std::optional<std::string> ReadLink(const std::string& path)
{
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    // readlink cuts a long text off without saying so; a result that fills the buffer may be
    // incomplete and is refused.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text)
        return std::nullopt;
    return std::string(text, static_cast<std::size_t>(n));
}

// Where a link's `target` leads, read from the folder holding `link`.
std::string Resolve(const std::string& link, const std::string& target)
{
    if (target.starts_with('/'))
        return target;
    // The link's own folder is put in front and ".." is left for the kernel to follow:
    // "/dev/serial/by-id/x" with target "../../ttyUSB0" gives "/dev/serial/by-id/../../ttyUSB0".
    const auto slash = link.rfind('/');
    return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

// A sysfs attribute's text without its line end; none when it is not there.
std::optional<std::string> ReadAttribute(const std::string& path)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    char text[256];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n < 0)
        return std::nullopt;
    std::string value(text, static_cast<std::size_t>(n));
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

// Gives an empty text for "/sys" or a name without a slash, so climbing by repeated calls comes to
// an end.
std::string Parent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The hardware behind character device `rdev`; none for a device that has
// none in sysfs (pseudo-terminals, virtual terminals).
std::optional<Hardware> HardwareOf(dev_t rdev)
{
    const std::string link =
        "/sys/dev/char/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)) + "/device";
    // realpath allocates the result with malloc, hence free as the deleter. It fails when the
    // device link is absent, which is how a node without hardware shows.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(link.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    Hardware hardware;
    // The climb below stops short of /sys/devices itself. If no folder on the way has a vendor id,
    // the three USB texts stay empty and the path alone identifies the hardware.
    hardware.sysfsPath = real.get();
    // A USB adapter: the nearest folder above with a vendor id is the USB device.
    for (std::string folder = hardware.sysfsPath; folder.size() > sizeof "/sys/devices"; folder = Parent(folder)) {
        if (auto vendor = ReadAttribute(folder + "/idVendor")) {
            hardware.vendor = std::move(*vendor);
            hardware.product = ReadAttribute(folder + "/idProduct").value_or("");
            hardware.serial = ReadAttribute(folder + "/serial").value_or("");
            break;
        }
    }
    return hardware;
}

} // namespace

LineIdentity LineIdentity::Look(const std::string& name)
{
    LineIdentity line;
    line.name = name;
    std::string path = name;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        struct stat info {};
        // Ends at the first path that is not a link or does not exist, so for a dangling link
        // finalPath still names the missing target.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        auto target = ReadLink(path);
        if (!target)
            break;
        // The target must be used here before the next line moves it into the recorded step.
        path = Resolve(path, *target);
        line.links.push_back({info.st_dev, info.st_ino, info.st_ctim, std::move(*target)});
    }
    line.finalPath = path;

    struct stat node {};
    if (::stat(name.c_str(), &node) != 0) {
        // errno is saved before any other call can change it. The links found so far are returned
        // as well, so a later look can still be compared by them.
        line.missingError = errno;
        return line;
    }
    line.node = DeviceNode{node.st_dev, node.st_ino, node.st_rdev, static_cast<mode_t>(node.st_mode & S_IFMT),
                           node.st_ctim};
    if (S_ISCHR(node.st_mode))
        line.hardware = HardwareOf(node.st_rdev);
    return line;
}

bool LineIdentity::SameLinks(const LineIdentity& other) const
{
    // Equal counts keep the index below within both lists. Two looks at the same name without
    // links count as the same, whatever node is there.
    if (name != other.name || links.size() != other.links.size())
        return false;
    for (std::size_t i = 0; i < links.size(); ++i)
        if (!SameStep(links[i], other.links[i]))
            return false;
    return true;
}

bool LineIdentity::SameNode(const LineIdentity& other) const
{
    if (!node || !other.node)
        return false;
    const DeviceNode& a = *node;
    const DeviceNode& b = *other.node;
    // The change time is needed because a node made again can be given the old inode number.
    return a.device == b.device && a.inode == b.inode && a.rdev == b.rdev && a.type == b.type
        && SameTime(a.changed, b.changed);
}

bool LineIdentity::SameHardware(const LineIdentity& other) const
{
    if (!hardware || !other.hardware)
        return false;
    const Hardware& a = *hardware;
    const Hardware& b = *other.hardware;
    if (a.vendor != b.vendor || a.product != b.product)
        return false;
    // One serial number is enough to decide: "A1" against "A1" matches in another socket, while
    // "A1" against an empty one does not, even at the same path.
    if (!a.serial.empty() || !b.serial.empty())
        return a.serial == b.serial; // the adapter itself, in whichever socket
    return a.sysfsPath == b.sysfsPath;
}
