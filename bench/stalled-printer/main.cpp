// CPU time the printer channel costs while a printer stays open but takes no
// data: 1 MiB handed over to a FIFO whose reader never reads, for 5 s. The
// writer thread then sits in a blocking write that its watch timer interrupts
// ten times a second.
#include "printer/channel/PrinterOutput.h"
#include "rtl/ProcessSignals.h"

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

// Reports are not looked at here.
class DroppingDispatcher : public UiDispatcher {
public:
    void Post(std::function<void()>) override {}
};

} // namespace

int main()
{
    SetUpProcessSignals();
    const std::string fifo = "/tmp/stalled-printer-" + std::to_string(::getpid()) + ".fifo";
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        return 2;
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // open, but never read
    DroppingDispatcher dispatcher;
    PrinterOutput printer;
    printer.SetReports(dispatcher, {});
    printer.Open(fifo);
    printer.Write(std::string(1 << 20, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the FIFO fills

    const double cpuBefore = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::printf("held %zu bytes for 5 s, %.3f s CPU\n", printer.Unwritten(), CpuSeconds() - cpuBefore);
    printer.Abandon();
    ::close(reader);
    ::unlink(fifo.c_str());
    return 0;
}
