#include "util/RandomFeed.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The stream's bytes come from their own engine, so that batch sizes and
// pauses (drawn from another) do not change them.
class ByteSource {
public:
    explicit ByteSource(std::uint64_t seed) : engine_(seed) {}
    void Fill(char* out, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<char>(engine_() >> 56);
    }

private:
    std::mt19937_64 engine_;
};

// Makes `fd` non-blocking while it lives, so that a write waiting for room
// can look at its stop request.
class NonBlocking {
public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) { ::fcntl(fd, F_SETFL, flags_ | O_NONBLOCK); }
    ~NonBlocking() { ::fcntl(fd_, F_SETFL, flags_); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int fd_;
    int flags_;
};

// Writes all of `data` into the non-blocking `fd`, waiting for room as long
// as it takes; false when `stop` is asked for first.
bool WriteAll(int fd, const char* data, std::size_t size, const std::stop_token& stop)
{
    while (size > 0) {
        if (stop.stop_requested())
            return false;
        pollfd room{fd, POLLOUT, 0};
        if (::poll(&room, 1, 100) <= 0)
            continue;
        const ssize_t count = ::write(fd, data, size);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            throw std::runtime_error("writing the feed failed");
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

std::size_t SoakBytes(std::size_t defaultMib)
{
    const char* mib = std::getenv("VELLORAN_SOAK_MIB");
    return (mib != nullptr ? std::stoul(mib) : defaultMib) * 1024 * 1024;
}

RandomFeed::RandomFeed(std::uint64_t seed, std::size_t total) : seed_(seed), total_(total) {}

bool RandomFeed::PlayInto(int fd, std::stop_token stop) const
{
    const NonBlocking waitsForRoom(fd);
    ByteSource bytes(seed_);
    std::mt19937 shape(static_cast<std::uint32_t>(seed_ ^ 0x5eed));
    // Mostly small batches, as a remote machine sends them, some large ones.
    std::uniform_int_distribution<std::size_t> smallBatch(1, 512), largeBatch(513, 65536);
    std::uniform_int_distribution<int> percent(0, 99), pauseMicroseconds(1, 2000);
    std::string batch;
    for (std::size_t sent = 0; sent < total_;) {
        const std::size_t size = std::min(total_ - sent, percent(shape) < 80 ? smallBatch(shape) : largeBatch(shape));
        batch.resize(size);
        bytes.Fill(batch.data(), size);
        if (!WriteAll(fd, batch.data(), size, stop))
            return false;
        sent += size;
        if (percent(shape) < 5)
            std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(shape)));
    }
    return true;
}

std::string RandomFeed::Bytes() const
{
    std::string all(total_, '\0');
    ByteSource(seed_).Fill(all.data(), total_);
    return all;
}

std::string RandomFeed::CompareWith(const std::filesystem::path& file) const
{
    std::ifstream in(file, std::ios::binary);
    ByteSource bytes(seed_);
    std::string expected(1 << 20, '\0'), actual(1 << 20, '\0');
    for (std::size_t offset = 0; offset < total_; offset += expected.size()) {
        const std::size_t size = std::min(expected.size(), total_ - offset);
        bytes.Fill(expected.data(), size);
        in.read(actual.data(), static_cast<std::streamsize>(size));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i)
            if (actual[i] != expected[i])
                return "first difference at byte " + std::to_string(offset + i);
        if (got < size)
            return "the file ends after " + std::to_string(offset + got) + " of " + std::to_string(total_) + " bytes";
    }
    if (in.peek() != std::ifstream::traits_type::eof())
        return "the file holds more than the " + std::to_string(total_) + " bytes sent";
    return {};
}
