#pragma once
// What a port's name (its COM<n> entry, or /dev/ttyS<n-1>) leads to at one
// moment: the symbolic links on the way, the device node at their end, and
// the hardware behind that node. Comparing two looks tells whether a link
// was re-created or re-pointed, whether the node is still the same one, and
// whether a new node stands for the same adapter.
//
// Threads: plain values; Look reads the file system and /sys and may run on
// any thread.
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// One symbolic link followed from the name. Re-creating or re-pointing a
// link (ln -sf, a rename over it, udev adding a by-id name) gives a new one.
struct LinkStep {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{}; // the link's ctime
    std::string target; // its text, as readlink gives it
};

// The file the name finally leads to. A node that was removed and made again
// (a re-plugged adapter's /dev/ttyUSB0, a pseudo-terminal number handed out
// anew) has another inode or change time.
struct DeviceNode {
    dev_t device = 0;
    ino_t inode = 0;
    dev_t rdev = 0;
    mode_t type = 0; // S_IFCHR, S_IFREG, ...
    timespec changed{};
};

// The hardware behind a character device, from /sys/dev/char/MAJ:MIN/device:
// the sysfs path of the device and, for a USB adapter, its vendor, product
// and serial number (empty when it has none).
struct Hardware {
    std::string sysfsPath;
    std::string vendor;
    std::string product;
    std::string serial;
};

struct LineIdentity {
    std::string name;             // the port's name as looked up
    std::vector<LinkStep> links;  // the links followed from `name`, in order
    std::string finalPath;        // where the links end: the device's own name
    std::optional<DeviceNode> node; // none: the name leads nowhere now
    int missingError = 0;         // why there is no node (errno of stat)
    // None for a node without hardware behind it: a pseudo-terminal, a
    // virtual terminal, a file.
    std::optional<Hardware> hardware;

    // Looks at what `name` leads to now.
    static LineIdentity Look(const std::string& name);

    // Same name, and every link the very same one, unchanged.
    bool SameLinks(const LineIdentity& other) const;
    // Both lead to the very same node (not one made again in its place).
    bool SameNode(const LineIdentity& other) const;
    // Both nodes have hardware behind them, and it is the same adapter: the
    // same vendor, product and serial number when it has a serial number;
    // without one, also in the same place (sysfs path, i.e. the same socket).
    bool SameHardware(const LineIdentity& other) const;
};
