/*
 * Hands out a job in pieces, from a string in memory or from a file descriptor, with an empty
 * piece marking the end. OpenJob picks the source, and the caller then repeats Next until it gets
 * nothing. The pieces are views into the source's own storage, so they must not outlive it, and a
 * FileJob's piece is overwritten by the next call.
 */
#include "JobSource.h"
#include "SampleJob.h"
#include "SimulatedLine.h"
#include "StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

std::string_view TextJob::Next(std::size_t limit)
{
    const std::size_t size = std::min(limit, text_.size() - offset_);
    const std::string_view chunk(text_.data() + offset_, size);
    offset_ += size;
    return chunk;
}

namespace {

UniqueFd OpenForReading(const std::string& path, int flags)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    if (!file.valid())
        throw LineError("cannot read " + path + ": " + std::strerror(errno));
    return file;
}

} // namespace

void CheckJobFile(const std::string& path)
{
    // O_NONBLOCK lets a FIFO without a writer open at once. The descriptor is not kept, since only
    // the success of opening matters.
    OpenForReading(path, O_NONBLOCK);
}

FileJob::FileJob(const std::string& path) : path_(path)
{
    if (path == "-") {
        // Standard input is not put into ownFd_, so this object does not own it.
        fd_ = STDIN_FILENO;
        return;
    }
    // A FIFO blocks here until its writer comes; a stop signal ends the wait.
    ownFd_ = OpenForReading(path, 0);
    fd_ = ownFd_.get();
}

std::string_view FileJob::Next(std::size_t limit)
{
    buffer_.resize(limit);
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), limit);
        if (got >= 0)
            return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
        if (errno != EINTR)
            throw LineError("cannot read " + path_ + ": " + std::strerror(errno));
        // A signal without a stop request just repeats the read. With one, the job looks finished
        // to the caller.
        if (StopRequested())
            return {};
    }
}

std::unique_ptr<JobSource> OpenJob(const std::optional<std::string>& path, unsigned number, unsigned port,
                                   unsigned baud)
{
    if (path)
        return std::make_unique<FileJob>(*path);
    return std::make_unique<TextJob>(SampleJob(number, port, baud));
}
