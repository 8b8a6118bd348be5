// velloran-pdf end to end: text jobs read back with pdftotext, bad input that
// must still give a well-formed PDF, and the failures it reports.
#include "render/RenderTools.h"

#include "util/Process.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string Esc = "\x1b";

// The lines of pdftotext -layout's text, trailing blanks dropped, form feeds as lines of their own.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\f') {
            // For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
            // whole line is erased.
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(line);
            // The text before a form feed becomes a line first, even when it is empty: "AB\f"
            // gives "AB" and then "\f".
            if (c == '\f')
                lines.push_back("\f");
            line.clear();
        } else
            line += c;
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines)
        if (line == wanted)
            return true;
    return false;
}

// Runs a job that must succeed and gives the path of its PDF. The file names are fixed, so a
// second call with the same folder replaces the first PDF; PaperSetsThePageSize reads its result
// before it converts again.
std::filesystem::path Convert(const TempDir& folder, const std::string& job, std::vector<std::string> options = {})
{
    const auto input = folder.writeFile("job.prn", job);
    const auto pdf = folder / "job.pdf";
    options.insert(options.end(), {"-o", pdf.string(), input.string()});
    RunResult result = RunConverter(options);
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // that returns a path.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return pdf;
}

TEST(TextJobs, SampleJobOfRemoteLineReadsBack)
{
    TempDir folder;
    RunResult sample = RunProgram({REMOTE_LINE_PATH, "--sample"});
    ASSERT_EQ(sample.exitCode, 0);
    const auto pdf = Convert(folder, sample.out);
    const std::string text = TextOf(pdf, 7.2);
    // The sample job's lines, with its ESC/P bold and underline codes gone.
    std::vector<std::string> expected;
    std::string plain;
    for (std::size_t i = 0; i < sample.out.size(); ++i) {
        if (sample.out[i] == '\x1b') {
            // The loop's own ++i adds one more, so ESC - n loses three bytes and ESC E or ESC F
            // two. Other commands with arguments in the sample would need their own case here. For
            // an ESC at the very end, i + 1 reads the string's closing zero.
            i += sample.out[i + 1] == '-' ? 2 : 1; // ESC E, ESC F, ESC - n
            continue;
        }
        plain += sample.out[i];
    }
    const auto wantedLines = LinesOf(plain);
    const auto gotLines = LinesOf(text);
    int compared = 0;
    for (std::string line : wantedLines) {
        // LinesOf could not trim blanks that stood before a CR, so the CR goes first and the
        // blanks after it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty() || line == "\f")
            continue;
        EXPECT_TRUE(HasLine(gotLines, line)) << "missing: [" << line << "]";
        ++compared;
    }
    // Without this an empty or very short sample would pass with little or nothing compared.
    EXPECT_GT(compared, 20);
    EXPECT_EQ(QpdfProblems(pdf), "");
}

TEST(TextJobs, BoxDrawingTableInPc437ReadsBack)
{
    TempDir folder;
    // ╔═══╦═══╗ / ║ A ║ B ║ / ╚═══╩═══╝ in PC437.
    const std::string job = "\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB\r\n"
                            "\xBA A \xBA B \xBA\r\n"
                            "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC\r\n";
    // Nine codes make nine columns; a row that comes back with gaps between its characters does
    // not equal the expected line.
    const auto lines = LinesOf(TextOf(Convert(folder, job), 7.2));
    EXPECT_TRUE(HasLine(lines, "╔═══╦═══╗"));
    EXPECT_TRUE(HasLine(lines, "║ A ║ B ║"));
    EXPECT_TRUE(HasLine(lines, "╚═══╩═══╝"));
}

TEST(TextJobs, PitchAndSpacingChangesKeepColumns)
{
    TempDir folder;
    // Condensed text lines up under 10 cpi text at 6 in (60 and 102.86 columns),
    // and 1/8 in spacing still gives lines in order.
    const std::string job = "pica" + Esc + "$" + std::string("\x68\x01", 2) + "X\r\n" + "\x0f" + "condensed" + Esc + "$"
        + std::string("\x68\x01", 2) + "Y\x12\r\n" + Esc + "0" + "eighth one\r\neighth two\r\n" + Esc + "W1" + "WIDE"
        + Esc + "W0\r\n";
    const auto pdf = Convert(folder, job);
    const std::string text = TextOf(pdf);
    const auto lines = LinesOf(text);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 4), "pica");
    EXPECT_EQ(lines[1].substr(0, 9), "condensed");
    // ESC $ counts in 1/60 in, and 0x0168 is 360, or 6 in. X and Y therefore stand one above the
    // other, although the words before them differ in pitch and length.
    EXPECT_EQ(lines[0].find('X'), lines[1].find('Y')) << text;
    EXPECT_TRUE(HasLine(lines, "eighth one"));
    EXPECT_TRUE(HasLine(lines, "eighth two"));
    EXPECT_NE(text.find("WIDE"), std::string::npos) << text;
}

TEST(TextJobs, FormFeedStormGivesOnePageAFeed)
{
    TempDir folder;
    const auto pdf = Convert(folder, "first" + std::string(200, '\f') + "last");
    // 200 feeds separate 201 pages; the final one counts because "last" is printed on it.
    EXPECT_EQ(PageCountOf(pdf), 201);
    EXPECT_EQ(QpdfProblems(pdf), "");
}

TEST(TextJobs, PaperSetsThePageSize)
{
    TempDir folder;
    // Sizes are in points of 1/72 in: Letter is 8.5 x 72 = 612 by 11 x 72 = 792. A4 is about
    // 595.28 by 841.89 and is expected in whole points.
    for (auto [paper, size] : {std::pair<std::string, std::string>{"A4", "595 x 842 pts"},
                               {"Letter", "612 x 792 pts"},
                               {"continuous", "612 x 792 pts"}}) {
        const auto pdf = Convert(folder, "x", {"--paper", paper});
        RunResult info = RunProgram({"pdfinfo", pdf.string()});
        EXPECT_NE(info.out.find("Page size:       " + size), std::string::npos) << paper << ": " << info.out;
    }
}

// --- Bad input ---------------------------------------------------------------

struct BadJob {
    const char* name;
    // Rows with zero bytes give std::string a length, because a plain literal would stop at the
    // first zero.
    std::string bytes;
};

std::string BadName(const ::testing::TestParamInfo<BadJob>& info)
{
    return info.param.name;
}

std::string RandomBytes(std::size_t count, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, and the C++ standard fixes the output of
    // mt19937, so a failing job can be made again.
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = char(generator());
    return bytes;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

// Several rows promise more than they bring: HugeColumnCount announces 0xFFFF = 65535 columns and
// sends ten bytes. EveryByteAfterEsc tries the 256 codes after ESC, with eight dots behind each as
// possible arguments.
class BadInput : public ::testing::TestWithParam<BadJob> {};

TEST_P(BadInput, GivesAWellFormedPdf)
{
    TempDir folder;
    // Convert also expects exit status 0, so a bad job must not be reported as a failure.
    const auto pdf = Convert(folder, GetParam().bytes);
    EXPECT_EQ(QpdfProblems(pdf), "");
    EXPECT_GE(PageCountOf(pdf), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Jobs, BadInput, ::testing::Values(
    BadJob{"RandomBytes",        RandomBytes(200000, 7)},
    BadJob{"RandomEscapes",      Repeat(Esc + RandomBytes(6, 1), 1) + Repeat(Esc + "(" + RandomBytes(3, 2), 1) + RandomBytes(5000, 3)},
    BadJob{"Empty",              ""},
    BadJob{"CutCommand",         "text" + Esc + "*" + std::string("\x27\x10", 2)},
    BadJob{"HugeColumnCount",    Esc + "*" + std::string("\x28\xFF\xFF", 3) + std::string(10, '\xFF')},
    BadJob{"HugeRaster",         Esc + "." + std::string("\x01\x0A\x0A\xFF\xFF\xFF", 6) + std::string(300, '\x80')},
    BadJob{"PageLengthZero",     Esc + "C" + std::string(1, '\0') + "x\r\n" + Esc + "C" + std::string(2, '\0') + "y" + Esc + "(C" + std::string("\x02\x00\x00\x00", 4) + "z"},
    BadJob{"MarginsCrossed",     Esc + "Q" + std::string(1, '\5') + Esc + "l" + std::string(1, '\x50') + "text" + Esc + "(c" + std::string("\x04\x00\xFF\xFF\x01\x00", 6) + "more"},
    BadJob{"AttributeStorm",     Repeat(Esc + "E" + Esc + "4" + Esc + "-1" + Esc + "W1" + Esc + "w1A" + Esc + "F" + Esc + "5" + Esc + "-0" + Esc + "W0" + Esc + "w0B", 1000)},
    BadJob{"ZeroLineSpacing",    Esc + "3" + std::string(1, '\0') + Repeat("x\r\n", 5000)},
    BadJob{"NulStorm",           std::string(100000, '\0')},
    BadJob{"EveryByteAfterEsc",  [] { std::string s; for (int b = 0; b < 256; ++b) s += Esc + char(b) + "........"; return s; }()}
), BadName);
// clang-format on

// --- Failures ----------------------------------------------------------------

TEST(Converter, UnreadableInputIsStatusOneWithTheReason)
{
    TempDir folder;
    struct Case {
        std::filesystem::path input;
        std::string reason;
    };
    // On Linux a folder can be opened for reading but not read, so this case can fail at a later
    // step than the missing file.
    std::filesystem::create_directory(folder / "a-folder");
    for (const Case& c :
         {Case{folder / "missing.prn", "No such file or directory"}, Case{folder / "a-folder", "Is a directory"}}) {
        RunResult result = RunConverter({"-o", (folder / "out.pdf").string(), c.input.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "velloran-pdf: Cannot read the print job " + c.input.string() + ": " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
    }
}

TEST(Converter, UnwritableOutputIsStatusOneAndLeavesNothing)
{
    TempDir folder;
    const auto input = folder.writeFile("job.prn", "hello");
    const auto output = folder / "no-such-folder" / "out.pdf";
    RunResult result = RunConverter({"-o", output.string(), input.string()});
    EXPECT_EQ(result.exitCode, 1);
    // rfind with position 0 tests whether the message starts this way and leaves the reason after
    // the colon open.
    EXPECT_EQ(result.err.rfind("velloran-pdf: Cannot write the PDF " + output.string() + ": ", 0), 0u) << result.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(Converter, StandardInputToStandardOutput)
{
    TempDir folder;
    const auto input = folder.writeFile("job.prn", "from a pipe\r\n");
    RunResult result = RunConverter({}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Standard output is the PDF itself; it goes into a file because TextOf takes a path.
    WriteFileBytes(folder / "out.pdf", result.out);
    EXPECT_NE(TextOf(folder / "out.pdf").find("from a pipe"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST(Converter, SkippedCommandsAreNamedOnce)
{
    TempDir folder;
    const auto input =
        folder.writeFile("job.prn", "a" + Esc + "~b" + Esc + "~c" + Esc + "(B" + std::string("\x01\x00x", 3));
    RunResult result = RunConverter({"-o", (folder / "out.pdf").string(), input.string()});
    EXPECT_EQ(result.exitCode, 0);
    // The number counts three commands, while the list names ESC ~ once. The order of the names is
    // not that of the job, where ESC ~ comes first.
    EXPECT_EQ(result.err, "velloran-pdf: " + input.string() + ": 3 printer commands not understood (ESC ( B, ESC ~)\n");
}

TEST(Converter, WrongOptionsAreStatusTwo)
{
    // Covers a wrong value for an option, an unknown option, an option without its value and two
    // inputs. The failure message reads arguments[0], so a list needs at least one entry.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--paper", "A3"}, {"--pins", "12"}, {"--bogus"}, {"-o"}, {"a", "b"}}) {
        RunResult result = RunConverter(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments[0];
        EXPECT_NE(result.err.find("Usage: velloran-pdf"), std::string::npos);
    }
}

} // namespace
