#include "rtl/Exceptions.h"
#include "rtl/StrToInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Case {
    std::string text;
    std::optional<int> value; // nothing: the text must be refused
};

const std::vector<Case> Cases = {
    // decimal
    {"0", 0},
    {"123", 123},
    {"+7", 7},
    {"-7", -7},
    {"-0", 0},
    {" \t 42", 42},
    {"\t-42", -42},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"+0002147483647", INT_MAX},
    {"-0002147483648", INT_MIN},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    // hexadecimal, every prefix, either case of digit
    {"$ff", 255},
    {"$FF", 255},
    {"x1A", 26},
    {"X1a", 26},
    {"0x10", 16},
    {"0X10", 16},
    {"  $10", 16},
    {"0x0", 0},
    {"$7FFFFFFF", INT_MAX},
    {"$FFFFFFFF", -1},
    {"0xffffffff", -1},
    {"$80000000", INT_MIN},
    {"$000000001", 1},
    {"$0000000FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"$-1", std::nullopt},
    {"$+1", std::nullopt},
    {"-$1", std::nullopt},
    {"+$1", std::nullopt},
    {"-0x1", std::nullopt},
    {"0x+1", std::nullopt},
    {"$ 1", std::nullopt},
    {"$G", std::nullopt},
    {"$$1", std::nullopt},
    {"0x0x1", std::nullopt},
    {"$1 ", std::nullopt},
    // no digits
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"\t", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"0X", std::nullopt},
    // anything around or inside the number
    {"12 ", std::nullopt},
    {"12\t", std::nullopt},
    {"1 2", std::nullopt},
    {"- 1", std::nullopt},
    {"+-1", std::nullopt},
    {"-+1", std::nullopt},
    {"--1", std::nullopt},
    {"12a", std::nullopt},
    {"1.0", std::nullopt},
    {"1e3", std::nullopt},
    {"0b1", std::nullopt},
    {"\n12", std::nullopt},
    {"1\0"s, std::nullopt},
    {"\0"s "1", std::nullopt},
    {"$1\0"s "0", std::nullopt},
};

// The message is shown as a C string, so a NUL byte in the text ends it there.
std::string AsShown(const std::string& message)
{
    return message.substr(0, message.find('\0'));
}

TEST(StrToInt, ReadsValidNumbersAndRefusesEverythingElse)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE("text: \"" + c.text + "\" (" + std::to_string(c.text.size()) + " bytes)");
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
            continue;
        }
        try {
            const int value = StrToInt(c.text);
            ADD_FAILURE() << "accepted as " << value;
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), AsShown("'" + c.text + "' is not a valid integer value"));
        }
    }
}

} // namespace
