// CPU time the printer channel costs while a printer stays open but takes no
// data: 1 MiB held and retried every 100 ms, as the window's drain timer does,
// for 5 s. The printer is a FIFO whose reader never reads.
#include "rtl/Exceptions.h"
#include "rtl/PrinterOutput.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main()
{
    const std::string fifo = "/tmp/stalled-printer-" + std::to_string(::getpid()) + ".fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        return 2;
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // open, but never read
    PrinterOutput printer;
    printer.Open(fifo);
    printer.Write(std::string(1 << 20, 'x'));

    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int retries = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        try {
            printer.Flush();
        } catch (const EInOutError&) {
            // "Printer not responding" only comes after 30 s without progress.
        }
        ++retries;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("held %zu bytes, %d retries in 5 s, %.3f s CPU\n", printer.Unwritten(), retries,
                CpuSeconds() - cpuBefore);
    printer.Abandon();
    ::close(reader);
    ::unlink(fifo.c_str());
    return 0;
}
