// remote-line as a user runs it: how it ends, its exit status, and that it
// never leaves its link behind.
#include "util/Process.h"
#include "util/TempDir.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Exists(const fs::path& entry)
{
    return fs::exists(fs::symlink_status(entry));
}

// Opens the line as the program does and waits for the job's first byte.
UniqueFd OpenAndReadFirstByte(const fs::path& link)
{
    UniqueFd port(::open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    char first = 0;
    if (port.valid() && !WaitUntil([&] { return ::read(port.get(), &first, 1) == 1; }, 5s))
        port.reset();
    return port;
}

// How remote-line ended, given 15 s (it ends within 0.2 s of a signal; the
// margin is for a loaded machine running it under a sanitizer).
std::string EndOf(Process& line)
{
    const std::optional<int> status = line.WaitForExit(15s);
    return status ? DescribeStatus(*status) : "still running 15 s later";
}

// What remote-line says on both outputs, then "exit <status>".
std::string RunToEnd(const std::string& arguments)
{
    return OutputOf({"sh", "-c", std::string(REMOTE_LINE_PATH) + " " + arguments + " 2>&1; echo exit $?"},
                    EnvironmentWith({}));
}

TEST(RemoteLineProgram, EndsCleanlyOnASignalWhileWaitingOrSending)
{
    for (const bool programOpensTheLine : {false, true}) {
        SCOPED_TRACE(programOpensTheLine ? "sending" : "waiting for a program");
        const TempDir folder;
        const fs::path link = folder / "COM1";
        // 50 bits/s: a job takes minutes, so the signal comes in the middle of it.
        Process line({REMOTE_LINE_PATH, "--quiet", "--baud", "50", folder.path().string()}, EnvironmentWith({}));
        ASSERT_TRUE(WaitUntil([&] { return Exists(link); }));
        UniqueFd port;
        if (programOpensTheLine) {
            port = OpenAndReadFirstByte(link);
            ASSERT_TRUE(port.valid()) << "no byte came";
        }
        ::kill(line.Pid(), SIGTERM);
        EXPECT_EQ(EndOf(line), "exit code 0");
        EXPECT_FALSE(Exists(link));
    }
}

TEST(RemoteLineProgram, AOnceJobCutShortByTheProgramEndsWithStatusOne)
{
    const TempDir folder;
    const fs::path link = folder / "COM2";
    Process line({REMOTE_LINE_PATH, "--once", "--port", "2", "--baud", "300", folder.path().string()},
                 EnvironmentWith({}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(link); }));
    ASSERT_TRUE(OpenAndReadFirstByte(link).valid()) << "no byte came";
    // ... and the program has closed its port in the middle of the job.
    EXPECT_EQ(EndOf(line), "exit code 1");
    EXPECT_FALSE(Exists(link));
}

TEST(RemoteLineProgram, ALineThatCannotBeSetUpIsExplainedAndLeavesNothing)
{
    const TempDir folder;
    const fs::path taken = folder.writeFile("COM1", "kept");
    const std::string at = folder.path().string();
    const std::pair<std::string, std::string> cases[] = {
        {at, "remote-line: " + at + "/COM1 already exists; remove it or choose another port with --port\nexit 2\n"},
        {"--port 2 --file " + at + "/missing.prn " + at,
         "remote-line: cannot read " + at + "/missing.prn: No such file or directory\nexit 2\n"},
        {"--baud fast " + at, "remote-line: --baud takes a whole number from 50 to 4000000, not 'fast'\n"
                              "Try 'remote-line --help'.\nexit 2\n"},
    };
    for (const auto& [arguments, said] : cases)
        EXPECT_EQ(RunToEnd(arguments), said) << arguments;
    EXPECT_EQ(ReadFileBytes(taken), "kept");
    EXPECT_FALSE(Exists(folder / "COM2"));
    EXPECT_TRUE(RunToEnd("--help").starts_with("Usage: remote-line [OPTION]... FOLDER\n"));
}

} // namespace
