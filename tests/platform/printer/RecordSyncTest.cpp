// How far a FIFO took a job is kept in the job's record, synced for good
// about once a second while a stream flows. When the FIFO takes each batch
// at once on the port's own thread, that thread never makes the sync: it
// waits for the disk, and the port would go unread meanwhile (and the window,
// which waits for the port's thread when it closes the port, would wait
// too). Every fsync of this test program is noted with the thread that made
// it and the file it synced (the sync itself done as ever).
#include "util/ChannelFixture.h"
#include "util/ReadFd.h"
#include "util/TestBytes.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SyncMade {
    pid_t thread;
    std::string file;
};

std::mutex syncsMutex;
std::vector<SyncMade> syncs;

std::string FileOf(int fd)
{
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// The syncs of job records (`<job>.state`, written as `<job>.state.new`).
std::vector<SyncMade> RecordSyncs()
{
    std::lock_guard lock(syncsMutex);
    std::vector<SyncMade> found;
    for (const SyncMade& sync : syncs)
        if (sync.file.find(".state") != std::string::npos)
            found.push_back(sync);
    return found;
}

} // namespace

// Stands in for the C library's for the whole test program: the job record
// code calls it as ::fsync.
extern "C" int fsync(int fd)
{
    SyncMade sync{static_cast<pid_t>(::syscall(SYS_gettid)), FileOf(fd)};
    {
        std::lock_guard lock(syncsMutex);
        syncs.push_back(std::move(sync));
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using namespace std::chrono_literals;

// A stream of 2.5 s, handed over from one thread as the port watcher hands
// it: the FIFO takes each batch at once, and the record's syncs (due once
// a second) are made all the same, by another thread.
TEST_F(ChannelFixture, TheRecordOfBytesTakenAtOnceIsSyncedOffThePortsThread)
{
    {
        std::lock_guard lock(syncsMutex);
        syncs.clear(); // a repeated run counts afresh
    }
    UseFolder(dir / "jobs");
    const int reader = MakeFifoReader("printer");
    Open(PathOf("printer"));
    const PrinterOutput::Relay relay = OnUi([&] { return channel.RelayFromPort(); });
    ASSERT_TRUE(relay);

    const std::string stream = RandomBytes(1024 * 1024, 5);
    pid_t portThread = 0;
    std::string sent, printed;
    std::thread port([&] {
        portThread = static_cast<pid_t>(::syscall(SYS_gettid));
        const auto end = std::chrono::steady_clock::now() + 2500ms;
        for (std::size_t at = 0; std::chrono::steady_clock::now() < end && at < stream.size(); at += 256) {
            const std::string batch = stream.substr(at, 256);
            if (!relay(batch))
                break;
            sent += batch;
            printed += ReadAvailable(reader);
            std::this_thread::sleep_for(5ms);
        }
    });
    port.join();
    printed += ReadUpTo(reader, sent.size() - printed.size(), 5s);
    EXPECT_TRUE(printed == sent) << printed.size() << " of " << sent.size() << " bytes, or not in order";

    // Once as the stream starts, then once a second.
    ASSERT_TRUE(WaitUntil([] { return RecordSyncs().size() >= 2; }, 5s))
        << "the job's record was synced " << RecordSyncs().size() << " times";
    for (const SyncMade& sync : RecordSyncs())
        EXPECT_NE(sync.thread, portThread) << "the port's thread synced " << sync.file;
    ::close(reader);
}

} // namespace
