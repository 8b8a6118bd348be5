#pragma once
#include <string>
#include <string_view>

// The output side of the relay: a printer device or a file, written byte for
// byte and unbuffered. Every failure is an EInOutError with the user's message.
class PrinterChannel {
public:
    PrinterChannel() = default;
    ~PrinterChannel();
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // Opens a printer name ("LPT1", "PRN", "NUL") as its device, or any other
    // name as a file that is created or emptied. Closes what was open before.
    void Open(const std::string& deviceName);
    // Writes all of `bytes`, waiting as long as the device needs. A failure
    // tells in BytesWritten how many of them did get written.
    void Write(std::string_view bytes);
    // Nothing is held back in this process, so this only checks the channel.
    void Flush();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
