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
    // Between attempts to open a lost port.
    Milliseconds reopen{1000};
};
