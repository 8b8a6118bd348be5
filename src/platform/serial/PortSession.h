#pragma once
// What one open port shares between the component, its watcher thread and the
// notices queued for the user-interface thread. It outlives the component's
// hold on it for as long as a queued notice still refers to it.
#include "rtl/UniqueFd.h"
#include "serial/AfComPort.h"
#include "serial/PortDevice.h"
#include "serial/SerialTimings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The device's output modem lines as last set. Only one thread at a time
// moves them: Open before the watcher starts, then the watcher alone, without
// the session's lock (on a USB adapter a change is a control transfer, which
// neither the window's thread nor a reader of the queue is to wait for).
struct PortLines {
    bool hasModemLines = true; // false once the device refused (a pty): not asked again
    bool dtrLowered = false;
};

// What Open found before the watcher starts; the watcher's own from then on.
struct WatcherStart {
    std::string lostReason; // why the port is not open, as last reported; empty when it is
    PortLines lines;
};

struct TAfComPort::Session {
    Session(TAfComPort& owner, UiDispatcher& dispatcher, std::shared_ptr<ModemLines> lines);

    TAfComPort& owner;
    UiDispatcher& dispatcher;
    const std::shared_ptr<ModemLines> modemLines;
    UniqueFd port;      // not valid while the line is lost; changed under `mutex` only
    UniqueFd wakeEvent; // tells the watcher to look at the shared state again

    // Fixed when the port opens; the port is opened again with them.
    unsigned portNumber = 1;
    std::string deviceFolder;
    LineSettings line;
    std::size_t capacity = 4096;
    std::size_t holdAbove = 1024;   // lower DTR once more bytes than this wait
    std::size_t releaseBelow = 1024; // raise it again once fewer than this wait
    bool dtrHandshake = false;
    SerialTimings timings;

    mutable std::mutex mutex;
    // Guarded by `mutex`:
    std::string queue;
    bool closed = false;
    bool dtrLowered = false; // what the handshake wants: DTR down while the queue is past the flow-off mark
    std::uint64_t unhandledNotice = 0; // the notice sent and not yet handled, 0 for none
    std::uint64_t lastNoticeId = 0;
    std::uint64_t cancelledNotices = 0; // notices up to this id are not to reach the handler
    bool freshBytes = false;            // bytes queued since the last notice went out
    TAfComPort::Relay relay;            // empty: bytes wait in the queue for ReadAll
    std::size_t relaying = 0;           // taken from the queue, in the relay now
    std::size_t relayedUnnoticed = 0;   // taken by the relay since the last notice went out
    std::uint64_t discards = 0;         // DiscardReceived calls, so that bytes a relay refused are not put back after one
    bool relayRefused = false;          // the relay refused the queue at `relayRefusedAt`
    std::chrono::steady_clock::time_point relayRefusedAt{};
    std::chrono::steady_clock::time_point lastNoticeAt{};

    // The line this port means, learnt at its first open (or first look) and
    // at every open since; Open's before the watcher starts, then the
    // watcher's own (used by OpenDevice only).
    MeantLine meantLine;

    void Wake() const;
    // Opens the device with the settings above, if it is the line meant.
    // Throws EComPortError.
    UniqueFd OpenDevice();
    // Raises RTS on `device` and DTR unless the queue is past the flow-off
    // mark, before anyone else sees the device, then takes it as the port;
    // `lines` gets what was set. Called by Open before the watcher starts,
    // then by the watcher, without the lock. False when the session was
    // closed meanwhile. A device without modem lines is not asked again
    // until the next one is taken.
    bool TakeDevice(UniqueFd device, PortLines& lines);
    // Decides where DTR is to be for the queue's fill; true when that
    // changed. The watcher moves the line. Called with `mutex` held.
    bool UpdateHandshakeLocked();
    // Removes queued bytes (all of them into `out`, or dropped); called with
    // `mutex` held. Returns whether the watcher must look again: it had
    // stopped reading for lack of room, or DTR is to move.
    bool DrainLocked(std::string* out);
    // The id of the next data notice, now marked as sent, when one is due:
    // none is unhandled, and the relay took bytes since the last one or
    // bytes wait, fresh ones or ones left unread for the re-notice interval;
    // with a relay, at most one per timings.relayedNotice.
    // 0 when none is due. `count` gets those bytes. Called with `mutex` held.
    std::uint64_t TakeDueNoticeLocked(std::chrono::steady_clock::time_point now, unsigned& count);
    // When the notice of bytes the relay took may go out, at the earliest.
    std::chrono::steady_clock::time_point RelayedNoticeDue() const;
    // Whether the queue is to be offered to the relay now; called with `mutex` held.
    bool RelayDueLocked(std::chrono::steady_clock::time_point now) const;
};

// The watcher thread's body: reads the port into the queue and sends notices
// until the session closes.
void WatchPort(std::shared_ptr<TAfComPort::Session> session, WatcherStart start);
