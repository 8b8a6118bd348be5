/*
 * Builds byte strings for tests, either counting through all values or pseudo-random.
 */
#include "util/TestBytes.h"

#include <random>

std::string AllByteValues(int repeats)
{
    std::string bytes;
    for (int r = 0; r < repeats; ++r)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The standard fixes mt19937's sequence, so a seed gives the same bytes everywhere.
    std::mt19937 random(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}
