#pragma once
// The job folder the configuration names, set up for the printer channel:
// opened at start, and while it cannot be had, tried again at every START
// PRINT (printing goes straight to the printer meanwhile). It remembers the
// last failure, so that the window boxes a failure once per reason and only
// marks the printer's label when the same failure comes again.
//
// Threads: the window's thread only. The folder is opened there
// (JobFolder::Open: a few local file operations), as at start.
#include "printer/channel/PrinterOutput.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Which folder, and how it is used.
struct JobFolderSettings {
    std::string path;
    std::string port;             // the serial port the jobs come in on ("COM1"), in the files' names
    int keepDays = 0;             // see JobFolder::Open
    std::uint64_t limitBytes = 0; // how much may wait there for the printer (PrinterOutput::SetJobFolder)
};

// What came of one try to have the folder.
struct JobFolderOutcome {
    bool opened = false;
    std::size_t leftovers = 0; // opened: the jobs an earlier run left there
    // Not opened: the failure with the system's reason, as the label shows
    // it; `detail` is for standard error (see EInOutError::Detail).
    std::string fault;
    std::string detail;
    bool faultIsNew = false; // differs from the failure before: to be boxed
};

class JobFolderSetUp {
public:
    explicit JobFolderSetUp(PrinterOutput& channel) : channel_(channel) {}

    // Keeps the jobs of `channel`'s next sessions in the folder `settings`
    // names; when it cannot be had, it is awaited (see TryAgain).
    JobFolderOutcome Open(const JobFolderSettings& settings);
    // Tries the folder awaited again; nothing when none is awaited.
    std::optional<JobFolderOutcome> TryAgain();

private:
    PrinterOutput& channel_;
    std::optional<JobFolderSettings> awaited_;
    std::string lastFault_;
};
