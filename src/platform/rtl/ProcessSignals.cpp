#include "rtl/ProcessSignals.h"

#include <csignal>

namespace {

void Interrupted(int) {}

} // namespace

int WriteInterruptSignal()
{
    return SIGRTMIN + 2;
}

void SetUpProcessSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: an interrupted write returns
    ::sigaction(WriteInterruptSignal(), &action, nullptr);
}

bool ProcessSignalsSetUp()
{
    struct sigaction current {};
    return ::sigaction(WriteInterruptSignal(), nullptr, &current) == 0 && current.sa_handler == Interrupted
        && (current.sa_flags & SA_RESTART) == 0;
}
