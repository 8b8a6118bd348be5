#pragma once
#include <filesystem>
#include <vector>

// Moves files of the system (a configuration, a device link) out of the way
// while a test puts its own in their place. Each is renamed within its own
// folder, so it comes back as the very same file: content, owner, mode and
// times. When this goes away, whatever the test left there is removed and the
// originals are moved back, also when the test failed.
class SetAside {
public:
    // Throws when a path cannot be moved aside, or a copy set aside by an
    // earlier run that was killed is still there (it is left alone).
    explicit SetAside(const std::vector<std::filesystem::path>& paths);
    ~SetAside();
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;

private:
    struct Entry {
        std::filesystem::path path;
        std::filesystem::path aside;
        bool existed;
    };
    void PutBack() noexcept;

    std::vector<Entry> entries_;
};
