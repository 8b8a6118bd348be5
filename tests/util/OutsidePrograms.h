#pragma once
// Outside programs the tests run to their end, and the checks of PDFs made
// with them (poppler's pdftotext, qpdf). Any thread.
#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1; // -1: ended by a signal
    std::string out;
    std::string err;
};
// Runs argv to its end (at most 60 s), standard input from `input` when given.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& input = {});

// The PDF's text as pdftotext -layout gives it; with `fixedPitchPoints`, as
// text of that pitch (-fixed: 7.2 for 10 characters an inch), which keeps the
// blanks between words as they were (without it pdftotext guesses them).
std::string TextOf(const std::filesystem::path& pdf, double fixedPitchPoints = 0);
// Its number of pages, as qpdf counts them.
int PageCountOf(const std::filesystem::path& pdf);
// qpdf --check: empty when the file is a well-formed PDF, else what qpdf said.
std::string QpdfProblems(const std::filesystem::path& pdf);
