/*
 * Writes INI files into a temporary directory and reads single keys back through TIniFile,
 * comparing each answer with the expected value or with a default that stands for "not found".
 * Ordinary syntax runs through a table of cases; separate tests cover lines over the length limit,
 * paths that cannot be read, edits between reads, and large or random content. Reads that could
 * hang or that need lower rights run in a child process, which hands its result back as a string.
 */
#include "util/ChildProcess.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "util/StderrCapture.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Differs from the empty string, so a key with an empty value can be told from one that was not
// found.
const std::string Default = "<default>";

// Counts a line without its newline: "K=" and LongestLine - 2 bytes still fit, one byte more is
// refused.
constexpr std::size_t LongestLine = TIniFile::MaxLineBytes;

class IniFileTest : public ::testing::Test {
protected:
    std::string Read(const std::string& content, const std::string& section,
                     const std::string& key) const
    {
        return TIniFile(dir.writeFile("test.ini", content).string())
            .ReadString(section, key, Default);
    }
    TempDir dir;
};

struct Case {
    std::string what;
    std::string content;
    std::string section;
    std::string key;
    std::string value;
};

// Default must stay above this table, which copies it during initialisation. The s suffix keeps
// the bytes after a NUL, where a plain literal would be cut. Blocks of the same section are
// searched in file order: with K=0 under [T] and K=2 under the second [S], the answer is 2. The
// path has 1 + 4094 bytes and, with its ending NUL, fills PATH_MAX's 4096. The long comment is
// exactly LongestLine bytes up to "K=injected", so a reader that split lines there would find a
// key.
const std::vector<Case> Cases = {
    {"plain", "[Port]\nBAUD=9600\n", "Port", "BAUD", "9600"},
    {"section and key ignore case", "[pOrT]\nbaud=9600\n", "PORT", "Baud", "9600"},
    {"first key wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
    {"first section wins", "[S]\nK=1\n[s]\nK=2\n", "S", "K", "1"},
    {"key in a later block", "[S]\nA=1\n[T]\nK=0\n[S]\nK=2\n", "S", "K", "2"},
    {"trimmed", "[S]\nK = \t spaced out \t \n", "S", "K", "spaced out"},
    {"double quotes", "[S]\nK=\" a b \"\n", "S", "K", " a b "},
    {"single quotes", "[S]\nK=' a b '\n", "S", "K", " a b "},
    {"one pair of quotes only", "[S]\nK=\"\"x\"\"\n", "S", "K", "\"x\""},
    {"quotes that do not match", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
    {"a lone quote", "[S]\nK=\"\n", "S", "K", "\""},
    {"empty quotes", "[S]\nK=\"\"\n", "S", "K", ""},
    {"quote inside", "[S]\nK=a\"b\n", "S", "K", "a\"b"},
    {"empty value", "[S]\nK=\n", "S", "K", ""},
    {"missing section", "[S]\nK=1\n", "T", "K", Default},
    {"missing key", "[S]\nK=1\n", "S", "L", Default},
    {"key of another section", "[S]\nA=1\n[T]\nK=1\n", "S", "K", Default},
    {"empty file", "", "S", "K", Default},
    {"bytes kept as they are", "[S]\nK=\xC4\xE9\x80\xFF \xC3\xA4\n", "S", "K",
     "\xC4\xE9\x80\xFF \xC3\xA4"},
    {"CRLF line ends", "[S]\r\nA=1\r\nK=2\r\n", "S", "K", "2"},
    {"no final newline", "[S]\nK=last", "S", "K", "last"},
    {"indented key is a key of its own", "[S]\nA=1\n  K=2\n", "S", "K", "2"},
    {"indented key keeps the value before", "[S]\nA=1\n\tK=2\n", "S", "A", "1"},
    {"indented section", "[S]\nA=1\n  [T]\n  K=2\n", "T", "K", "2"},
    {"NUL byte ends the value", "[S]\nK=ab\0cd\nL=2\n"s, "S", "K", "ab"},
    {"NUL byte keeps later lines", "[S]\nK=ab\0cd\nL=2\n"s, "S", "L", "2"},
    {"line of NUL bytes", "[S]\n\0\0\0\nK=1\n"s, "S", "K", "1"},
    {"colon separates too", "[S]\nK: 7\n", "S", "K", "7"},
    {"comment after a value", "[S]\nK=7 ; seven\n", "S", "K", "7"},
    {"semicolon inside a value", "[S]\nK=a;b\n", "S", "K", "a;b"},
    {"comment after a section", "[S] ; the section\nK=1\n", "S", "K", "1"},
    {"byte order mark", "\xEF\xBB\xBF[S]\nK=1\n", "S", "K", "1"},
    {"path of PATH_MAX bytes read whole", "[S]\nK=/" + std::string(4094, 'p') + "\n", "S", "K",
     "/" + std::string(4094, 'p')},
    {"longest line read whole", "[S]\nK=" + std::string(LongestLine - 2, 'v') + "\n", "S", "K",
     std::string(LongestLine - 2, 'v')},
    {"long comment cannot add a key",
     "[S]\n;" + std::string(LongestLine - 1, 'c') + "K=injected\n", "S", "K", Default},
    {"too long a line of another key hides nothing",
     "[S]\nV=" + std::string(LongestLine, 'v') + "K=wrong\nK=right\n", "S", "K", "right"},
};

TEST_F(IniFileTest, FindsValuesAsAProfileReaderShould)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.content, c.section, c.key), c.value);
    }
}

TEST_F(IniFileTest, KeyOnALineTooLongToReadWholeIsRefusedNeverCut)
{
    // "K=" and LongestLine - 1 bytes are one byte over the limit. The short K after it must not be
    // used instead, since the first key wins even when it cannot be read.
    const std::string tooLong = "[S]\nK=" + std::string(LongestLine - 1, 'v') + "\nK=second\n";
    for (const std::string& content : {tooLong, "  " + tooLong}) {
        try {
            Read(content, "s", "k");
            ADD_FAILURE() << "a value was read from a line too long";
        } catch (const EIniFileError& error) {
            // The message spells the key as the caller did, k and not the file's K.
            EXPECT_EQ(error.Message(), "The line of k in the configuration file is longer than 8192 bytes");
        }
    }
    EXPECT_EQ(Read(tooLong, "T", "K"), Default) << "another section's line is not refused";
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesTheDefault)
{
    EXPECT_EQ(TIniFile((dir / "missing.ini").string()).ReadString("S", "K", Default), Default);
    EXPECT_EQ(TIniFile(dir.path().string()).ReadString("S", "K", Default), Default);

    const auto secret = dir.writeFile("secret.ini", "[S]\nK=1\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    // Lets other users into the directory, so that it is the file's own mode 0 that stops the
    // child.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root can read a file whatever its mode, so this read needs an unprivileged user.
    const std::string seen = RunInChild(
        [&] { return TIniFile(secret.string()).ReadString("S", "K", Default); },
        /*dropToNobody=*/true);
    EXPECT_EQ(seen, Default);
}

// Only a regular file is read: a FIFO without a writer would block the open
// for ever, a link to /dev/zero would be read without end. Each is read in a
// child that an alarm ends, so a hang or a spin fails the case, not the run.
TEST_F(IniFileTest, WhatIsNoRegularFileCountsAsMissingAndIsSaidOnce)
{
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    std::filesystem::create_directory(dir / "folder.ini");
    for (const std::string name : {"fifo.ini", "zero.ini", "folder.ini"}) {
        const std::string path = (dir / name).string();
        const std::string seen = RunInChild(
            [&] {
                ::alarm(5);
                // Set up before the TIniFile, so that a line written by its constructor would be
                // caught as well as one written by a read.
                StderrCapture stderrText;
                const TIniFile ini(path);
                // Two reads of one object, while the expected text holds a single diagnostic line.
                std::string said = ini.ReadString("S", "K", Default) + "|" + ini.ReadString("S", "L", Default);
                return said + "|" + stderrText.Text();
            },
            /*dropToNobody=*/false);
        EXPECT_EQ(seen, Default + "|" + Default + "|velloran: " + path
                      + ": not read as the configuration file, the defaults are used\n")
            << name;
    }
}

TEST_F(IniFileTest, AMissingFileIsNotWorthALine)
{
    StderrCapture stderrText;
    EXPECT_EQ(TIniFile((dir / "missing.ini").string()).ReadString("S", "K", Default), Default);
    EXPECT_EQ(stderrText.Text(), "");
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    // One object serves all three reads, so a value remembered from the first would show up as a
    // stale "before".
    const TIniFile ini(dir.writeFile("live.ini", "[S]\nK=before\n").string());
    EXPECT_EQ(ini.ReadString("S", "K", Default), "before");
    dir.writeFile("live.ini", "[S]\nK=after\n");
    EXPECT_EQ(ini.ReadString("S", "K", Default), "after");
    std::filesystem::remove(dir / "live.ini");
    EXPECT_EQ(ini.ReadString("S", "K", Default), Default);
}

TEST_F(IniFileTest, BinaryJunkDoesNotHideLaterEntries)
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string junk;
    for (int i = 0; i < 64 * 1024; ++i)
        junk += static_cast<char>(byte(random));
    junk += std::string(100 * 1024, 'z'); // one very long line
    // The newline ends the run of z; without it [S] would stand in the middle of that line and not
    // count as a section.
    const std::string content = junk + "\n[S]\nK=v\n";
    EXPECT_EQ(Read(content, "S", "K"), "v");
    EXPECT_EQ(Read(content, "S", "Missing"), Default);
    EXPECT_EQ(Read(junk, "S", "K"), Default); // junk that ends without a newline
}

TEST_F(IniFileTest, HugeFileIsReadToItsEnd)
{
    // 64 MiB of lines far longer than a line, then the entry.
    const std::string line = std::string(1024 * 1024 - 1, 'h') + "\n";
    // Each line is 1 MiB with its newline, 128 times the 8192 bytes that are read whole.
    std::string content;
    for (int i = 0; i < 64; ++i)
        content += line;
    // No newline follows, so the end of the file has to end the entry.
    content += "[S]\nK=found";
    EXPECT_EQ(Read(content, "S", "K"), "found");
    EXPECT_EQ(Read(content, "S", "L"), Default);
}

} // namespace
