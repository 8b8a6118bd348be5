#pragma once
// Every time limit of the serial side, in one place, with the product's
// values. Open copies one into the port's session, the gathering interval
// taken from TAfComPort::GatherInterval; the watcher's waits end by a
// Deadline made from them.
//
// A plain value: copy it freely, use it on any thread.
#include <chrono>

struct SerialTimings {
    using Milliseconds = std::chrono::milliseconds;

    // While bytes keep coming, the port is read and a notice sent at most
    // once per this (TAfComPort::GatherInterval's default).
    Milliseconds gather{10};
    // A notice is sent again this long after the last one while bytes wait
    // unread (the handler left them).
    Milliseconds renotice{200};
    // With a relay the bytes do not wait for their notice, which only
    // shows them: while they keep coming, at most one notice per this goes
    // out (the window paints a change at most once per 40 ms anyway). The
    // first after a quiet spell goes out at once.
    Milliseconds relayedNotice{40};
    // Between attempts to open a lost port.
    Milliseconds reopen{1000};
};
