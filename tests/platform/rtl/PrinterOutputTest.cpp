#include "util/ChildProcess.h"
#include "rtl/Exceptions.h"
#include "rtl/PrinterOutput.h"
#include "util/ReadFd.h"
#include "util/TestBytes.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "<message>|<errno>|<bytes written>" of what `action` threw, or "" when it
// did not throw.
std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& error) {
        return error.Message() + "|" + std::to_string(error.ErrorCode) + "|"
            + std::to_string(error.BytesWritten);
    }
    return {};
}

class PrinterOutputTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    // Makes the FIFO `name`, opens its reading end and the channel on it;
    // returns the reader's descriptor.
    int OpenChannelOnFifo(const std::string& name)
    {
        const std::string fifo = PathOf(name);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
        channel.Open(fifo);
        return reader;
    }
    TempDir dir;
    PrinterOutput channel;
};

TEST_F(PrinterOutputTest, FileGetsEveryByteUnchanged)
{
    const std::string bytes = AllByteValues();
    channel.Open(PathOf("out.prn"));
    EXPECT_TRUE(channel.IsOpen());
    channel.Write(bytes.substr(0, 10));
    channel.Write(bytes.substr(10));
    channel.Flush();
    channel.Close();
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(ReadFileBytes(dir / "out.prn"), bytes);
}

TEST_F(PrinterOutputTest, OpeningEmptiesTheFile)
{
    dir.writeFile("out.prn", "left from before");
    channel.Open(PathOf("out.prn"));
    EXPECT_EQ(ReadFileBytes(dir / "out.prn"), "");
    channel.Write("first");
    channel.Open(PathOf("out.prn")); // while still open
    channel.Write("second");
    channel.Close();
    EXPECT_EQ(ReadFileBytes(dir / "out.prn"), "second");
}

TEST_F(PrinterOutputTest, NulDeviceTakesEverything)
{
    channel.Open("nul:");
    channel.Write(std::string(100000, 'x'));
    channel.Flush();
    channel.Close();
    EXPECT_FALSE(fs::exists("nul:"));
}

TEST_F(PrinterOutputTest, FailedOpensSayWhy)
{
    const std::string regularFile = dir.writeFile("plain.txt", "x").string();
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    struct Case {
        std::string what;
        std::string name;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing folder", PathOf("missing/out.prn"), "File not found|2|0"},
        {"path through a file", regularFile + "/out.prn", "Invalid filename|20|0"},
        {"a folder", dir.path().string(), "File access denied|21|0"},
        {"FIFO without reader", PathOf("fifo"), "I/O error 6|6|0"},
        {"empty name", "", "Invalid filename|22|0"},
        {"name too long", PathOf(std::string(300, 'n')), "Invalid filename|36|0"},
    };
    for (const Case& c : cases) {
        channel.Open(PathOf("previous.prn"));
        EXPECT_EQ(FailureOf([&] { channel.Open(c.name); }), c.failure) << c.what;
        EXPECT_FALSE(channel.IsOpen()) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(PrinterOutputTest, ReadOnlyFolderRefusesTheFile)
{
    // The child may run as uid 65534, which must be able to reach both folders.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir / "writable");
    fs::create_directory(dir / "readonly");
    ASSERT_EQ(::chmod(PathOf("writable").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(PathOf("readonly").c_str(), 0555), 0);
    const auto openIn = [&](const std::string& folder) {
        return RunInChild([&] { return FailureOf([&] { channel.Open(PathOf(folder + "/out.prn")); }); },
                          /*dropToNobody=*/true);
    };
    EXPECT_EQ(openIn("writable"), "");
    EXPECT_EQ(openIn("readonly"), "File access denied|13|0");
    ::chmod(PathOf("readonly").c_str(), 0755);
}

TEST_F(PrinterOutputTest, FullDeviceFailsOnWrite)
{
    channel.Open("/dev/full");
    EXPECT_EQ(FailureOf([&] { channel.Write("abc"); }), "Disk full|28|0");
}

TEST_F(PrinterOutputTest, ReaderThatLeftFailsTheWriteWithoutKillingUs)
{
    const int reader = OpenChannelOnFifo("fifo");
    ::close(reader);
    EXPECT_EQ(FailureOf([&] { channel.Write("abc"); }), "I/O error 32|32|0");
    EXPECT_TRUE(channel.IsOpen());
}

TEST_F(PrinterOutputTest, WriteWaitsForASlowReader)
{
    const int reader = OpenChannelOnFifo("fifo");
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0); // the reader itself blocks

    // Far more than a pipe holds: a non-blocking write would stop part-way.
    const std::string sent(4 * 1024 * 1024, 'p');
    std::string received;
    std::thread readAll([&] { received = ReadAvailable(reader); });
    EXPECT_EQ(FailureOf([&] { channel.Write(sent); }), "");
    channel.Close();
    readAll.join();
    ::close(reader);
    EXPECT_EQ(received.size(), sent.size());
}

TEST_F(PrinterOutputTest, ReaderThatStopsReadingNeverHoldsTheWriterAndGetsEveryByteOnceBack)
{
    // In a child that an alarm ends, so that a write that blocks fails the
    // test instead of hanging it.
    const std::string outcome = RunInChild(
        [&] {
            ::alarm(20);
            const int reader = OpenChannelOnFifo("fifo"); // opened, but not read for now
            std::string sent(1024 * 1024, '\0');
            for (std::size_t i = 0; i < sent.size(); ++i)
                sent[i] = static_cast<char>(i * 7 + i / 256);

            std::string seen = FailureOf([&] { channel.Write(sent); });
            seen += " / held " + std::to_string(channel.Unwritten() > 0 && channel.Unwritten() < sent.size());
            channel.SetStallLimit(std::chrono::milliseconds(0)); // the device has stalled long enough
            seen += " / " + FailureOf([&] { channel.Flush(); });
            seen += " / " + FailureOf([&] { channel.Close(); });
            seen += " / open " + std::to_string(channel.IsOpen());

            ::fcntl(reader, F_SETFL, 0); // the reader comes back and reads on
            std::string received;
            std::thread readAll([&] { received = ReadAvailable(reader); });
            seen += " / " + FailureOf([&] { channel.Close(); });
            readAll.join();
            return seen + " / open " + std::to_string(channel.IsOpen()) + " / same "
                + std::to_string(received == sent);
        },
        /*dropToNobody=*/false);
    EXPECT_EQ(outcome, " / held 1 / Printer not responding|110|0 / Printer not responding|110|0 / open 1"
                       " /  / open 0 / same 1");
}

TEST_F(PrinterOutputTest, FileSizeLimitReportsDiskFullAndWhatFit)
{
    const std::string file = PathOf("limited.prn");
    const std::string failure = RunInChild(
        [&] {
            const rlimit limit{1000, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("setrlimit failed");
            channel.Open(file);
            channel.Write(std::string(600, 'a'));
            return FailureOf([&] { channel.Write(std::string(600, 'b')); });
        },
        /*dropToNobody=*/false);
    EXPECT_EQ(failure, "Disk full|27|400");
    EXPECT_EQ(ReadFileBytes(file), std::string(600, 'a') + std::string(400, 'b'));
}

TEST_F(PrinterOutputTest, BytesAFailedWriteKeptGoOutFirstOnceTheReaderIsBack)
{
    const int firstReader = OpenChannelOnFifo("fifo");
    ::close(firstReader);
    EXPECT_EQ(FailureOf([&] { channel.Write("job "); }), "I/O error 32|32|0");
    EXPECT_EQ(FailureOf([&] { channel.Write("goes "); }), "I/O error 32|32|0");
    EXPECT_EQ(channel.Unwritten(), 9u);

    const int secondReader = ::open(PathOf("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(secondReader, 0);
    EXPECT_EQ(FailureOf([&] { channel.Write("on"); }), "");
    EXPECT_EQ(channel.Unwritten(), 0u);
    char received[32] = {};
    EXPECT_EQ(::read(secondReader, received, sizeof received), 11);
    EXPECT_EQ(std::string(received), "job goes on");
    ::close(secondReader);
}

TEST_F(PrinterOutputTest, CloseKeepsTheChannelWhileItsLastBytesCannotGoOut)
{
    const std::string file = PathOf("limited.prn");
    const std::string outcome = RunInChild(
        [&] {
            rlimit limit{1000, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("setrlimit failed");
            channel.Open(file);
            std::string seen = FailureOf([&] { channel.Write(std::string(1200, 'a')); });
            seen += " / " + FailureOf([&] { channel.Close(); });
            seen += " / open " + std::to_string(channel.IsOpen()) + " unwritten "
                + std::to_string(channel.Unwritten());
            limit.rlim_cur = RLIM_INFINITY;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("setrlimit failed");
            seen += " / " + FailureOf([&] { channel.Close(); });
            return seen + " / open " + std::to_string(channel.IsOpen());
        },
        /*dropToNobody=*/false);
    EXPECT_EQ(outcome, "Disk full|27|1000 / Disk full|27|0 / open 1 unwritten 200 /  / open 0");
    EXPECT_EQ(ReadFileBytes(file), std::string(1200, 'a'));
}

TEST_F(PrinterOutputTest, AbandonDropsWhatCouldNotBeWritten)
{
    const int reader = OpenChannelOnFifo("fifo");
    ::close(reader);
    EXPECT_NE(FailureOf([&] { channel.Write("lost"); }), "");
    EXPECT_NE(FailureOf([&] { channel.Close(); }), "");
    channel.Abandon();
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.Unwritten(), 0u);
}

TEST_F(PrinterOutputTest, ClosedChannelRefusesWork)
{
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(FailureOf([&] { channel.Write("x"); }), "I/O error 9|9|0");
    EXPECT_EQ(FailureOf([&] { channel.Flush(); }), "I/O error 9|9|0");
    EXPECT_EQ(FailureOf([&] { channel.Close(); }), "");

    channel.Open(PathOf("out.prn"));
    channel.Close();
    EXPECT_EQ(FailureOf([&] { channel.Write(""); }), "I/O error 9|9|0");
    EXPECT_EQ(FailureOf([&] { channel.Close(); }), "");
}

TEST_F(PrinterOutputTest, PrinterDeviceIsNeverCreated)
{
    if (fs::exists("/dev/lp8"))
        GTEST_SKIP() << "this machine has /dev/lp8";
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const std::string failure = FailureOf([&] { channel.Open("LPT9"); });
    fs::current_path(before);
    EXPECT_EQ(failure, "File not found|2|0");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(fs::exists("/dev/lp8"));
}

} // namespace
