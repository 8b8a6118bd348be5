#pragma once
// Helpers of the renderer's tests: a sink that keeps the page models, and
// the outside programs the tests check PDFs with (ghostscript, poppler's
// pdftoppm and pdftotext, qpdf) and velloran-pdf itself.

#include "render/EscpInterpreter.h"
#include "render/PageSink.h"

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

struct RunResult {
    int exitCode = -1; // -1: ended by a signal
    std::string out;
    std::string err;
};
// Runs argv to its end (at most 60 s), standard input from `input` when given.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& input = {});

// velloran-pdf with `arguments`.
RunResult RunConverter(const std::vector<std::string>& arguments, const std::filesystem::path& input = {});

// The PDF's text as pdftotext -layout gives it; with `fixedPitchPoints`, as
// text of that pitch (-fixed: 7.2 for 10 characters an inch), which keeps the
// blanks between words as they were (without it pdftotext guesses them).
std::string TextOf(const std::filesystem::path& pdf, double fixedPitchPoints = 0);
// Its number of pages, as qpdf counts them.
int PageCountOf(const std::filesystem::path& pdf);
// qpdf --check: empty when the file is a well-formed PDF, else what qpdf said.
std::string QpdfProblems(const std::filesystem::path& pdf);

// The PDF's first page rasterised by pdftoppm at the given resolution, no
// anti-aliasing; only its top `heightPixels` rows when that is not 0.
QImage Rasterise(const std::filesystem::path& pdf, int dotsPerInchX, int dotsPerInchY, int heightPixels = 0);

// Dots of `a` with no dot of `b` within `tolerance` pixels (in x and y), where
// a's pixel (x, y) is b's (x + offsetX, y + offsetY).
long DotsWithoutMatch(const QImage& a, const QImage& b, int tolerance, int offsetX = 0, int offsetY = 0);
long DotCount(const QImage& image);
