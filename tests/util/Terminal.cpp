/*
 * Takes over a chosen pseudo-terminal number, gives the terminal a login's settings, and inspects
 * it for changed settings, exclusive use, locks and unread input. StrangerTakes chains the first
 * steps: the pair, its settings, a snapshot of them, then the typing. LookAt and PendingInput open
 * the slave afresh on each call and close it on return. SessionOnTerminal forks a child that keeps
 * the slave as its controlling terminal until the object goes.
 */
#include "util/Terminal.h"

#include "rtl/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int PtyNumber(const std::string& slavePath)
{
    // Takes the digits at the end: in "/dev/pts/12" the last non-digit is at index 8, so the
    // number starts at 9 and gives 12.
    return std::stoi(slavePath.substr(slavePath.find_last_not_of("0123456789") + 1));
}

} // namespace

std::unique_ptr<PtyPair> PtyPairNumbered(const std::string& slavePath, std::chrono::milliseconds limit)
{
    // The system hands out the lowest free number: holding the lower ones
    // made meanwhile lets the wanted one come round.
    const int wanted = PtyNumber(slavePath);
    std::vector<std::unique_ptr<PtyPair>> lower;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && lower.size() < 256) {
        auto pair = std::make_unique<PtyPair>();
        if (pair->slavePath() == slavePath)
            return pair;
        // With 7 wanted, a pair numbered 5 is kept so that the next request moves on to 6; a pair
        // numbered 8 means 7 is still in use, so it is closed and the loop tries again after a
        // pause.
        if (PtyNumber(pair->slavePath()) < wanted)
            lower.push_back(std::move(pair));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // still held, or taken
    }
    return nullptr;
}

std::unique_ptr<PtyPair> StrangerTakes(const std::string& slavePath, const std::string& typed, termios& itsSettings)
{
    auto stranger = PtyPairNumbered(slavePath, std::chrono::seconds(3));
    if (!stranger)
        return nullptr;
    // The settings come before the typing, because the terminal treats input by the mode in force
    // when it arrives; the snapshot is taken from the finished settings.
    MakeCooked(*stranger);
    ::tcgetattr(stranger->masterFd(), &itsSettings);
    stranger->send(typed);
    return stranger;
}

void MakeCooked(const PtyPair& terminal)
{
    termios settings{};
    if (::tcgetattr(terminal.masterFd(), &settings) != 0)
        throw std::runtime_error("tcgetattr on the pty master failed");
    settings.c_iflag |= ICRNL | IXON | BRKINT;
    settings.c_oflag |= OPOST | ONLCR;
    settings.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    // CSIZE is a field of several bits, so it is cleared before CS8 is put in.
    settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS8 | CREAD;
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    if (::tcsetattr(terminal.masterFd(), TCSANOW, &settings) != 0)
        throw std::runtime_error("tcsetattr on the pty master failed");
}

TerminalLook LookAt(const PtyPair& terminal)
{
    TerminalLook look;
    ::tcgetattr(terminal.masterFd(), &look.settings);
    const UniqueFd slave(::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave.valid()) {
        look.exclusive = errno == EBUSY; // only root passes TIOCEXCL
        return look;
    }
    int exclusive = 0;
    look.exclusive = ::ioctl(slave.get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    // An flock belongs to one opening of the file, so this fresh one is refused while another
    // holds the lock.
    look.locked = ::flock(slave.get(), LOCK_EX | LOCK_NB) != 0;
    return look; // the close lets go of the lock just taken
}

bool SameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// Reading takes the bytes out of the queue, so a second call does not see them again. In
// line-editing mode FIONREAD counts finished lines only.
std::string PendingInput(const PtyPair& terminal)
{
    const UniqueFd slave(::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave.valid())
        return "(the slave could not be opened)";
    int waiting = 0;
    if (::ioctl(slave.get(), FIONREAD, &waiting) != 0 || waiting <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(waiting), '\0');
    const ssize_t n = ::read(slave.get(), bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

SessionOnTerminal::SessionOnTerminal(const PtyPair& terminal)
{
    // The pipe carries one byte once the child has the terminal. If the child exits early, its
    // write end closes and the read returns 0, which is why the parent closes its own write end
    // before reading.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const std::string slavePath = terminal.slavePath();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        // Nothing of the parent's stays open here (other lines' masters above
        // all), but the pipe to tell it that the terminal is taken.
        if (::dup2(ready[1], 3) != 3 || ::close_range(4, ~0U, 0) != 0)
            ::_exit(3);
        // Only a session leader without a controlling terminal can take one, so setsid comes
        // before TIOCSCTTY.
        if (::setsid() < 0)
            ::_exit(1);
        const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0)
            ::_exit(2);
        (void)!::write(3, "y", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const ssize_t n = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    if (n != 1) {
        ::waitpid(pid_, nullptr, 0);
        // The destructor does not run when a constructor throws, so the child has been reaped
        // here.
        pid_ = -1;
        throw std::runtime_error("the child could not make the pty its controlling terminal");
    }
}

SessionOnTerminal::~SessionOnTerminal()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}
