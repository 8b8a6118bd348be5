/*
 * Sets up the two relays under test, each with its own folder, pty and FIFO, so that the same
 * measurements can run on either. The program's relay is driven through its real window, by a
 * configuration file and a button click; socat runs as a child process. Both constructors depend
 * on members being built in the order they are declared.
 */
#include "Relays.h"

#include "Measures.h"

#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr int PortNumber = 2;

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Writes into the line must give way when a relay has stalled.
void MakeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

PrinterFifo::PrinterFifo(const std::filesystem::path& path) : path_(path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw SystemError("mkfifo " + path.string());
    // Without O_NONBLOCK this open would wait for a writer, which does not exist yet.
    readEnd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!readEnd_.valid())
        throw SystemError("open " + path.string());
}

ProgramRelay::ProgramRelay() : printer_(dir_ / "printer.fifo")
{
    MakeNonBlocking(line_.masterFd());
    dir_.writeFile("QUARVEN_PRINT.Ini", "[QUARVEN]\nCOMPORTNO=" + std::to_string(PortNumber)
                                            + "\nBAUD=115200\nPRINTDEVICE=" + printer_.path().string() + "\n");
    // The link's number must match COMPORTNO in the file above; both come from PortNumber.
    std::filesystem::create_symlink(line_.slavePath(), dir_ / ("COM" + std::to_string(PortNumber)));
    form_ = std::make_unique<TForm1>((dir_ / "QUARVEN_PRINT.EXE").string());
    form_->show();
    form_->Button1->click();
    CheckNoBoxes();
    if (!form_->Cm1.Active() || !PrinterChannel.IsOpen())
        throw std::runtime_error("the program did not reach print mode");
}

// Members go in reverse order: the window first, while the presenter, FIFO, pty and folder it uses
// still exist.
ProgramRelay::~ProgramRelay() = default;

void ProgramRelay::CheckNoBoxes() const
{
    if (!presenter_.boxes.empty())
        throw std::runtime_error("the program showed the box '" + presenter_.boxes.front().text + "'");
}

SocatRelay::SocatRelay()
    : printer_(dir_ / "printer.fifo"),
      socat_({"socat", "-u", "OPEN:" + line_.slavePath() + ",rawer", "GOPEN:" + printer_.path().string()},
             EnvironmentWith({}))
{
    MakeNonBlocking(line_.masterFd());
}

void WarmUp(int input, int output)
{
    LatencySample({input, output}, 0);
}
