#pragma once
// The command line of remote-line.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct RemoteLineOptions {
    std::string folder;               // where the link COM<port> is made
    unsigned port = 1;
    unsigned baud = 9600;
    std::optional<std::string> file;  // the job to send; "-" is standard input; none: the sample job
    bool once = false;                // one job, then end; otherwise jobs in a loop
    unsigned pauseSeconds = 15;       // between looped jobs
    std::optional<unsigned> unplugAfter; // bytes sent before the line is unplugged once; none: never
    unsigned unpluggedSeconds = 3;    // how long it stays unplugged
    bool printSample = false;         // write the sample job to standard output and end
    unsigned sampleNumber = 1;        // which job of a run the written sample job is
    bool quiet = false;
    bool help = false;
};

// A command line that cannot be followed; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Throws UsageError.
RemoteLineOptions ParseOptions(const std::vector<std::string>& arguments);

std::string UsageText();
