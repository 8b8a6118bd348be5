#pragma once
// One captured job to one PDF. Main thread; needs a QGuiApplication.

#include "render/RenderOptions.h"
#include "render/SkippedCommands.h"

#include <string>

struct ConversionResult {
    bool ok = false;
    std::string error; // the user-facing message when not ok
    render::SkippedCommands skipped;
    std::uint64_t pages = 0;
};

// Reads the job from `input` ("-" for standard input) and writes the PDF to
// `output` ("-" for standard output). A file is written under a temporary
// name beside it and renamed once whole: a failed run leaves no half PDF
// under the name asked for.
ConversionResult ConvertJob(const std::string& input, const std::string& output, const render::RenderOptions& options);
