#pragma once
#include <chrono>
#include <string>

// Reads from `fd` until end of file, an error, or (on a non-blocking
// descriptor) until nothing more waits; returns what was read.
std::string ReadAvailable(int fd);

// Reads from `fd` until `size` bytes have come, or until nothing has come for
// `quiet`; returns what was read.
std::string ReadUpTo(int fd, std::size_t size, std::chrono::milliseconds quiet);
