// The commented example configuration that installation puts in /etc, read
// with the program's own INI reader and number conversion: its comment lines
// must hide nothing and add nothing, so the keys hold the values it describes.
#include "rtl/IniFile.h"
#include "rtl/StrToInt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string Missing = "<missing>";

TEST(ExampleConfiguration, GivesComOneAt9600BitsPerSecondPrintingToLptOne)
{
    ASSERT_TRUE(std::filesystem::exists(VELLORAN_EXAMPLE_INI)) << VELLORAN_EXAMPLE_INI;
    const TIniFile example(VELLORAN_EXAMPLE_INI);
    const auto read = [&](const std::string& key) { return example.ReadString("QUARVEN", key, Missing); };

    EXPECT_EQ(StrToInt(read("COMPORTNO")), 1);
    EXPECT_EQ(StrToInt(read("BAUD")), 9600);
    EXPECT_EQ(read("PRINTDEVICE"), "LPT1");
    EXPECT_EQ(StrToInt(read("STARTPRINT")), 0);
}

} // namespace
