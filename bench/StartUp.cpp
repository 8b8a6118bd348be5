/*
 * Times one start of the program in a fresh folder and reads its peak memory. The pty tells when
 * the program is ready: its hang-up state clears once the program opens the slave end. The process
 * must still be running when the memory is read, so it is stopped last.
 */
#include "StartUp.h"

#include "util/Process.h"
#include "util/Pty.h"
#include "util/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A pty master reports a hang-up for as long as nobody has its slave open.
bool SlaveOpen(int master)
{
    pollfd entry{master, POLLIN, 0};
    // A result of 0 means nothing to report, hence no hang-up, so it counts as open too.
    return ::poll(&entry, 1, 0) >= 0 && !(entry.revents & POLLHUP);
}

long PeakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    // Takes the first word of each line as the key and skips the rest.
    for (long value = 0; status >> key; status.ignore(256, '\n'))
        if (key == "VmHWM:" && status >> value)
            return value;
    throw std::runtime_error("no VmHWM for the program's process");
}

} // namespace

StartUp MeasureStartUp(const std::string& exe)
{
    TempDir dir;
    PtyPair line;
    const auto installed = dir / "QUARVEN_PRINT.EXE";
    std::filesystem::copy_file(exe, installed);
    dir.writeFile("QUARVEN_PRINT.Ini",
                  "[QUARVEN]\nCOMPORTNO=1\nBAUD=9600\nPRINTDEVICE=" + (dir / "printer.out").string() + "\n");
    std::filesystem::create_symlink(line.slavePath(), dir / "COM1");

    // Taken before the process is created, so that creating it counts towards the start-up time.
    const auto start = Clock::now();
    Process program({installed.string()}, EnvironmentWith({"QT_QPA_PLATFORM=offscreen"}));
    while (!SlaveOpen(line.masterFd())) {
        if (Clock::now() - start > std::chrono::seconds(10))
            throw std::runtime_error("the program did not open its port within 10 s");
        // The pause between looks limits how finely the start-up is timed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    StartUp result;
    result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Let it finish showing the window and settle in its message loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    result.peakKiB = PeakResidentKiB(program.Pid());
    program.Stop(std::chrono::seconds(2));
    return result;
}
