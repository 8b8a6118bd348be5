#pragma once
// The serial component: opens a port, watches it on a thread of its own,
// queues what arrives and tells the user-interface thread about it. A port
// that is lost (its device missing, held by another program, or hung up) is
// opened again by the watcher, about once a second, with the same settings,
// and only on the line it means (MeantLine.h): never a device that merely
// took its name, nor any session's controlling terminal.
//
// Threads: the settings, Open, Close, SetComNumber and the destructor are
// called on the user-interface thread, which is also where OnDataRecived and
// OnLineStateChanged run; so is SetRelay, whose relay runs on the watcher
// thread. Active, Connected, ReadAll, DiscardReceived and
// WaitingCount may be called from any thread, also while Open or Close runs:
// they work on the session current when they are called (the program calls
// them all on the user-interface thread; tests watch from their own).
#include "rtl/UiDispatcher.h"
#include "serial/AfComPortTypes.h"
#include "serial/ModemLines.h"
#include "serial/SerialTimings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The line settings (BaudRate, Databits, Parity, Stopbits, FlowControl,
// XOnChar, XOffChar) are LineSettings's, used by the next Open.
class TAfComPort : public LineSettings {
public:
    // `modemLines` defaults to the terminal driver's DTR and RTS.
    explicit TAfComPort(UiDispatcher& dispatcher, std::shared_ptr<ModemLines> modemLines = {});
    ~TAfComPort();
    TAfComPort(const TAfComPort&) = delete;
    TAfComPort& operator=(const TAfComPort&) = delete;

    // The port number: COM<n>. Changing it on an open port reopens the port.
    std::uint16_t ComNumber() const { return comNumber_; }
    void SetComNumber(std::uint16_t number);

    // DTR handshake thresholds: hold the peer back once more than
    // InBufSize - XOffLim bytes wait unread, let it go once fewer than XOnLim wait.
    int XOnLim = 1024;
    int XOffLim = 1024;
    // The receive buffer's size asked for, in bytes: the marks above count
    // from it. The queue holds at least ReceiveQueueSize bytes, so that a
    // fast line is handed on in large batches; the marks stay where they are.
    int InBufSize = 4096;
    int OutBufSize = 2048; // kept for completeness: this component only receives
    // While bytes keep coming, the port is read and a notice sent at most
    // once per this interval, so a stream of small pieces is handed on in
    // batches; the first bytes after a quiet spell (an interval that brought
    // nothing) are read and noticed at once, and a line that brings 1 KiB or
    // more per read is read on without pause.
    std::chrono::milliseconds GatherInterval = SerialTimings{}.gather;
    // Where "COM<n>" entries naming a device are looked for (the program's
    // configuration folder). Empty: nowhere, COM<n> is /dev/ttyS<n-1>.
    std::string DeviceFolder;

    // Called on the user-interface thread while received bytes wait, with
    // the number that waited when the notice was sent.
    std::function<void(TAfComPort& sender, unsigned count)> OnDataRecived;
    // Called on the user-interface thread when the line is lost or back, or
    // the reason it stays lost changes. `reason` is the user-facing message
    // (a hang-up's or a failed open's) and `systemError` the system's error
    // number, 0 when none; both empty for lsOpen.
    std::function<void(TAfComPort& sender, TAfLineState state, const std::string& reason, int systemError)>
        OnLineStateChanged;

    // Opens the port and starts watching it. Throws EComPortError with the
    // message of the step that failed. When that failure has DeviceUnavailable
    // set, the component is Active all the same and waits for the port. Does
    // nothing when already active.
    void Open();
    // Stops the watcher (and any waiting) and closes the port; does nothing
    // when not active. Safe from inside the handlers.
    void Close();
    // Between an Open that succeeded or waits and Close.
    bool Active() const;
    // Active and the device open now. While it is not, what was queued stays
    // readable and nothing more arrives.
    bool Connected() const;

    // Takes received bytes on the watcher thread, all of them or none, in
    // the order they came; returns false to leave them queued (the taker is
    // full). It must not wait on a device; it may write a local file.
    using Relay = std::function<bool(std::string_view bytes)>;
    // From now on (and for every later Open) the watcher hands each batch to
    // `relay` as soon as it has read it, before its notice goes out, so the
    // bytes go on without waiting for the user-interface thread; the notice
    // then counts them with what still waits in the queue. Bytes the relay
    // refuses stay queued (the DTR handshake watching them) and are offered
    // again after the re-notice interval. An empty relay ends this: bytes
    // are queued for ReadAll again. A relay call in progress may still end
    // after this returns.
    void SetRelay(Relay relay);

    // Every byte queued now, removed from the queue; empty when closed. Never
    // waits. Not for use while a relay is set: bytes the caller hands on
    // after reading them here could be overtaken by the relay's.
    std::string ReadAll();
    // Empties the queue and the driver's input buffer, and cancels the data
    // notice that is queued but not yet handled, so no handler hears of bytes
    // that were discarded. Does nothing when closed.
    void DiscardReceived();
    // How many bytes wait in the queue now, or on their way to the relay.
    std::size_t WaitingCount() const;
    // No byte waits in the queue or the relay, and every notice sent has
    // been handled: the user-interface thread has heard of every byte.
    bool AllNoticed() const;

    // The least the receive queue holds, whatever InBufSize asks for.
    static constexpr std::size_t ReceiveQueueSize = 64 * 1024;

    // The name the watcher thread carries, for tools (top -H, gdb) and tests.
    static constexpr const char* WatcherThreadName = "port watcher";

    struct Session; // the state shared with the watcher thread and queued notices

private:
    UiDispatcher& dispatcher_;
    std::shared_ptr<ModemLines> modemLines_;
    std::uint16_t comNumber_ = 1;
    Relay relay_; // for the sessions Open makes
    // The current session; `sessionMutex_` guards the pointer, the session's
    // own mutex what it holds.
    std::shared_ptr<Session> CurrentSession() const;
    mutable std::mutex sessionMutex_;
    std::shared_ptr<Session> session_;
    std::thread watcher_;
};
