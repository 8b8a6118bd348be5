/*
 * Serves one piece of a job from memory or from the file, never both in one call, so a caller may
 * get fewer bytes than it asked for.
 */
#include "printer/spool/SpoolJob.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <cerrno>
#include <unistd.h>

std::string ReadSpoolJob(const SpoolJob& job, std::unique_lock<std::mutex>& lock, std::uint64_t offset,
                         std::size_t count)
{
    // With fileBytes 100, memoryFrom 150 and size 200, offset 160 reads memory from index 10,
    // while 120 falls in the gap and yields nothing.
    if (offset >= job.memoryFrom && offset < job.size && offset >= job.fileBytes)
        return job.memory.substr(offset - job.memoryFrom, count);
    if (offset >= job.fileBytes)
        return {};
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, job.fileBytes - offset)), '\0');
    const int fd = job.file.fd.get();
    lock.unlock();
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got > 0)
            done += static_cast<std::size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else {
            error = got == 0 ? EIO : errno; // the file lost bytes it had
            break;
        }
    }
    // Taken again before the throw, so the caller holds the lock either way.
    lock.lock();
    if (error != 0)
        throw EInOutError(JobFolderFailedMessage(job.folder ? job.folder->Path() : std::string{}), error);
    return bytes;
}
