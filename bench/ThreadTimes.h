#pragma once
// Where the program's CPU goes, thread by thread: run time from
// /proc/self/task/*/schedstat and sleeps from their voluntary context
// switches. The benchmark's own threads ("measurer", "feeder") are left out;
// the main thread is the window's.
#include <map>
#include <string>
#include <vector>

struct ThreadCpu {
    std::string name; // as the thread named itself (top -H shows it)
    double percent = 0;       // of one core
    double wakeUpsPerUnit = 0; // times it went to sleep and was woken, per unit of work
};

struct ThreadTimes {
    std::string name;
    double nanoseconds = 0; // run time
    double sleeps = 0;      // voluntary context switches
};

using ThreadSnapshot = std::map<std::string, ThreadTimes>; // by thread id

ThreadSnapshot SnapshotThreads();

// The program's threads between two snapshots `seconds` apart in which
// `units` of work were done, busiest first; threads of one name are added up.
std::vector<ThreadCpu> ProgramThreadsBetween(const ThreadSnapshot& before, const ThreadSnapshot& after,
                                             double seconds, double units);

// Names this thread as one of the benchmark's own.
void NameBenchmarkThread(const char* name);
