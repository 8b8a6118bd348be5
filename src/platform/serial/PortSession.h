#pragma once
// What one open port shares between the component, its watcher thread and the
// notices queued for the user-interface thread. It outlives the component's
// hold on it for as long as a queued notice still refers to it.
#include "serial/AfComPort.h"
#include "serial/PortDevice.h"
#include "rtl/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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

    mutable std::mutex mutex;
    // Guarded by `mutex`:
    std::string queue;
    bool closed = false;
    bool dtrLowered = false;
    bool hasModemLines = true; // false once the open device refused them
    std::uint64_t unhandledNotice = 0; // the notice sent and not yet handled, 0 for none
    std::uint64_t lastNoticeId = 0;
    std::uint64_t cancelledNotices = 0; // notices up to this id are not to reach the handler
    bool freshBytes = false;            // bytes queued since the last notice went out
    std::chrono::steady_clock::time_point lastNoticeAt{};

    // Why the port is not open, as last reported; set by Open before the
    // watcher starts, then the watcher's own.
    std::string lostReason;

    void Wake() const;
    // Opens the device with the settings above. Throws EComPortError.
    UniqueFd OpenDevice() const;
    // Takes `device` as the port and raises RTS, and DTR unless the queue is
    // past the flow-off mark; called with `mutex` held (or before the watcher
    // starts). A device without modem lines is not asked again until reopened.
    void UsePortLocked(UniqueFd device);
    // Moves DTR to match the queue's fill; called with `mutex` held.
    void UpdateHandshakeLocked();
    // Removes queued bytes (all of them into `out`, or dropped); called with
    // `mutex` held. Returns whether the watcher had stopped reading for lack of room.
    bool DrainLocked(std::string* out);
    // The id of the next data notice, now marked as sent, when one is due:
    // none is unhandled and bytes wait, fresh ones or ones left unread for
    // the re-notice interval. 0 when none is due. `count` gets the bytes
    // waiting. Called with `mutex` held.
    std::uint64_t TakeDueNoticeLocked(std::chrono::steady_clock::time_point now, unsigned& count);
};

// The watcher thread's body: reads the port into the queue and sends notices
// until the session closes.
void WatchPort(std::shared_ptr<TAfComPort::Session> session);
