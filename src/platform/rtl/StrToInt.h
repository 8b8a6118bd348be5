#pragma once
// Threads: any; a pure function.
#include <string>

// Reads a whole text as a 32-bit integer: optional leading blanks, then either
// a signed decimal number or a "$", "x" or "0x" prefixed hexadecimal number of
// at most 32 bits (read as two's complement, so "$FFFFFFFF" is -1).
// Throws EConvertError for anything else.
int StrToInt(const std::string& text);
