#pragma once
#include "util/Process.h"

#include <optional>
#include <string>

// A private X server on a free display number, so the test needs no display
// from outside. It is stopped when this goes away.
class XvfbSession {
public:
    // Throws when Xvfb is missing or does not come up.
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // The DISPLAY value of the server, e.g. ":1".
    const std::string& display() const { return display_; }

private:
    std::optional<Process> server_;
    std::string display_;
};
