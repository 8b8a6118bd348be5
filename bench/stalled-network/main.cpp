// Peak memory of the program while a network printer takes nothing: the
// window and serial component in this process print to a socket:// printer
// whose port takes connections but reads nothing, while the remote machine
// sends 256 MiB (or the MiB given as the argument) as fast as the line
// takes it. Once every byte is in the job folder the printer starts reading;
// every byte must then arrive, in order. Prints the figure as the relay
// benchmark does.
#include "../Report.h"
#include "Unit1.h"
#include "rtl/ProcessSignals.h"
#include "util/Pty.h"
#include "util/TempDir.h"
#include "util/qt/RecordingPresenter.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

char StreamByte(std::uint64_t at)
{
    return static_cast<char>((at * 2654435761u) >> 13);
}

long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmHWM:" && status >> value)
            return value;
    return 0;
}

std::uint64_t JobBytesIn(const fs::path& folder)
{
    std::uint64_t bytes = 0;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing))
        if (entry.path().extension() == ".job")
            bytes += entry.file_size();
    return bytes;
}

// A printer's raw port that completes connections (the kernel does) but reads nothing until asked.
int ListenOnLoopback(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return fd;
}

// Writes the stream into the line, waiting whenever the line is full.
void Feed(int master, std::uint64_t total)
{
    std::string chunk(64 * 1024, '\0');
    for (std::uint64_t at = 0; at < total;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - at));
        for (std::size_t i = 0; i < size; ++i)
            chunk[i] = StreamByte(at + i);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = ::write(master, chunk.data() + done, size - done);
            if (count > 0) {
                done += static_cast<std::size_t>(count);
                continue;
            }
            pollfd entry{master, POLLOUT, 0};
            ::poll(&entry, 1, 100);
        }
        at += size;
    }
}

// Reads the first connection to its end; returns how many bytes came in order.
std::uint64_t ReadInOrder(int listener)
{
    const int connection = ::accept(listener, nullptr, nullptr);
    std::uint64_t inOrder = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i, ++inOrder)
            if (buffer[i] != StreamByte(inOrder)) {
                ::close(connection);
                return inOrder;
            }
    }
    ::close(connection);
    return inOrder;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const std::uint64_t total = mib << 20;
    SetUpProcessSignals();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetApplicationTitle("VELLORAN");

    TempDir dir;
    PtyPair line;
    std::uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    dir.writeFile("QUARVEN_PRINT.Ini", "[QUARVEN]\nCOMPORTNO=2\nBAUD=115200\nPRINTDEVICE=socket://127.0.0.1:"
                                           + std::to_string(port) + "\n");
    fs::create_symlink(line.slavePath(), dir / "COM2");
    RecordingPresenter presenter;
    TForm1 form((dir / "QUARVEN_PRINT.EXE").string());
    form.show();
    form.Button1->click();

    long peakKiB = 0;
    std::uint64_t arrived = 0;
    std::thread measurer([&] {
        std::this_thread::sleep_for(1s); // START PRINT's connection is made
        Feed(line.masterFd(), total);
        while (JobBytesIn(dir / "jobs/COM2") < total)
            std::this_thread::sleep_for(10ms);
        peakKiB = PeakResidentKiB();
        arrived = ReadInOrder(listener); // the job ends at "Print Complete"
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    measurer.join();
    ::close(listener);

    const bool whole = arrived == total && presenter.boxes.empty();
    const std::string name = "peak RSS, " + std::to_string(mib) + " MiB to a stalled socket:// printer";
    PrintReport({{name, "MB", peakKiB / 1024.0, std::nullopt, "< 60", whole && peakKiB < 60 * 1024},
                 {"bytes arrived in order", "MiB", static_cast<double>(arrived) / (1 << 20), std::nullopt,
                  "all " + std::to_string(mib), whole}});
    return whole ? 0 : 1;
}
