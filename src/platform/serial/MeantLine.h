#pragma once
// Which device a port's name may be opened on: the line the port means, and
// never a name that now leads elsewhere. The line meant is what the name led
// to when the port was last opened (or, before that, when it was first
// looked at). Opened later, after a hang-up or while waiting, is only
//  - the very same node, still there: a port another program let go of, or
//    a serial device that stayed;
//  - a node made anew for the same adapter: one plugged in again;
//  - a real device (with hardware behind it) appearing where the name led
//    nowhere: an adapter plugged in;
//  - whatever a link re-created or re-pointed since the last look leads to:
//    a new link is how the user, or udev for /dev/serial/by-id/, names the
//    line anew.
// A name that led through a link and no longer does (the COM<n> link was
// removed, so the name falls back to /dev/ttyS<n-1>) does not lead to the
// line: it is missing until a link is made again.
// A line without hardware behind it (a pseudo-terminal) that was open and is
// lost is gone for good: once its other side has closed, its number can only
// come back as another program's terminal. Only a new link leads to a line
// again.
//
// Threads: one owner at a time (the port's Open, then its watcher).
#include "serial/LineIdentity.h"

#include <optional>

class MeantLine {
public:
    enum class Verdict {
        Open,    // the name leads to the line meant: open it
        Missing, // it leads nowhere now
        Other,   // it leads to another device than the line meant
        LinkGone, // the link it led through was removed
    };

    // Judges what the name leads to `now`. The first look, and a look that
    // finds a link re-created or re-pointed, makes `now` the line meant.
    Verdict Judge(const LineIdentity& now);
    // The port is open on what `now` describes: that is the line from now on.
    void Opened(const LineIdentity& now);

private:
    std::optional<LineIdentity> meant_;
    bool wasOpen_ = false; // the port was open on `meant_`: judging again means it was lost
};
