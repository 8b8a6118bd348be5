#pragma once
// Catches what this process writes to standard error while it lives, for
// tests of the diagnostic lines. Not for use on two threads at once.
#include <string>

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written to standard error since this was made.
    std::string Text() const;

private:
    int file_;  // an unnamed temporary file standing in for standard error
    int saved_; // the real standard error
};
