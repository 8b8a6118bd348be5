// StrToInt against a reference model of its grammar written apart from it:
//   blanks*  ( sign? decimal-digits+  |  ("0x" | "0X" | "$" | "x" | "X") hex-digits+ )
// where blanks are ' ' and '\t', a decimal number must fit in 32 bits signed,
// a hexadecimal one in 32 bits unsigned (taken as two's complement), and
// anything else is refused with "'<text>' is not a valid integer value" (up to
// a NUL byte in the text, as the message is a C string).
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/StrToInt.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits in `base` from `pos` to the end, with no upper bound but `limit`.
std::optional<std::uint64_t> Digits(const std::string& s, std::size_t pos, int base, std::uint64_t limit)
{
    if (pos >= s.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; pos < s.size(); ++pos) {
        const int digit = HexValue(s[pos]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

std::optional<int> Model(const std::string& s)
{
    std::size_t pos = 0;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
        ++pos;
    const std::string rest = s.substr(pos);
    std::size_t hexStart = 0;
    if (rest.rfind("0x", 0) == 0 || rest.rfind("0X", 0) == 0)
        hexStart = 2;
    else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        hexStart = 1;
    if (hexStart != 0) {
        const auto value = Digits(rest, hexStart, 16, 0xFFFFFFFFu);
        if (!value)
            return std::nullopt;
        return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*value)));
    }
    const bool negative = !rest.empty() && rest[0] == '-';
    const std::size_t digitsStart = (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) ? 1 : 0;
    const auto value = Digits(rest, digitsStart, 10, negative ? 2147483648u : 2147483647u);
    if (!value)
        return std::nullopt;
    return static_cast<int>(negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value));
}

[[noreturn]] void Mismatch(const std::string& text, const std::string& what)
{
    std::fprintf(stderr, "StrToInt and the model differ on %zu bytes: %s\n", text.size(), what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int> expected = Model(text);
    try {
        const int value = StrToInt(text);
        if (!expected)
            Mismatch(text, "accepted as " + std::to_string(value) + ", the model refuses it");
        if (value != *expected)
            Mismatch(text, std::to_string(value) + " against " + std::to_string(*expected));
    } catch (const EConvertError& error) {
        if (expected)
            Mismatch(text, "refused, the model reads " + std::to_string(*expected));
        // The message is kept as a C string: a NUL byte in the text ends it.
        const std::string message = ConvertErrorMessage(text);
        if (error.Message() != message.substr(0, message.find('\0')))
            Mismatch(text, "refused with another message: " + error.Message());
    }
    return 0;
}
