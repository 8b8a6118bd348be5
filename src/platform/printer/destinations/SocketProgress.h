#pragma once
// What a connected TCP socket tells about the other side's reading: the bytes
// it has not acknowledged yet, the error a reset left, and whether either or
// the window it offers has moved since last asked.
//
// Threads: any one thread at a time, the one that owns the socket.
#include <cstdint>

// Bytes written that the other side has not acknowledged yet (SIOCOUTQ); -1
// when the system cannot tell.
int UnacknowledgedSocketBytes(int fd);
// The error pending on the socket (a reset), taken from it; 0 when none.
int PendingSocketError(int fd);

class SocketProgress {
public:
    explicit SocketProgress(int fd);
    // True when the other side acknowledged bytes or opened its receive
    // window since the last call (or since made): it is reading.
    bool Moved();

private:
    struct Seen {
        int unacknowledged = -1;
        std::uint32_t window = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen Now() const;

    int fd_;
    Seen last_;
};
