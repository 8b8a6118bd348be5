/*
 * Points descriptor 2 at an unnamed temporary file and puts the real one back at the end.
 */
#include "util/StderrCapture.h"

#include "util/ReadFd.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

StderrCapture::StderrCapture()
    : file_(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)), saved_(::dup(STDERR_FILENO))
{
    if (file_ < 0 || saved_ < 0)
        throw std::runtime_error("cannot capture standard error");
    // Text buffered earlier still belongs to the real standard error.
    std::fflush(stderr);
    ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(file_);
}

std::string StderrCapture::Text() const
{
    std::fflush(stderr);
    // Opening through /proc gives a separate read position starting at 0, so reading does not move
    // where standard error writes.
    const int reader = ::open(("/proc/self/fd/" + std::to_string(file_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        throw std::runtime_error("cannot read captured standard error");
    std::string text = ReadAvailable(reader);
    ::close(reader);
    return text;
}
