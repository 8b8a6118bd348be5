#pragma once
// A failure of the printer side, classified where it is raised (as a print
// backend tells its scheduler to retry or stop): the user's message, the
// system's reason, where it happened and in which step (for the line on
// standard error only), and how the printer writer recovers from it.
//
// A plain value and an exception; use them on any one thread.
#include "rtl/Exceptions.h"

#include <string>

enum class PrinterRecovery {
    // The device is still there: the write is tried again after a rest, or
    // at once when new bytes come.
    RetryLater,
    // The device went away or the connection was dropped: it is opened again
    // before the next try, about once a second, never created or emptied.
    Reopen,
};

// Thrown by a destination. `detail` is "<destination>: <step>", as in
// "socket://10.0.0.5:9100: connect".
class EPrinterFailure : public EInOutError {
public:
    EPrinterFailure(const std::string& message, int errorCode, PrinterRecovery recovery, std::string detail)
        : EInOutError(message, errorCode, 0, std::move(detail)), Recovery(recovery)
    {
    }
    PrinterRecovery Recovery;
};

// A failure as the writer reports it, once for as long as it lasts.
struct PrinterFailure {
    std::string message; // what the user is told
    int errorCode = 0;   // the system's reason; 0 for a stall
    std::string detail = {}; // the destination and the step, for standard error
    PrinterRecovery recovery = PrinterRecovery::RetryLater;

    // A failure of a destination (its own classification), or any other
    // EInOutError (a job file that cannot be read), which is tried again later.
    static PrinterFailure Of(const EInOutError& failure);
    // The printer takes nothing for longer than the stall limit.
    static PrinterFailure Stall(std::string message, std::string detail);

    // The same reason as far as the user can tell: the same words. Neither
    // the system error (a printer that drops every connection fails with
    // EPIPE one time and ECONNRESET the next) nor where it happened makes
    // another box; a printer's conditions (out of paper, offline) share a
    // system error and differ in the words its status gives.
    bool SameReason(const PrinterFailure& other) const { return message == other.message; }
};
