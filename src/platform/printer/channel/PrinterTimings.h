#pragma once
// Every time limit of the printer side, in one place: the product's values
// are the defaults; a test hands in shorter ones. PrinterOutput takes one and
// hands it to each session and, through MakePrinterDestination, to each
// destination. Every wait that one of these limits bounds takes a Deadline.
//
// Three limits judge a printer that takes nothing, each for a different wait:
// `stall` for a write that takes nothing (a local device, or a network
// printer's send), `socketJobEnd` for a raw port's acknowledgement of a job's
// last bytes, and `exchange` for an answer from a print server (IPP).
//
// A plain value: copy it freely, use it on any thread.
#include <chrono>

struct PrinterTimings {
    using Milliseconds = std::chrono::milliseconds;

    // Closing gives up once the printer has taken nothing for `closeIdle`
    // while bytes wait for it, and in any case after `closeTotal` (the end of
    // the job included).
    Milliseconds closeIdle{2000};
    Milliseconds closeTotal{10000};
    // What a close may take beyond `closeTotal`, and an abandon in all: the
    // wait in progress noticing the cut. Our own waits look every 50 ms
    // (CancelFlag::CheckStep), a blocked write returns at the next watch
    // signal (`watchStep`), libcups looks at the cancel flag every 250 ms
    // while it connects and at the callback every 50 ms while an exchange
    // waits, but gives a server up to 1 s to answer "100 Continue" to a
    // request without looking at either. Not shortened by tests: libcups's
    // own waits do not shrink with ours.
    Milliseconds closeMargin{1500};
    Milliseconds abandonBound{1200};

    // How often a blocked write returns to look at the time and the requests.
    Milliseconds watchStep{100};
    // How long the watch stays armed after the last write. A steady stream's
    // batches come much faster than this, so the watch is not armed and
    // disarmed (two system calls) for every one; meanwhile its signals only
    // cut the writer's waits short, ten times a second.
    Milliseconds watchLinger{1000};
    // How long a failed printer rests before the next try (a reopen
    // included), unless new bytes come; while closing, the retries come faster.
    Milliseconds retryStep{1000};
    Milliseconds closingRetryStep{100};

    // How long a device may take nothing before it counts as not responding
    // (PrinterOutput::SetStallLimit changes it for the open channel).
    Milliseconds stall{30000};
    // How long a network printer or print server may take to accept a connection.
    Milliseconds connect{10000};
    // How long a raw port may show no sign of progress (a byte acknowledged,
    // its window opening, a byte sent back) while a job's end waits for it.
    Milliseconds socketJobEnd{30000};
    // How long an exchange with a print server may go without progress
    // (nothing answered, nothing of a write taken).
    Milliseconds exchange{10000};
    // How long a network printer may take none of the bytes held since a
    // failure, sent again at a job's end, before it is given up on for now.
    Milliseconds catchUpStall{10000};

    // The most a closed channel takes to report its close, whatever the
    // printer does: the close limit and the margin for the wait in progress.
    Milliseconds CloseBound() const { return closeTotal + closeMargin; }
};
