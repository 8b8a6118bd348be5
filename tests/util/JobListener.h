#pragma once
// A printer's raw port (AppSocket) played by a thread: it listens on
// 127.0.0.1 and records each connection, read to its end, as one job. It can
// go down (resetting a connection in progress without recording it, as a
// printer that lost it) and come back on the same port. It may also behave as
// some printers do (Manner): shut its sending side at once and read on, close
// every connection at once without reading, or read slowly.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JobListener {
public:
    enum Manner {
        ReadsAll,           // reads each connection to its end, then closes it
        HalfClosesAtAccept, // shuts its sending side at accept, then reads all
        ClosesAtOnce,       // closes each connection at once, reading nothing
        ReadsSlowly,        // reads SlowBytes every SlowStep
    };
    static constexpr std::size_t SlowBytes = 200;
    static constexpr int SlowStepMs = 250;

    explicit JobListener(Manner manner = ReadsAll); // listens on a free port
    ~JobListener();
    JobListener(const JobListener&) = delete;
    JobListener& operator=(const JobListener&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    void GoDown();
    void ComeBack(); // throws when the port cannot be had again
    std::vector<std::string> Jobs() const;
    // Bytes of the connection being read now, for waiting on a job in progress.
    std::size_t BytesInProgress() const;
    // Connections accepted in all.
    std::size_t Connections() const;

private:
    void Listen();
    void Serve(int listenFd, int stopFd);

    Manner manner_;
    std::uint16_t port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> jobs_;
    std::size_t inProgress_ = 0;
    std::size_t connections_ = 0;
};
