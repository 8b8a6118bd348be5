#pragma once
// A printer or print server that gets stuck, played by a thread listening on
// 127.0.0.1, for tests that a channel's waits are cut short whatever the
// other side does:
// - NeverReads: accepts connections and never reads (a stalled printer);
// - NeverCloses: reads everything and never closes nor answers (a printer
//   that keeps the connection after a job; an HTTP server that never answers);
// - NeverAccepts: its accept queue is full, so a connect is never answered
//   (a host whose packets are dropped);
// - SlowRelay: passes each connection on to `relayPort` and every answer back
//   after `delay` (a server that answers slowly);
// - AnswersWebPage: answers whatever comes first on a connection with a web
//   page and closes its sending side (an HTTP server that is no print server);
// - AnswersHalf: answers whatever comes first on a connection with the start
//   of an IPP answer, and nothing more, keeping the connection (a print
//   server that stops in the middle of an answer).
// Its connections are closed, and its thread ended, when it goes away.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class StuckPeer {
public:
    enum Kind { NeverReads, NeverCloses, NeverAccepts, SlowRelay, AnswersWebPage, AnswersHalf };

    // Listens on `port`, or on a free one when it is 0.
    explicit StuckPeer(Kind kind, std::uint16_t port = 0, std::uint16_t relayPort = 0,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    ~StuckPeer();
    StuckPeer(const StuckPeer&) = delete;
    StuckPeer& operator=(const StuckPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    void Serve();

    Kind kind_;
    std::uint16_t relayPort_;
    std::chrono::milliseconds delay_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::vector<int> fillers_; // the connections that fill a NeverAccepts queue
    std::thread thread_;
};
