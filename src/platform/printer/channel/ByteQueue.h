#pragma once
// Bytes waiting to be written, taken from the front as the device takes them.
// Not thread-safe: its owner locks.
#include <cstddef>
#include <string>
#include <string_view>

class ByteQueue {
public:
    void Append(std::string_view bytes) { bytes_.append(bytes); }
    std::size_t Size() const { return bytes_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    // Up to `count` bytes from the front.
    std::string_view Front(std::size_t count) const
    {
        return std::string_view(bytes_).substr(head_, count);
    }
    // Removes `count` bytes from the front. The storage is compacted only once
    // the taken part is the larger one, so taking is cheap however long the queue.
    void Drop(std::size_t count)
    {
        head_ += count;
        if (head_ >= bytes_.size()) {
            bytes_.clear();
            head_ = 0;
        } else if (head_ > bytes_.size() / 2) {
            bytes_.erase(0, head_);
            head_ = 0;
        }
    }
    void Clear() { Drop(Size()); }

private:
    std::string bytes_;
    std::size_t head_ = 0;
};
