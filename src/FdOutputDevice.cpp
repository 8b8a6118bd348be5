/*
 * Passes each block on to write(2) until all of it is out, and refuses further output once a write
 * has failed.
 */
#include "FdOutputDevice.h"

#include <cerrno>
#include <unistd.h>

FdOutputDevice::FdOutputDevice(int fd) : fd_(fd)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FdOutputDevice::readData(char*, qint64)
{
    return -1;
}

qint64 FdOutputDevice::writeData(const char* data, qint64 size)
{
    // Nothing is written after a failure, so the first errno is kept and no later bytes follow a
    // gap.
    if (failedErrno_ != 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        ssize_t written = ::write(fd_, data + done, std::size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            failedErrno_ = errno;
            return -1;
        }
        done += written;
    }
    return done;
}
