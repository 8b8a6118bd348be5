/*
 * Turns SIGINT, SIGTERM and SIGHUP into a flag that waiting loops can check, so they end in an
 * orderly way. CatchStopSignals must run first, and once set the flag stays set.
 */
#include "StopSignal.h"

#include <csignal>
#include <initializer_list>

namespace {

// A signal handler may write an object of this type, and volatile makes each check read it afresh.
volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int)
{
    stopRequested = 1;
}

} // namespace

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: waits return with EINTR
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool StopRequested()
{
    return stopRequested != 0;
}
