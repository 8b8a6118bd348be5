// A printer that takes its bytes slowly, played by a FIFO whose reading end
// the test holds: a close gives up on it at the close's total limit, however
// steadily it goes on taking bytes, and the end of a job is reported only
// while no byte of the next job has come.
#include "ShortTimings.h"
#include "util/ChannelFixture.h"
#include "util/ReadFd.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class SlowPrinterTest : public ChannelFixture {
protected:
    SlowPrinterTest() : ChannelFixture(ShortTimings()) {}

    bool EndJob()
    {
        return OnUi([&] { return channel.EndJob(); });
    }
};

// Reads `fd` a page at a time, far more often than the close's idle limit
// (each page read frees room in the FIFO for the next write), so the printer
// never counts as taking nothing, until stopped. Takes `fd` over and closes
// it once stopped.
class TricklingReader {
public:
    explicit TricklingReader(int fd) : fd_(fd), thread_([this] { Run(fd_); }) {}
    ~TricklingReader()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::size_t BytesRead() const { return read_; }

private:
    void Run(int fd)
    {
        char buffer[4096];
        while (!stop_) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0)
                read_ += static_cast<std::size_t>(count);
            std::this_thread::sleep_for(25ms);
        }
    }

    const int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> read_{0};
    std::thread thread_;
};

// A slow printer given a large job (a serial printer at 9600 baud takes 1 KiB/s):
// TEST MODE or the window's close must not wait until it has taken it all.
// Here it would take 13 s, the close's total limit is 2 s.
TEST_F(SlowPrinterTest, CloseGivesUpAtItsTotalLimitOnAPrinterThatKeepsTakingSlowly)
{
    TricklingReader printer(MakeFifoReader("fifo")); // non-blocking: the trickle never waits
    Open(PathOf("fifo"));
    const std::string job = RandomBytes(2 * 1024 * 1024, 11);
    Write(job);
    ASSERT_TRUE(WaitUntil([&] { return printer.BytesRead() > 0; }));
    Close();
    ASSERT_TRUE(WaitUntilClosed()) << "the close waited on while the printer took " << printer.BytesRead() << " bytes";
    EXPECT_LT(printer.BytesRead(), job.size());
    const std::string closed = Reports().back();
    EXPECT_TRUE(closed.starts_with("Closed:Printer not responding: ")) << closed;
    EXPECT_FALSE(closed.ends_with("|dropped 0")) << closed;
}

// The window asks for the end of a job the printer has not taken yet, and
// the next job starts arriving before the printer has the first: that the
// first has ended is no news, and "Print Complete" would show while the next
// one arrives. Once nothing follows, the end of the job is reported.
TEST_F(SlowPrinterTest, TheEndOfAJobThatMoreBytesFollowedIsNotReported)
{
    const int reader = MakeFifoReader("fifo"); // not read for now
    Open(PathOf("fifo"));
    const std::string first = RandomBytes(256 * 1024, 12); // far more than the FIFO holds
    Write(first);
    ASSERT_FALSE(EndJob()) << "the printer took the whole job at once";
    Write("next job");
    ::fcntl(reader, F_SETFL, 0);
    ASSERT_TRUE(ReadUpTo(reader, first.size() + 8, 10s) == first + "next job");
    ASSERT_TRUE(WaitUntil([&] { return Unwritten() == 0; }));
    OnUi([] {}); // a report posted before now has been handled
    EXPECT_EQ(Reports(), std::vector<std::string>{});

    const std::string last = RandomBytes(256 * 1024, 13);
    Write(last);
    ASSERT_FALSE(EndJob());
    ASSERT_TRUE(ReadUpTo(reader, last.size(), 10s) == last);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"JobEnded:|0"});
    ::close(reader);
}

} // namespace
