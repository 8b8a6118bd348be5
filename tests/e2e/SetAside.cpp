/*
 * Renames each given path to a neighbour with a fixed suffix and notes it in entries_, which
 * PutBack undoes from the destructor or from a constructor that fails halfway.
 */
#include "SetAside.h"

#include <iostream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Whether anything, a dangling link included, is at `path`.
bool Occupied(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path));
}

} // namespace

SetAside::SetAside(const std::vector<fs::path>& paths)
{
    try {
        for (const fs::path& path : paths) {
            fs::path aside = path;
            aside += ".velloran-test-aside";
            if (Occupied(aside))
                throw std::runtime_error(aside.string() + " is left from an earlier test run: put it back by hand");
            const bool existed = Occupied(path);
            if (existed)
                fs::rename(path, aside);
            // Noted even when nothing was there, so that PutBack removes what the test creates.
            entries_.push_back({path, aside, existed});
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the renames already done are
        // undone here.
        PutBack();
        throw;
    }
}

SetAside::~SetAside()
{
    PutBack();
}

void SetAside::PutBack() noexcept
{
    // Last moved returns first: after a/b and then a, folder a must be back before b.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        std::error_code failed;
        fs::remove(entry->path, failed);
        if (entry->existed && !failed)
            fs::rename(entry->aside, entry->path, failed);
        if (failed)
            std::cerr << "could not put " << entry->path << " back (" << failed.message() << ")"
                      << (entry->existed ? "; the original is " + entry->aside.string() : "") << "\n";
    }
    entries_.clear();
}
