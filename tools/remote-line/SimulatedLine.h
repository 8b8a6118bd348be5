#pragma once
// A serial line made of a pseudo-terminal pair: the program opens its slave
// side through a link in its folder, remote-line writes into the master side.
#include "serial/UniqueFd.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The line cannot be set up or a job cannot be read; what() says why.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SimulatedLine {
public:
    // Makes the pair, in raw mode, and links its slave side as `linkPath`. A dangling link left by an earlier run is replaced; any
    // other existing entry is refused. Throws LineError.
    explicit SimulatedLine(std::string linkPath);
    // Removes the link, if it still leads to this line, and hangs up the line.
    ~SimulatedLine();
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    const std::string& LinkPath() const { return linkPath_; }
    const std::string& DevicePath() const { return devicePath_; }

    // Whether a program has the line's end open. The master reports a
    // hang-up for as long as nobody has the slave side open.
    bool IsOpenElsewhere() const;

    enum class SendResult { Sent, Closed, Stopped };
    // Sends all of `bytes`, waiting while the program's side is full. Ends
    // early when the program closes the line or a stop signal comes.
    SendResult Send(std::string_view bytes) const;

private:
    void DiscardInput() const;

    UniqueFd master_;
    std::string devicePath_;
    std::string linkPath_;
};
