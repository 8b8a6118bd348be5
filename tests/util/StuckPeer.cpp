/*
 * Plays a troublesome server on a loopback port, its kind chosen at construction. The constructor
 * sets up the listening socket and, except for NeverAccepts, starts one thread running Serve, a
 * poll loop over the stop pipe, the listener and the connections. Depending on the kind, bytes
 * that arrive are left unread, dropped, answered once or relayed with a delay towards the client.
 * Connections are closed only when the loop ends, which the destructor brings about through the
 * stop pipe.
 */
#include "util/StuckPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <set>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The result of connect is not looked at. A non-blocking one returns while the connection is still
// being made, which the fillers need, since the full queue may leave them without an answer.
int ConnectTo(std::uint16_t port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    const sockaddr_in address = Loopback(port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

// A relayed answer, held back until `due`.
struct Held {
    Clock::time_point due;
    // Empty stands for the end of the server's stream, queued like data so that it stays behind
    // the bytes before it.
    std::string bytes;
};

} // namespace

StuckPeer::StuckPeer(Kind kind, std::uint16_t port, std::uint16_t relayPort, std::chrono::milliseconds delay)
    : kind_(kind), relayPort_(relayPort), delay_(delay)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Set on the listener before listen, because accepted sockets take their buffer size from it.
    if (kind == NeverReads) {
        // A small receive buffer, so that the sender's side fills soon.
        const int size = 4096;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address = Loopback(port);
    socklen_t size = sizeof address;
    // Port 0 lets bind choose, and getsockname replaces it with the real one. On Linux a backlog
    // of 0 still lets one connection queue, so the two fillers below are more than it holds.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0
        || ::listen(listenFd_, kind == NeverAccepts ? 0 : 8) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0
        || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("the stuck peer cannot listen");
    port_ = ntohs(address.sin_port);
    if (kind == NeverAccepts) {
        // A full accept queue: the kernel drops further connection requests
        // unanswered, so a connect waits as for a host that is not there.
        for (int i = 0; i < 2; ++i)
            fillers_.push_back(ConnectTo(port_, false));
        // Nothing is to be accepted, so no thread runs, and the destructor finds none to join.
        return;
    }
    // Started last, when the descriptors and settings that Serve reads are in place.
    thread_ = std::thread([this] { Serve(); });
}

StuckPeer::~StuckPeer()
{
    // The byte wakes the poll in Serve even when it waits without a limit. The join must come
    // before the closes below, since the thread uses those descriptors until it ends.
    if (thread_.joinable()) {
        [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], "x", 1);
        thread_.join();
    }
    for (int fd : fillers_)
        ::close(fd);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listenFd_);
}

void StuckPeer::Serve()
{
    // A client maps to its server's descriptor, a server to -client - 1. Client 7 is stored as -8,
    // and -(-8) - 1 gives 7 again; the extra 1 keeps even descriptor 0 negative, so the sign alone
    // tells the sides apart.
    std::map<int, int> peerOf;            // client <-> relayed server, both ways
    std::map<int, std::deque<Held>> held; // answers waiting to go to a client
    std::vector<int> open;   // watched
    std::vector<int> parked; // ended on the other side, kept open
    std::set<int> answered;  // connections a web page went to
    for (;;) {
        // Entries 0 and 1 are fixed, and connections follow from 2. For NeverReads none are added,
        // so their data stays in the kernel and the sender's side fills up.
        std::vector<pollfd> entries{{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (kind_ != NeverReads)
            for (int fd : open)
                entries.push_back({fd, POLLIN, 0});
        // -1 waits without a limit, right while no answer is held.
        int timeout = -1;
        for (const auto& [client, queue] : held)
            if (!queue.empty()) {
                // Only the front counts: the delay is the same for each answer, so a queue is in
                // order of its due times. Rounding up avoids waking just too early; answers due in
                // 12.3 ms and 40 ms give a timeout of 13, and an overdue one gives 0.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now());
                timeout = std::max(0, timeout < 0 ? static_cast<int>(left.count())
                                                  : std::min(timeout, static_cast<int>(left.count())));
            }
        ::poll(entries.data(), entries.size(), timeout);
        if (entries[0].revents != 0)
            break;
        for (auto& [client, queue] : held)
            while (!queue.empty() && queue.front().due <= Clock::now()) {
                // Half-closes only, so the client sees the end of the answer but can still send.
                if (queue.front().bytes.empty())
                    ::shutdown(client, SHUT_WR);
                else
                    [[maybe_unused]] const ssize_t sent
                        = ::send(client, queue.front().bytes.data(), queue.front().bytes.size(), MSG_NOSIGNAL);
                queue.pop_front();
            }
        if (entries[1].revents != 0) {
            // The new connection is not among this round's entries; its data is looked at in the
            // next round.
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                open.push_back(client);
                if (kind_ == SlowRelay) {
                    const int server = ConnectTo(relayPort_, true);
                    peerOf[client] = server;
                    peerOf[server] = -client - 1; // marks the server side
                    open.push_back(server);
                }
            }
        }
        std::vector<int> ended;
        for (std::size_t i = 2; i < entries.size(); ++i) {
            if (entries[i].revents == 0)
                continue;
            const int fd = entries[i].fd;
            char buffer[65536];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) {
                ended.push_back(fd);
                continue;
            }
            // insert reports true only the first time, so a request arriving in several reads gets
            // one page. The length of 27 is 6 + 13 + 7 characters for the tag, the text and the
            // closing tag, plus the newline.
            if (kind_ == AnswersWebPage && answered.insert(fd).second) {
                static constexpr std::string_view page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                                         "Content-Length: 27\r\nConnection: close\r\n\r\n"
                                                         "<html>Not a printer</html>\n";
                [[maybe_unused]] const ssize_t sent = ::send(fd, page.data(), page.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
            }
            if (kind_ == AnswersHalf && answered.insert(fd).second) {
                // An IPP answer that promises 100 bytes and stops after 8.
                static constexpr std::string_view half = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                                                         "Content-Length: 100\r\n\r\n"
                                                         "\x02\x00\x00\x00\x00\x00\x00\x01";
                [[maybe_unused]] const ssize_t sent = ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
            }
            if (kind_ != SlowRelay)
                continue; // read and dropped
            // Both directions were entered when the client was accepted, so the lookup finds an
            // entry for either side.
            const int peer = peerOf[fd];
            if (peer >= 0) // from the client: on to the server at once
                [[maybe_unused]] const ssize_t sent = ::send(peer, buffer, count, MSG_NOSIGNAL);
            else // from the server: back to the client, late
                held[-peer - 1].push_back({Clock::now() + delay_, std::string(buffer, count)});
        }
        // An ended side is watched no more but kept open: a NeverCloses peer
        // never closes. A relay passes the end on (late, towards the client).
        for (int fd : ended) {
            // An ended connection stays readable, so polling it further would make the loop spin.
            // Parking it also keeps its number from being reused, which would make peerOf and
            // answered point at the wrong connection.
            std::erase(open, fd);
            parked.push_back(fd);
            if (kind_ != SlowRelay)
                continue;
            // The client's end goes on at once, like its data; the server's end waits its turn
            // behind the held answers.
            const int peer = peerOf[fd];
            if (peer >= 0)
                ::shutdown(peer, SHUT_WR);
            else
                held[-peer - 1].push_back({Clock::now() + delay_, std::string()});
        }
    }
    // A descriptor is in either parked or open, never in both, so each is closed once.
    for (int fd : parked)
        ::close(fd);
    for (int fd : open)
        ::close(fd);
}
