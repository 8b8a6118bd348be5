#pragma once
// A tmpfs of a few KiB mounted on a folder, for tests of a full disk; taken
// down again when this goes away. Mounting needs root (or CAP_SYS_ADMIN):
// where it is refused, Mounted() is false and the test skips.
#include <filesystem>

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, unsigned kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};
