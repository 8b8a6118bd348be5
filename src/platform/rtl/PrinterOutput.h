#pragma once
#include <string>
#include <string_view>

// The output side of the relay: a printer device or a file, written byte for
// byte with no buffering of its own. Every failure is an EInOutError with the
// user's message.
//
// Bytes that a failed write could not hand on are kept, in order, and go out
// ahead of the next write, so a printer that comes back gets the whole stream.
class PrinterOutput {
public:
    PrinterOutput() = default;
    ~PrinterOutput();
    PrinterOutput(const PrinterOutput&) = delete;
    PrinterOutput& operator=(const PrinterOutput&) = delete;

    // Opens a printer name ("LPT1", "PRN", "NUL") as its device, or any other
    // name as a file that is created or emptied. Closes what was open before.
    void Open(const std::string& deviceName);
    // Writes what is still unwritten and then `bytes`, waiting as long as the
    // device needs. On failure the rest stays unwritten and BytesWritten tells
    // how many bytes this call did get out.
    void Write(std::string_view bytes);
    // Retries what is still unwritten; nothing else is held back here.
    void Flush();
    // Flushes and closes. When the flush fails the channel stays open with its
    // unwritten bytes, so closing can be tried again.
    void Close();
    // Closes without trying again, dropping what is still unwritten.
    void Abandon();
    bool IsOpen() const { return fd_ >= 0; }
    // How many bytes wait for a retry.
    std::size_t Unwritten() const { return unwritten_.size(); }

private:
    void WriteUnwritten();
    int fd_ = -1;
    std::string unwritten_;
};
