#pragma once
// What one write(2) or send(2) on a blocking descriptor came to, for the
// destinations that write so.
//
// Threads: any; ResultOfWrite reads errno, so call it on the thread that made
// the write, right after it (the printer writer's).
#include <cerrno>
#include <cstddef>
#include <sys/types.h>

struct WriteResult {
    std::size_t taken = 0; // bytes the device took; 0 when the watch signal came first
    int error = 0;         // the system's error number, 0 when none
};

// The result of a call that returned `count` (errno as it left it). A write
// that took nothing without an error is EIO: a device that takes nothing
// would otherwise be written to for ever.
inline WriteResult ResultOfWrite(ssize_t count)
{
    if (count > 0)
        return {static_cast<std::size_t>(count), 0};
    if (count < 0 && errno == EINTR)
        return {};
    return {0, count == 0 ? EIO : errno};
}
