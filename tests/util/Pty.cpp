/*
 * Opens a pseudo-terminal and keeps only its master end and the slave's path, for the program
 * under test to open by name.
 */
#include "util/Pty.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    // Raw mode stops the terminal layer from echoing or translating bytes.
    termios raw{};
    cfmakeraw(&raw);
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = name;
    ::close(slave);
    // Programs the tests start must not hold the line open behind their back.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair()
{
    closeMaster();
}

void PtyPair::send(std::string_view bytes) const
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("write to pty master failed");
        // A write may take only part; the loop sends the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void PtyPair::closeMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // Marks it closed, so the destructor does not close it twice.
    master_ = -1;
}
