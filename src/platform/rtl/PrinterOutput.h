#pragma once
#include <chrono>
#include <string>
#include <string_view>

// The output side of the relay: a printer device or a file, written byte for
// byte with no buffering of its own. Every failure is an EInOutError with the
// user's message.
//
// Bytes the device has not taken yet are kept, in order, and go out ahead of
// the next write: those of a failed write, so a printer that comes back gets
// the whole stream, and those a busy device did not take within a short wait,
// so that a printer that stops taking data never holds the caller for long.
class PrinterOutput {
public:
    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds DefaultStallLimit{30000};

    PrinterOutput() = default;
    ~PrinterOutput();
    PrinterOutput(const PrinterOutput&) = delete;
    PrinterOutput& operator=(const PrinterOutput&) = delete;

    // Opens a printer name ("LPT1", "PRN", "NUL") as its device, or any other
    // name as a file that is created or emptied. Closes what was open before.
    void Open(const std::string& deviceName);
    // Writes what is still unwritten and then `bytes`, as far as the device
    // takes them within a short wait; the rest stays unwritten. On failure the
    // rest stays unwritten and BytesWritten tells how many bytes this call did
    // get out. A device that has taken nothing for StallLimit while bytes wait
    // fails as not responding (reported once per StallLimit).
    void Write(std::string_view bytes);
    // Retries what is still unwritten, as Write does; nothing else is held back here.
    void Flush();
    // Writes what is unwritten, waiting as long as the device goes on taking
    // bytes, and closes. When a byte cannot go out (a failure, or a device that
    // takes nothing for a while) it throws and the channel stays open with its
    // unwritten bytes, so closing can be tried again.
    void Close();
    // Closes without trying again, dropping what is still unwritten.
    void Abandon();
    bool IsOpen() const { return fd_ >= 0; }
    // How many bytes wait for a retry.
    std::size_t Unwritten() const { return unwritten_.size(); }
    // How long a device may take nothing before it counts as not responding.
    void SetStallLimit(Milliseconds limit) { stallLimit_ = limit; }

private:
    using Clock = std::chrono::steady_clock;
    // Writes until all is out, a failure, `total` has passed or the device
    // has taken nothing for `idle`.
    void WriteUnwritten(Milliseconds idle, Milliseconds total);
    int fd_ = -1;
    std::string unwritten_;
    Clock::time_point lastTaken_{}; // when the device last took a byte, or bytes began to wait
    Milliseconds stallLimit_ = DefaultStallLimit;
};
