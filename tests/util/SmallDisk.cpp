/*
 * Mounts a size-limited tmpfs, remounts it on request and detaches it at the end.
 */
#include "util/SmallDisk.h"

#include <sys/mount.h>

#include <string>

SmallDisk::SmallDisk(const std::filesystem::path& where, unsigned kib) : where_(where)
{
    std::filesystem::create_directories(where);
    // 64 KiB gives "size=64k,mode=0700"; kept because the remount passes the same options again.
    options_ = "size=" + std::to_string(kib) + "k,mode=0700";
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options_.c_str()) == 0;
}

bool SmallDisk::SetReadOnly(bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return mounted_ && ::mount("tmpfs", where_.c_str(), "tmpfs", flags, options_.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH works even while files there are open.
    if (mounted_)
        ::umount2(where_.c_str(), MNT_DETACH);
}
