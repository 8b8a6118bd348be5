#pragma once
// A printer's raw port (AppSocket) played by a thread: it listens on
// 127.0.0.1 and records each connection, read to its end, as one job. It can
// go down (closing a connection in progress without recording it, as a
// printer that lost it) and come back on the same port.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JobListener {
public:
    JobListener(); // listens on a free port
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

private:
    void Listen();
    void Serve(int listenFd, int stopFd);

    std::uint16_t port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> jobs_;
    std::size_t inProgress_ = 0;
};
