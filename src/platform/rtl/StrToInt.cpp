#include "rtl/StrToInt.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view SkipBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The hexadecimal digits after a "$", "x", "X", "0x" or "0X" prefix, or nothing
// when the text has no such prefix.
std::optional<std::string_view> AfterHexPrefix(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        return text.substr(2);
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return text.substr(1);
    return std::nullopt;
}

// from_chars accepts neither a sign nor a prefix for an unsigned type, so only
// hex digits get through.
std::optional<int> ParseHex(std::string_view digits)
{
    std::uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (digits.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Decimal digits, with a '-' in front or none.
std::optional<int> ParseDigits(std::string_view text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

std::optional<int> ParseDecimal(std::string_view text)
{
    // from_chars reads a '-' itself but refuses '+'; either sign is followed
    // by a digit, never by a second sign.
    const bool plus = text.starts_with('+');
    const std::string_view number = plus ? text.substr(1) : text;
    const std::string_view digits = !plus && number.starts_with('-') ? number.substr(1) : number;
    if (digits.empty() || !IsDecimalDigit(digits.front()))
        return std::nullopt;
    return ParseDigits(number);
}

} // namespace

int StrToInt(const std::string& text)
{
    const std::string_view number = SkipBlanks(text);
    const auto hexDigits = AfterHexPrefix(number);
    const auto value = hexDigits ? ParseHex(*hexDigits) : ParseDecimal(number);
    if (!value)
        throw EConvertError(ConvertErrorMessage(text));
    return *value;
}
