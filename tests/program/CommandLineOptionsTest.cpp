// The program's own options: --headless and --config FOLDER are taken in any
// order; every other argument (Qt's among them) is ignored; --config without
// its folder is refused.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each case runs through Read, which puts a program name in front of the listed arguments, since
// ReadCommandLine takes the count and array in the form main gets them. An empty result means the
// command line was refused; otherwise it holds the options taken.
std::optional<ProgramOptions> Read(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "velloran");
    return ReadCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineOptions, AreTakenInAnyOrderAndOthersIgnored)
{
    struct Case {
        std::vector<const char*> arguments;
        bool headless;
        std::optional<std::string> folder;
    };
    // The last row shows that spelling counts: neither another letter case nor a missing pair of
    // dashes turns headless on, and neither is refused.
    const Case cases[] = {
        {{}, false, std::nullopt},
        {{"--headless"}, true, std::nullopt},
        {{"--config", "/etc/velloran/COM1", "--headless"}, true, "/etc/velloran/COM1"},
        {{"--headless", "--config=/etc/velloran/COM2"}, true, "/etc/velloran/COM2"},
        {{"-platform", "xcb", "--config", "cfg"}, false, "cfg"},
        {{"--Headless", "headless"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto options = Read(c.arguments);
        ASSERT_TRUE(options) << c.arguments.size() << " arguments";
        EXPECT_EQ(options->headless, c.headless);
        EXPECT_EQ(options->configFolder, c.folder);
    }
}

TEST(CommandLineOptions, ConfigWithoutItsFolderIsRefused)
{
    EXPECT_FALSE(Read({"--config"}));
    // An empty folder name counts as a missing one.
    EXPECT_FALSE(Read({"--headless", "--config", ""}));
    EXPECT_FALSE(Read({"--config="}));
}

} // namespace
