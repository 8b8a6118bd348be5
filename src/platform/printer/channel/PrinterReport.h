#pragma once
// What the printer writer tells the window's thread about a channel.
#include <cstddef>
#include <cstdint>
#include <string>

struct PrinterReport {
    enum Kind {
        Failing,         // the printer fails or takes nothing: `message` says why (once per failure)
        Taking,          // the printer takes data again after a Failing report
        OpenFailed,      // a deferred open failed: the channel is closed, nothing was written
        Closed,          // the channel is closed; `dropped` bytes were given up and `kept` bytes wait in the
                         // job folder for the next channel, `message` says so
        JobFolderFailed, // jobs cannot be kept on disk any more: they go straight to the printer
        JobEnded,        // a job whose end the window asked for has ended well: the printer has every byte
                         // of it (confirmed, for a printer that confirms jobs)
        Warning,         // once a channel's printer is open: what the user must know of the jobs it will
                         // be sent (a printer that cannot print them), `message` says it
    };
    Kind kind;
    std::string message;
    int errorCode = 0;       // the system's error number behind `message`
    std::size_t dropped = 0; // Closed and OpenFailed: bytes handed over and not printed
    std::uint64_t jobEnd = 0; // JobEnded: the bytes handed over, in all, when the job ended
    // For the line on standard error, never the box: the destination and the
    // step that failed ("socket://10.0.0.5:9100: connect").
    std::string detail = {};
    std::size_t kept = 0; // Closed: bytes not printed whose job files stay for the next channel
};
