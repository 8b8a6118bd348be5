#pragma once
// A folder as the printer: each job becomes a file of its own there,
// "<source>-YYYYMMDD-HHMMSS-NNN<ext>" (the local time its file was started, a
// counter from 001 past names taken, the extension of the format it is sent
// as). A job is written under a hidden temporary name and given its own name
// only once it is whole and synced, so that a name of that form never shows a
// part of a job (a folder shared over the network sees whole jobs only).
//
// Threads: made on the window's thread and opened there (the open only asks
// the local system); from then on the printer writer's alone, as every
// destination (PrinterDestination.h).
#include "printer/channel/PrinterTimings.h"
#include "printer/destinations/PrinterDestination.h"

#include <memory>
#include <string>

// Whether a PRINTDEVICE value names a folder: one that exists, or any name
// ending in "/" (which must then be one when it is opened).
bool NamesFolder(const std::string& name);

// `jobSource` ("COM1") begins the files' names; `where` names the folder on
// standard error.
std::unique_ptr<PrinterDestination> MakeFolderDestination(std::string folder, std::string jobSource,
                                                          std::string where, const PrinterTimings& timings);
