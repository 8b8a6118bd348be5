#pragma once
// What the kernel shows of this process's own threads, so a test can tell a
// thread that is parked from one that still runs, without timing anything.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The ids of this process's threads that carry `name` (pthread_setname_np).
std::vector<pid_t> ThreadsNamed(const std::string& name);

// Whether thread `tid` sleeps in poll() or ppoll() with no time-out: only an
// event on one of its descriptors can wake it.
bool SleepsInPollWithoutTimeout(pid_t tid);

// Whether thread `tid` sleeps in poll() or ppoll() with no time-out or one of
// at least `atLeast`: it costs no CPU for that long unless woken.
bool SleepsInPollForAtLeast(pid_t tid, std::chrono::milliseconds atLeast);

// How long thread `tid` has run on a CPU in all (schedstat).
std::chrono::nanoseconds RunTimeOf(pid_t tid);
