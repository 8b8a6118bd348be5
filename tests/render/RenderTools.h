#pragma once
// Helpers of the renderer's tests: a sink that keeps the page models,
// velloran-pdf, and pages rasterised by poppler's pdftoppm (the checks with
// pdftotext and qpdf are in util/OutsidePrograms.h).

#include "render/EscpInterpreter.h"
#include "render/PageSink.h"
#include "util/OutsidePrograms.h"

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

struct PageCollector : render::PageSink {
    std::vector<render::Page> pages;
    void TakePage(const render::Page& page) override { pages.push_back(page); }
};

// The pages `bytes` make, fed in one piece (or byte by byte).
std::vector<render::Page> Interpret(const std::string& bytes, render::RenderOptions options = {},
                                    render::SkippedCommands* skipped = nullptr, bool byteByByte = false);

// velloran-pdf with `arguments`.
RunResult RunConverter(const std::vector<std::string>& arguments, const std::filesystem::path& input = {});

// The PDF's first page rasterised by pdftoppm at the given resolution, no
// anti-aliasing; only its top `heightPixels` rows when that is not 0.
QImage Rasterise(const std::filesystem::path& pdf, int dotsPerInchX, int dotsPerInchY, int heightPixels = 0);

// Dots of `a` with no dot of `b` within `tolerance` pixels (in x and y), where
// a's pixel (x, y) is b's (x + offsetX, y + offsetY).
long DotsWithoutMatch(const QImage& a, const QImage& b, int tolerance, int offsetX = 0, int offsetY = 0);
long DotCount(const QImage& image);
