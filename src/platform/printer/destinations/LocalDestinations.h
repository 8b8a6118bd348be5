#pragma once
// Files and local devices (character devices and FIFOs) as destinations.
// `where` names the destination on standard error (PrinterDestination::Where).
//
// Threads: as every destination (PrinterDestination.h): made on the window's
// thread, and opened there when no earlier channel is closing; from then on
// the printer writer's alone, but for a FIFO's non-blocking descriptor
// (WritableAtOnce), which the spool writer writes while the printer writer
// lets it.
#include "printer/destinations/PrinterDestination.h"

#include <memory>
#include <string>

// A file, created or emptied by Open.
std::unique_ptr<PrinterDestination> MakeFileDestination(std::string path, std::string where);
// A printer device or a FIFO, never created nor emptied; a character device
// that goes away (unplugged) is opened again once it is back.
std::unique_ptr<PrinterDestination> MakeDeviceDestination(std::string path, std::string where);
