#pragma once
// Makes the destination a PRINTDEVICE value names. Does no I/O beyond
// looking at what a path names.
//
// Threads: any; the channel calls it on the window's thread.
#include "printer/channel/PrinterTimings.h"
#include "printer/destinations/PrinterDestination.h"

#include <memory>
#include <string>

// "cups:NAME" (a CUPS queue, "cups:" the default one), "ipp://host[:port]/path"
// and "ipps://..." (an IPP queue or printer), "socket://host[:port]" (a
// printer's raw port), the schemes in any letter case; "LPT1".."LPT9", "PRN"
// and "NUL", or a path naming a character device or a FIFO, are devices
// (never created); an existing folder, or any name ending in "/", is a folder
// that gets each job as a file of its own (FolderDestination.h); any other
// name is a file, created or emptied when opened.
// The jobs of a queue or network printer are named "<jobSource> job <n>";
// its waits are bounded by `timings`. Throws EInOutError for an address that
// names no printer.
std::unique_ptr<PrinterDestination> MakePrinterDestination(const std::string& name,
                                                           const std::string& jobSource = "Velloran",
                                                           const PrinterTimings& timings = {});
