#pragma once
// The program's JobRendererFactory: a job's bytes rendered by the page
// renderer as an ESC/P printer would print them (continuous paper, a 24-pin
// printer) into a PDF, or into pages of PWG raster at the resolution and
// colour space the format names.
//
// Threads: the factory may be called on any thread once the QGuiApplication
// exists (painting and fonts need it); a renderer is then used on the thread
// that made it.

#include "printer/destinations/JobRenderer.h"

#include <memory>
#include <string>

// Matches JobRendererFactory. Throws EInOutError for a format that is not
// rendered here (Raw, JPEG, an unknown PWG colour space).
std::unique_ptr<JobRenderer> MakeJobRenderer(int fd, const DocumentFormat& format, const std::string& title);
