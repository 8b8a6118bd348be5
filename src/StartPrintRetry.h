#pragma once
// START PRINT for print mode asked at start (STARTPRINT=1, velloran
// --headless), with nobody at the window to press it again. A printer that is
// away does not fail it: print mode then waits for the printer
// (PrinterOpening::KeepTrying). While START PRINT fails otherwise (the
// printer is the program's own port), it is tried again every IntervalMs, a
// failure boxed only when it differs from the one boxed before, until a
// button is pressed.
//
// Threads: the window's thread only; the tries run on its message loop.
#include "WindowTimings.h"
#include "vcl/Timer.h"

#include <functional>
#include <string>

class StartPrintRetry {
public:
    static constexpr int IntervalMs = WindowTimings::StartPrintRetryMs;

    // `startPrint` is START PRINT's handler, throwing EInOutError when it
    // fails; `inPrintMode` tells whether print mode is on already.
    StartPrintRetry(std::function<void()> startPrint, std::function<bool()> inPrintMode);
    StartPrintRetry(const StartPrintRetry&) = delete;
    StartPrintRetry& operator=(const StartPrintRetry&) = delete;

    // Print mode is asked for: START PRINT now, and again while it fails.
    void Ask();
    // Print mode was asked for and no button was pressed since.
    bool Asked() const { return asked_; }
    // START PRINT failed after its handler had returned (the open it left to
    // the printer writer failed): boxed unless boxed already, and tried again.
    void Failed(const std::string& message, int errorCode, const std::string& detail);
    // A button was pressed: no more tries.
    void Stop();

    // The timer of the tries: each tick is one try.
    TTimer& Timer() { return timer_; }

private:
    void Try();

    std::function<void()> startPrint_;
    std::function<bool()> inPrintMode_;
    TTimer timer_{IntervalMs};
    bool asked_ = false;
    std::string lastBoxed_;
};
