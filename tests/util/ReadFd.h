#pragma once
#include <string>

// Reads from `fd` until end of file, an error, or (on a non-blocking
// descriptor) until nothing more waits; returns what was read.
std::string ReadAvailable(int fd);
