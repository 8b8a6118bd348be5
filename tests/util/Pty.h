#pragma once
#include <string>
#include <string_view>

// A pseudo-terminal pair standing in for a serial line: the program opens the
// slave side as its port, the test plays the remote machine on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }
    // Sends all of `bytes` as the remote machine.
    void send(std::string_view bytes) const;
    // Hangs up the line, as an unplugged adapter would.
    void closeMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};
