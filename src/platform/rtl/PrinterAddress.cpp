#include "rtl/PrinterAddress.h"

#include <cctype>

namespace {

// Where the user part of `name` lies: from just after "scheme://" to the '@'
// that ends it.
struct UserPart {
    std::size_t begin;
    std::size_t end;
};

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::optional<UserPart> FindUserPart(std::string_view name)
{
    std::size_t schemeEnd = 0;
    while (schemeEnd < name.size() && IsSchemeChar(name[schemeEnd]))
        ++schemeEnd;
    if (schemeEnd == 0 || !std::isalpha(static_cast<unsigned char>(name[0]))
        || name.substr(schemeEnd, 3) != "://")
        return std::nullopt;
    const std::size_t begin = schemeEnd + 3;
    const std::string_view authority = name.substr(begin, name.find('/', begin) - begin);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    return UserPart{begin, begin + at};
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "%40" and the like as the bytes they stand for; a '%' not followed by two
// hexadecimal digits stays as it is.
std::string PercentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace

std::string MaskedPrinterAddress(std::string_view name)
{
    const auto part = FindUserPart(name);
    if (!part)
        return std::string(name);
    const std::size_t colon = name.substr(part->begin, part->end - part->begin).find(':');
    if (colon == std::string_view::npos || part->begin + colon + 1 == part->end) // no password written
        return std::string(name);
    const std::size_t passwordBegin = part->begin + colon + 1;
    return std::string(name.substr(0, passwordBegin)) + "***" + std::string(name.substr(part->end));
}

std::string WithoutUserPart(std::string_view name)
{
    const auto part = FindUserPart(name);
    if (!part)
        return std::string(name);
    return std::string(name.substr(0, part->begin)) + std::string(name.substr(part->end + 1));
}

bool HasUserPart(std::string_view name)
{
    return FindUserPart(name).has_value();
}

std::optional<AddressCredentials> CredentialsOf(std::string_view name)
{
    const auto part = FindUserPart(name);
    if (!part)
        return std::nullopt;
    const std::string_view userPart = name.substr(part->begin, part->end - part->begin);
    const std::size_t colon = userPart.find(':');
    if (colon == std::string_view::npos)
        return AddressCredentials{PercentDecoded(userPart), {}};
    return AddressCredentials{PercentDecoded(userPart.substr(0, colon)), PercentDecoded(userPart.substr(colon + 1))};
}
