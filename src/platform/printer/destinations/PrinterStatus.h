#pragma once
// A parallel or USB printer's status byte (LPGETSTATUS on /dev/lp* and
// /dev/usb/lp*) in the user's words.
//
// Threads: any; a destination asks about the device it has open, on the
// thread that drives it (the printer writer's).
#include <optional>
#include <string>

// "Printer out of paper", "Printer offline" or "Printer error" when the
// status byte reports a fault; nothing when it reports none.
std::optional<std::string> PrinterConditionMessage(int statusByte);

// Asks the printer open on `fd` for its status; nothing when the device
// cannot tell (not a printer, or gone) or reports no fault.
std::optional<std::string> ReadPrinterCondition(int fd);
