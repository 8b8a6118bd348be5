#pragma once
// The program's modal message boxes. Call them on the GUI thread only.
#include <string>

// The error box text: the message with "." appended when its last byte sorts
// after "." (so "Disk full" gets a full stop, "Done." and "(COM1)" do not).
std::string ErrorBoxText(const std::string& message);

// The standard error box: caption ApplicationTitle(), stop icon, one OK button.
// Modal; the message loop keeps running while it is open. Only one error box is
// open at a time: a call while one is open is dropped, not queued. Every call,
// a dropped one too, writes its message and the system's reason for
// `systemError` (an errno value, 0 for none) to standard error, with `detail`
// (the device and the step that failed) in brackets after the message when
// given; the box shows the message alone.
void ShowErrorBox(const std::string& message, int systemError = 0, const std::string& detail = {});

// The same box for a message that must reach the user (bytes given up): while
// another error box is open it is held, and shown right after that one is closed.
void ShowErrorBoxNeverDropped(const std::string& message, int systemError = 0, const std::string& detail = {});

// The modal warning box: caption "Warning", warning icon, one OK button, centred
// on the primary screen. Any number may be open. Also writes its text to
// standard error.
void ShowWarningBox(const std::string& message);

// What a box shows, for whoever presents it.
struct BoxRecord {
    enum Kind { Error, Warning };
    Kind kind;
    std::string caption;
    std::string text;

    friend bool operator==(const BoxRecord&, const BoxRecord&) = default;
};

// Presents boxes in place of real Qt boxes (tests record them instead of
// waiting for a click). Present returns when the box is closed.
class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    virtual void Present(const BoxRecord& box) = 0;
};

// nullptr (the default) brings back the real Qt boxes.
void SetBoxPresenter(BoxPresenter* presenter);

// For a run without a window: no box is shown, its line on standard error is
// all; each box is answered at once with its default (OK).
void PresentBoxesAsLinesOnly();
