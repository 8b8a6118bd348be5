#pragma once
// What an IPP printer says it prints, and what follows from it: the document
// a rendered job is sent as, and whether the jobs as the remote machine sends
// them (ESC/P, text, PCL, PostScript) are in a language it names.
//
// Plain data and functions of it: any thread.
#include "printer/destinations/DocumentFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct IppPrinterFormats {
    // document-format-supported; none when the printer did not say.
    std::optional<std::vector<std::string>> documentFormats;
    // printer-device-id (IEEE 1284: "MFG:...;MDL:...;CMD:PCL,PJL;").
    std::string deviceId;
    // pwg-raster-document-resolution-supported, in dots per inch (square ones only).
    std::vector<int> pwgResolutions;
    // pwg-raster-document-type-supported ("sgray_8", "srgb_8", ...).
    std::vector<std::string> pwgTypes;
};

// PDF when the printer takes it; else PWG raster (300 dpi or the resolution
// nearest to it, sgray_8, black_1 or srgb_8) or JPEG; else PDF.
DocumentFormat RenderedFormatFor(const IppPrinterFormats& printer);

// The command sets of a device id: the comma-separated values of its "CMD:"
// or "COMMAND SET:" key, trimmed, in their order.
std::vector<std::string> CommandSetsOf(std::string_view deviceId);

// True when `format` (a MIME type) or `commandSet` (a device id's name)
// names a language a serial print stream is written in.
bool IsSerialFormat(std::string_view format);
bool IsSerialCommandSet(std::string_view commandSet);

// Why a raw job may not print on this printer, for its warning: what the
// printer takes ("image/pwg-raster, image/urf; command sets PWG, URF", or
// "application/octet-stream only"), when neither its formats (leaving aside
// application/octet-stream, which only means "guess") nor its device id's
// command sets name a serial language. Empty when one does, and for a
// printer that did not list its formats at all: nothing is known of it.
std::string RawJobsNotPrintableReason(const IppPrinterFormats& printer);
