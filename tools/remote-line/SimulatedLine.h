#pragma once
// A serial line made of a pseudo-terminal pair: the program opens its slave
// side through a link in its folder, remote-line writes into the master side.
#include "rtl/UniqueFd.h"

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
    // Removes the link, if it still leads where this line put it, and hangs up the line.
    ~SimulatedLine();
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    const std::string& LinkPath() const { return linkPath_; }
    const std::string& DevicePath() const { return devicePath_; }

    // Whether a program has the line's end open. The master reports a
    // hang-up for as long as nobody has the slave side open.
    bool IsOpenElsewhere() const;

    // Plays an adapter pulled out: re-points the link to a name that leads
    // nowhere (as udev removes the adapter's by-id name, so the program can
    // never open a device that took the old one), then hangs up the line.
    void Unplug();
    // Plays it plugged in again: a new pair, the link re-pointed to it in one
    // step. Throws LineError.
    void PlugIn();

    enum class SendResult { Sent, Closed, Stopped };
    // Sends all of `bytes`, waiting while the program's side is full. Ends
    // early when the program closes the line or a stop signal comes.
    SendResult Send(std::string_view bytes) const;

private:
    void MakePair();
    void PointLinkAt(const std::string& target);
    void DiscardInput() const;

    UniqueFd master_;
    std::string devicePath_;
    std::string linkPath_;
    std::string linkTarget_; // where the link leads while it is ours
};
