#pragma once
// A tmpfs of a few KiB mounted on a folder, for tests of a full disk; taken
// down again when this goes away. Mounting needs root (or CAP_SYS_ADMIN):
// where it is refused, Mounted() is false and the test skips.
#include <filesystem>
#include <string>

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, unsigned kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Mounts it again read-only, or writable again (a file system that turns
    // read-only refuses writes even to root). Fails while a file on it is
    // open for writing. Returns whether it worked.
    bool SetReadOnly(bool readOnly);

private:
    std::filesystem::path where_;
    std::string options_;
    bool mounted_ = false;
};
