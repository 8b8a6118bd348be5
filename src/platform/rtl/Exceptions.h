#pragma once
// The exception classes of the platform layer. Every failure that reaches the
// user is one of these, carrying the exact text the error box shows.
//
// Threads: plain values; any thread (a failure on the printer writer's thread
// reaches the window's as a report, not as the exception).
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed open, write, flush or close of an output channel.
class EInOutError : public Exception {
public:
    EInOutError(const std::string& message, int errorCode, std::size_t bytesWritten = 0, std::string detail = {})
        : Exception(message), ErrorCode(errorCode), BytesWritten(bytesWritten), Detail(std::move(detail)) {}
    int ErrorCode;            // the system's error number
    std::size_t BytesWritten; // for a failed write: how many bytes did reach the device
    // For the line on standard error, never the box: the channel and the step
    // that failed ("socket://10.0.0.5:9100: connect").
    std::string Detail;
};

// A configuration file entry that cannot be read as it is.
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

// A serial port that cannot be opened or set up.
class EComPortError : public Exception {
public:
    explicit EComPortError(const std::string& message, int errorCode = 0, bool deviceUnavailable = false,
                           std::string detail = {})
        : Exception(message), ErrorCode(errorCode), DeviceUnavailable(deviceUnavailable), Detail(std::move(detail)) {}
    int ErrorCode;          // the system's error number, 0 when none
    bool DeviceUnavailable; // the device is missing or held by another program: it may yet come
    // For the line on standard error, never the box: the port, the device
    // path and the step that failed ("COM1: /dev/ttyUSB0: flock").
    std::string Detail;
    // The device was there and deliberately left alone: another program's
    // terminal, or not the line the port means.
    bool Refused = false;
};

// A picture that cannot be decoded.
class EJpegError : public Exception {
public:
    using Exception::Exception;
};
