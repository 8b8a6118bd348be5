#pragma once
// A long, reproducible stream of random bytes (every value, NUL included) for
// soak tests, played into a line in random batches with random pauses, and
// checked against what arrived without keeping it all in memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

// The soak size in bytes: VELLORAN_SOAK_MIB mebibytes when set, else `defaultMib`.
std::size_t SoakBytes(std::size_t defaultMib);

class RandomFeed {
public:
    RandomFeed(std::uint64_t seed, std::size_t total);

    // Writes the whole stream into `fd` in batches of 1 byte to 64 KiB, now
    // and then pausing up to 2 ms between them, waiting for room as long as
    // it takes. False when `stop` is asked for first (a test that has seen
    // enough lets its sending thread go). Throws when a write fails.
    bool PlayInto(int fd, std::stop_token stop = {}) const;
    // The whole stream at once, for short streams.
    std::string Bytes() const;
    // "" when `file` holds exactly the stream, else where and how it differs.
    std::string CompareWith(const std::filesystem::path& file) const;
    std::size_t Total() const { return total_; }

private:
    std::uint64_t seed_;
    std::size_t total_;
};
