#pragma once
// The print queues and network printers a PRINTDEVICE may name.
//
// Threads: made on the window's thread, which never waits for it (the host is
// looked up and connected to when the printer writer opens it); from then on
// the printer writer's alone, as every destination (PrinterDestination.h).
#include "printer/channel/PrinterTimings.h"
#include "printer/destinations/PrinterDestination.h"

#include <memory>
#include <string>

struct RemoteAddress {
    std::string scheme;   // "cups", "ipp", "ipps" or "socket", lower case
    std::string host;     // empty for "cups"
    int port = 0;
    std::string resource; // the path of an ipp/ipps address
    std::string queue;    // the queue of "cups:NAME"; empty for the default one
    std::string user;     // of an ipp/ipps address that names one
    std::string password; // given to the server only when it asks (IppCredentials.h)

    std::string Text() const { return host + ":" + std::to_string(port); }
};

// `where` names the destination on standard error (its password masked).
std::unique_ptr<PrinterDestination> MakeSocketDestination(RemoteAddress address, std::string jobSource,
                                                          std::string where, const PrinterTimings& timings);
std::unique_ptr<PrinterDestination> MakeIppDestination(RemoteAddress address, std::string jobSource,
                                                       std::string where, const PrinterTimings& timings);

// The destination of a network form of a PRINTDEVICE value (see
// MakePrinterDestination), or null when `name` is none of them.
std::unique_ptr<PrinterDestination> MakeRemoteDestination(const std::string& name, const std::string& jobSource,
                                                          const PrinterTimings& timings);
