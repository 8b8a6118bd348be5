#include "vcl/TerminationSignals.h"

#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Decided once, at the first call (before any thread is made): by then only
// the program's starter can have set SIGHUP's disposition.
sigset_t TerminationSignals()
{
    static const sigset_t watched = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        struct sigaction hangUp {};
        if (::sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN)
            sigaddset(&set, SIGHUP);
        return set;
    }();
    return watched;
}

} // namespace

void BlockTerminationSignals()
{
    const sigset_t watched = TerminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

void CloseOnTerminationSignals(QWidget& window)
{
    const sigset_t watched = TerminationSignals();
    // Lives as long as the process: the notifier is the window's child.
    const int fd = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        WriteDiagnostic(TerminationSignalsUnwatchedMessage(), errno);
        ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr); // their default action, then
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [fd, &window] {
        signalfd_siginfo info{};
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            WriteDiagnostic(TerminationSignalMessage(sigabbrev_np(static_cast<int>(info.ssi_signo))));
            // A second signal while the window closes changes nothing: Qt
            // does not close a window twice.
            window.close();
        }
    });
}
