#pragma once
// The printer commands a job held that left no mark on its pages: unknown
// ones, and known ones the renderer does not draw (user-defined characters,
// bar codes, ...). Each is counted by its name ("ESC i", "ESC ( B"), so
// that a user can be told once per job what was left out. Plain data: any
// thread may use one it owns.

#include <cstdint>
#include <map>
#include <string>

namespace render {

struct SkippedCommands {
    struct Entry {
        std::uint64_t count = 0;
        bool known = false; // a command of the language that is not rendered, rather than an unknown one
    };
    std::map<std::string, Entry> byName; // bounded: names are made of a command's one or two letters

    std::uint64_t Total() const;
    void Add(const std::string& name, bool known);
    // "ESC ( B, ESC i": the names in order, at most `maxNames` of them, then "...".
    std::string Names(std::size_t maxNames = 8) const;
};

} // namespace render
