// A print queue that asks for a password the address does not give: the
// request is refused with a clear message, and nothing is asked on the
// terminal (libcups' own answer to a password request is to prompt there and
// wait for a reply), even when the program has one. The writer's thread is
// played by a child process with a pty as its controlling terminal; the test
// reads the other end.
#include "printer/destinations/PrinterDestinations.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "util/ChildProcess.h"
#include "util/JobListener.h"
#include "util/PrivateCupsd.h"
#include "util/Pty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads whatever the terminal's other end is sent, while it lives.
class TerminalReader {
public:
    // Returns once the thread is in its loop: a fork while a thread is still
    // being set up can leave the child a lock no one will release (the
    // sanitizers' run-time takes some then).
    explicit TerminalReader(int masterFd) : thread_([this, masterFd] { Read(masterFd); })
    {
        while (!reading_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TerminalReader() { Stop(); }
    // Everything the terminal was sent until now.
    std::string Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return text_;
    }

private:
    void Read(int fd)
    {
        reading_ = true;
        while (!stop_) {
            pollfd watched{fd, POLLIN, 0};
            if (::poll(&watched, 1, 50) == 1 && (watched.revents & POLLIN)) {
                char buffer[256];
                const ssize_t count = ::read(fd, buffer, sizeof buffer);
                if (count > 0)
                    text_.append(buffer, static_cast<std::size_t>(count));
            }
        }
    }

    std::atomic<bool> reading_ = false;
    std::atomic<bool> stop_ = false;
    std::string text_;
    std::thread thread_;
};

TEST(PasswordPrompt, AQueueThatAsksForAPasswordIsRefusedWithoutAskingOnTheTerminal)
{
    JobListener listener;
    PrivateCupsd cupsd;
    cupsd.AddRawQueue("locked", "socket://" + listener.Address());
    cupsd.RequirePasswordFor("locked");
    const std::string device = "ipp://127.0.0.1:" + std::to_string(cupsd.Port()) + "/printers/locked";

    PtyPair terminal;
    TerminalReader reader(terminal.masterFd());
    const std::string result = RunInChild(
        [&]() -> std::string {
            // A program waiting for a password would wait for ever: it
            // is ended, and the test then fails on what the terminal got.
            ::alarm(20);
            // The terminal is also standard output, as in a terminal
            // session, so that a prompt written there is seen.
            if (::setsid() < 0)
                return "no session of its own";
            const int tty = ::open(terminal.slavePath().c_str(), O_RDWR);
            if (tty < 0 || ::open("/dev/tty", O_RDWR) < 0 || ::dup2(tty, STDOUT_FILENO) < 0)
                return "no controlling terminal";
            try {
                MakePrinterDestination(device)->Open();
                return "opened";
            } catch (const EInOutError& failure) {
                return failure.Message();
            }
        },
        false);
    EXPECT_EQ(reader.Stop(), "");
    EXPECT_EQ(result, PrinterQueueAuthenticationMessage("/printers/locked"));
    EXPECT_EQ(result, "Printer queue /printers/locked: authentication required");
}

} // namespace
