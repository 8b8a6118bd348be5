#pragma once
// Byte strings that tests send through the relay.
#include <cstddef>
#include <string>

// Every byte value, 0 to 255, in order, `repeats` times over.
std::string AllByteValues(int repeats = 1);

// `size` reproducible pseudo-random bytes (all values, NUL included).
std::string RandomBytes(std::size_t size, unsigned seed);
