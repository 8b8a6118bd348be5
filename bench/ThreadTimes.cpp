/*
 * Breaks this process's CPU use down by thread. SnapshotThreads reads the running totals from
 * /proc, and ProgramThreadsBetween subtracts two snapshots, leaves out the benchmark's threads and
 * merges those sharing a name. A thread that has ended by the second snapshot does not appear in
 * the result.
 */
#include "ThreadTimes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <unistd.h>

namespace {

bool IsBenchmarkThread(const std::string& name)
{
    // These must match the names given to NameBenchmarkThread, or the benchmark's own work is
    // counted as the program's.
    return name == "measurer" || name == "feeder";
}

} // namespace

ThreadSnapshot SnapshotThreads()
{
    ThreadSnapshot times;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm"), schedstat(task.path() / "schedstat"), status(task.path() / "status");
        ThreadTimes thread;
        if (!std::getline(comm, thread.name) || !(schedstat >> thread.nanoseconds))
            continue;
        // The prefix match passes over the "nonvoluntary" line. If the line is not found, sleeps
        // stays 0.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                thread.sleeps = std::stod(line.substr(line.find(':') + 1));
        times[task.path().filename().string()] = thread;
    }
    return times;
}

std::vector<ThreadCpu> ProgramThreadsBetween(const ThreadSnapshot& before, const ThreadSnapshot& after,
                                             double seconds, double units)
{
    // On Linux the main thread's id equals the process id.
    const std::string mainThread = std::to_string(::getpid());
    std::map<std::string, ThreadCpu> byName;
    for (const auto& [tid, now] : after) {
        if (IsBenchmarkThread(now.name))
            continue;
        const auto earlier = before.find(tid);
        const ThreadTimes start = earlier == before.end() ? ThreadTimes{} : earlier->second;
        const std::string name = tid == mainThread ? "window's thread" : now.name;
        ThreadCpu& share = byName[name];
        share.name = name;
        // 50,000,000 ns within 2 seconds is 2.5 %.
        share.percent += (now.nanoseconds - start.nanoseconds) / 1e9 / seconds * 100;
        share.wakeUpsPerUnit += (now.sleeps - start.sleeps) / units;
    }
    std::vector<ThreadCpu> shares;
    for (const auto& [name, share] : byName)
        if (share.percent >= 0.01)
            shares.push_back(share);
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.percent > b.percent; });
    return shares;
}

void NameBenchmarkThread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), name);
}
