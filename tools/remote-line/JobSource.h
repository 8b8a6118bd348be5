#pragma once
// Where a job's bytes come from: the sample text, a file, or standard input
// as it arrives.
#include "rtl/UniqueFd.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class JobSource {
public:
    virtual ~JobSource() = default;
    // The next at most `limit` bytes, waiting for a stream to bring some;
    // empty at the end of the job. Throws LineError when reading fails.
    virtual std::string_view Next(std::size_t limit) = 0;
};

class TextJob : public JobSource {
public:
    explicit TextJob(std::string text) : text_(std::move(text)) {}
    std::string_view Next(std::size_t limit) override;

private:
    std::string text_;
    std::size_t offset_ = 0;
};

class FileJob : public JobSource {
public:
    // Opens `path`, "-" being standard input. Throws LineError.
    explicit FileJob(const std::string& path);
    std::string_view Next(std::size_t limit) override;

private:
    std::string path_;
    UniqueFd ownFd_;
    int fd_ = -1;
    std::string buffer_;
};

// Throws LineError when the file `path` cannot be opened for reading; does
// not wait for a FIFO's writer.
void CheckJobFile(const std::string& path);

// The job named by `path`, or the sample job `number` when there is none.
std::unique_ptr<JobSource> OpenJob(const std::optional<std::string>& path, unsigned number, unsigned port,
                                   unsigned baud);
