/*
 * Finds the session that holds a terminal by walking /proc until a process's stat names the
 * terminal's device number. The first match settles it, since a terminal controls at most one
 * session. Processes that end during the walk or whose stat cannot be parsed are passed over, and
 * a /proc that cannot be opened gives none, the same answer as a terminal without an owner.
 */
#include "rtl/TerminalOwners.h"

#include "rtl/UniqueFd.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct ProcessTerminal {
    pid_t session;
    unsigned terminal; // tty_nr: the controlling terminal's device number, 0 for none
};

// Fields 6 and 7 of /proc/<pid>/stat, read after the command name, which may
// hold blanks and parentheses of its own.
std::optional<ProcessTerminal> TerminalOfProcess(int proc, const char* pid)
{
    const std::string path = std::string(pid) + "/stat";
    const UniqueFd fd(::openat(proc, path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt; // gone meanwhile
    char text[1024];
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    if (n <= 0)
        return std::nullopt;
    text[n] = '\0';
    // The last ')' ends the name even when the name holds one itself: "7 (a) b) S 1 7 7 1025" is
    // parsed from " S", giving session 7 and terminal 1025.
    const char* afterName = std::strrchr(text, ')');
    ProcessTerminal found{};
    char state;
    int parent, group;
    if (!afterName || std::sscanf(afterName + 1, " %c %d %d %d %u", &state, &parent, &group, &found.session,
                                  &found.terminal) != 5)
        return std::nullopt;
    return found;
}

bool IsProcessId(const char* name)
{
    // Without this an empty name would pass the loop below.
    if (*name == '\0')
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

} // namespace

std::optional<pid_t> SessionOfTerminal(dev_t rdev)
{
    // Device 5:0 is /dev/tty, an alias that stands for a different terminal in each session, so
    // the caller's own session answers.
    if (rdev == makedev(5, 0))
        return ::getsid(0);
    struct CloseDir {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    const std::unique_ptr<DIR, CloseDir> proc(::opendir("/proc"));
    if (!proc)
        return std::nullopt;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!IsProcessId(entry->d_name))
            continue;
        const auto process = TerminalOfProcess(::dirfd(proc.get()), entry->d_name);
        // tty_nr has the kernel's encoding, which major() and minor() read.
        if (process && process->terminal != 0 && major(process->terminal) == major(rdev)
            && minor(process->terminal) == minor(rdev))
            return process->session;
    }
    return std::nullopt;
}
