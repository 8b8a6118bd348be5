/*
 * Runs command lines through ParseOptions and checks either the options that come back or the text
 * of the UsageError thrown. Two tables carry most of the cases, one of accepted lines and one of
 * refused lines, so a new spelling or message usually needs just a new row. Separate tests cover
 * the unplug options and the calls that need no folder. Each call starts from a fresh argument
 * list, so no case depends on another.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An accepted command line and every value expected from it. Options the line does not name are
// listed with their defaults (port 1, 9600 bits/s, a pause of 15), so a row also fails if one
// option disturbs another.
struct GoodLine {
    std::vector<std::string> arguments;
    std::string folder;
    unsigned port;
    unsigned baud;
    std::optional<std::string> file;
    bool once;
    unsigned pause;
};

TEST(RemoteLineOptions, CommandLinesAreReadInAnyOrderAndSpelling)
{
    // Short options take their value attached or apart, so "-p7" is port 7, while "-1" on its own
    // means once. After "--" a leading dash no longer marks an option, which makes "-odd-folder" a
    // folder.
    const GoodLine cases[] = {
        {{"demo"}, "demo", 1, 9600, std::nullopt, false, 15},
        {{"-p", "3", "-b", "38400", "demo"}, "demo", 3, 38400, std::nullopt, false, 15},
        {{"demo", "--port=2", "--baud", "600", "--once"}, "demo", 2, 600, std::nullopt, true, 15},
        {{"-p7", "-1", "--pause", "0", "/opt/v"}, "/opt/v", 7, 9600, std::nullopt, true, 0},
        {{"--file", "job.prn", "-w", "30", "d"}, "d", 1, 9600, "job.prn", false, 30},
        {{"-f", "-", "d"}, "d", 1, 9600, "-", true, 15}, // standard input is sent once
        {{"--", "-odd-folder"}, "-odd-folder", 1, 9600, std::nullopt, false, 15},
    };
    for (const GoodLine& line : cases) {
        SCOPED_TRACE(::testing::PrintToString(line.arguments));
        const RemoteLineOptions options = ParseOptions(line.arguments);
        EXPECT_EQ(options.folder, line.folder);
        EXPECT_EQ(options.port, line.port);
        EXPECT_EQ(options.baud, line.baud);
        EXPECT_EQ(options.file, line.file);
        EXPECT_EQ(options.once, line.once);
        EXPECT_EQ(options.pauseSeconds, line.pause);
    }
}

TEST(RemoteLineOptions, WrongCommandLinesAreRefusedWithTheReason)
{
    // Messages quote the option as it was typed, "-b" or "--baud". In "--port -1" the "-1" is
    // taken as the port's value and refused as out of range, not read as the once option.
    // "--sample=0" has no folder either, yet the number is what is reported.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "name the folder to make the line's link in"},
        {{"a", "b"}, "name one folder, not 2"},
        {{"--speed", "9600", "d"}, "unknown option '--speed'"},
        {{"-x", "d"}, "unknown option '-x'"},
        {{"d", "--baud"}, "--baud needs a value"},
        {{"d", "-p"}, "-p needs a value"},
        {{"--baud=96OO", "d"}, "--baud takes a whole number from 50 to 4000000, not '96OO'"},
        {{"-b", "10", "d"}, "-b takes a whole number from 50 to 4000000, not '10'"},
        {{"--port", "0", "d"}, "--port takes a whole number from 1 to 65535, not '0'"},
        {{"--port", "-1", "d"}, "--port takes a whole number from 1 to 65535, not '-1'"},
        {{"--pause", "1.5", "d"}, "--pause takes a whole number from 0 to 86400, not '1.5'"},
        {{"--file=", "d"}, "--file needs a file name"},
        {{"--sample=0"}, "--sample takes a whole number from 1 to 1000000, not '0'"},
        {{"-sx"}, "-s takes a whole number from 1 to 1000000, not 'x'"},
        {{"--unplug", "0", "d"}, "--unplug takes a whole number from 1 to 1000000000, not '0'"},
        {{"--unplugged", "soon", "d"}, "--unplugged takes a whole number from 0 to 86400, not 'soon'"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        try {
            ParseOptions(arguments);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(RemoteLineOptions, AnUnplugIsAskedForWithTheBytesBeforeItAndItsLength)
{
    const RemoteLineOptions plain = ParseOptions({"d"});
    EXPECT_EQ(plain.unplugAfter, std::nullopt);
    // The length has its default even when no unplug is asked for; unplugAfter alone tells whether
    // there is one.
    EXPECT_EQ(plain.unpluggedSeconds, 3u);
    const RemoteLineOptions brief = ParseOptions({"-u", "1000", "d"});
    EXPECT_EQ(brief.unplugAfter, 1000u);
    EXPECT_EQ(brief.unpluggedSeconds, 3u);
    // A length of 0 is accepted, although 0 bytes before the unplug is refused in the table above.
    const RemoteLineOptions spelled = ParseOptions({"--unplugged=0", "--unplug=5", "d"});
    EXPECT_EQ(spelled.unplugAfter, 5u);
    EXPECT_EQ(spelled.unpluggedSeconds, 0u);
}

TEST(RemoteLineOptions, HelpAndTheSampleNeedNoFolder)
{
    EXPECT_TRUE(ParseOptions({"--help"}).help);
    // The sample number is optional and counts only when attached, as in "-s7". Here "-p" follows,
    // so it is read as the next option and the number stays 1.
    const RemoteLineOptions sample = ParseOptions({"-s", "-p", "4", "-b", "1200"});
    EXPECT_TRUE(sample.printSample);
    EXPECT_EQ(sample.port, 4u);
    EXPECT_EQ(sample.baud, 1200u);
    EXPECT_EQ(sample.sampleNumber, 1u);
    EXPECT_EQ(ParseOptions({"--sample=2"}).sampleNumber, 2u);
    EXPECT_EQ(ParseOptions({"-s7"}).sampleNumber, 7u);
}

} // namespace
