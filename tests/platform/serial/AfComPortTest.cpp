#include "serial/AfComPort.h"

#include "rtl/Exceptions.h"
#include "rtl/UniqueFd.h"
#include "serial/PortDevice.h"
#include "util/ChildProcess.h"
#include "util/Links.h"
#include "util/Pty.h"
#include "util/StderrCapture.h"
#include "util/TempDir.h"
#include "util/Terminal.h"
#include "util/TestBytes.h"
#include "util/ThreadProbe.h"
#include "util/ThreadUi.h"
#include "util/WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records every DTR and RTS change, with how many bytes waited at that moment.
class RecordingModemLines : public ModemLines {
public:
    struct Change {
        char line;
        bool raised;
        bool operator==(const Change&) const = default;
    };
    bool SetDtr(int, bool raised) override { return Record({'D', raised}); }
    bool SetRts(int, bool raised) override { return Record({'R', raised}); }
    std::atomic<bool> deviceHasLines{true}; // answers as a pseudo-terminal would when false
    std::atomic<bool> stuck{false};          // each request, once recorded, waits while set (a wedged adapter)
    std::vector<Change> Changes() const
    {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::size_t Count() const { return Changes().size(); }

private:
    bool Record(Change change)
    {
        {
            std::lock_guard lock(mutex_);
            changes_.push_back(change);
        }
        while (stuck)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return deviceHasLines;
    }
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
};

struct LineEvent {
    TAfLineState state;
    std::string reason;
    int systemError;
    bool operator==(const LineEvent&) const = default;
};

void PrintTo(const LineEvent& event, std::ostream* out)
{
    *out << "{" << event.state << ", '" << event.reason << "', " << event.systemError << "}";
}

// A port COM3 whose "COM3" entry in a temporary folder links to a pty.
class ComPortTest : public ::testing::Test {
protected:
    ComPortTest()
    {
        std::filesystem::create_symlink(line.slavePath(), link);
        port.DeviceFolder = folder.path().string() + "/";
        port.SetComNumber(3);
        port.FlowControl = fwDtrDsr;
        port.XOnLim = 1024;
        port.XOffLim = 3072;
        port.OnDataRecived = [this](TAfComPort& sender, unsigned count) { OnData(sender, count); };
        port.OnLineStateChanged = [this](TAfComPort&, TAfLineState state, const std::string& reason, int error) {
            std::lock_guard lock(mutex);
            lineEvents.push_back({state, reason, error});
        };
    }
    ~ComPortTest() override { ui.Run([this] { port.Close(); }); }

    void Open() { ui.Run([this] { port.Open(); }); }
    std::string ReadAllOnUi() { return ui.Run([this] { return port.ReadAll(); }); }
    std::string Received()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    std::vector<unsigned> Counts()
    {
        std::lock_guard lock(mutex);
        return counts;
    }
    std::vector<LineEvent> LineEvents()
    {
        std::lock_guard lock(mutex);
        return lineEvents;
    }
    // The adapter is pulled: the link leads nowhere (as udev removes the
    // by-id name, and no other device can take the old one), the line hangs up.
    void Unplug()
    {
        RepointLink(link, (folder / "unplugged").string());
        line.closeMaster();
    }
    // The watcher asleep in poll(), for the whole second between attempts to open.
    bool WatcherSleeps()
    {
        const std::vector<pid_t> watchers = ThreadsNamed(TAfComPort::WatcherThreadName);
        return watchers.size() == 1 && SleepsInPollForAtLeast(watchers[0], 500ms);
    }

    // The handler: counts notices, checks they come one at a time on the
    // user-interface thread, and reads the bytes when `readOnNotice` is set.
    void OnData(TAfComPort& sender, unsigned count)
    {
        if (!ui.IsUiThread())
            wrongThread = true;
        if (inHandler.exchange(true))
            overlapping = true;
        {
            std::lock_guard lock(mutex);
            counts.push_back(count);
        }
        if (readOnNotice) {
            const auto bytes = sender.ReadAll();
            std::lock_guard lock(mutex);
            received += bytes;
        }
        if (whileHandling)
            whileHandling(sender);
        ++notices;
        inHandler = false;
    }

    TempDir folder;
    PtyPair line;
    const std::filesystem::path link = folder / "COM3";
    ThreadUi ui;
    std::shared_ptr<RecordingModemLines> lines = std::make_shared<RecordingModemLines>();
    TAfComPort port{ui, lines};

    std::mutex mutex;
    std::string received;
    std::vector<LineEvent> lineEvents;
    std::vector<unsigned> counts; // each notice's count, in order
    std::atomic<int> notices{0};
    std::atomic<bool> inHandler{false}, overlapping{false}, wrongThread{false};
    std::atomic<bool> readOnNotice{true};
    std::function<void(TAfComPort&)> whileHandling;
};

TEST_F(ComPortTest, RelaysEveryByteValueInOrderThroughNoticesOnTheUiThread)
{
    Open();
    const std::string sent = AllByteValues(64);
    for (std::size_t at = 0; at < sent.size(); at += 1000)
        line.send(std::string_view(sent).substr(at, 1000));

    ASSERT_TRUE(WaitUntil([&] { return Received().size() >= sent.size(); }));
    EXPECT_EQ(Received(), sent);
    EXPECT_GT(notices.load(), 0);
    EXPECT_FALSE(wrongThread);
    EXPECT_FALSE(overlapping);
}

TEST_F(ComPortTest, NotifiesAgainWhileBytesWaitAndNeverWhenNothingWaits)
{
    readOnNotice = false;
    Open();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(notices.load(), 0) << "no notice before any byte arrived";

    line.send("abc");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return notices.load() >= 4; }));
    // A first notice at once, then one about every 200 ms: three repeats take at least ~600 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);

    EXPECT_EQ(ReadAllOnUi(), "abc");
    const int afterReading = notices.load();
    std::this_thread::sleep_for(600ms);
    EXPECT_LE(notices.load(), afterReading + 1) << "at most one notice already under way";
    EXPECT_EQ(port.WaitingCount(), 0u);
}

// Pieces of a steady stream, each written shortly after the one before (as a
// UART hands them over), are read and noticed in batches: far fewer notices
// than pieces, and every byte once, in order.
TEST_F(ComPortTest, ASteadyStreamOfSmallPiecesIsNoticedInBatches)
{
    Open();
    constexpr std::size_t Piece = 16;
    const std::string sent = AllByteValues(16);
    for (std::size_t at = 0; at < sent.size(); at += Piece) {
        line.send(std::string_view(sent).substr(at, Piece));
        std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(WaitUntil([&] { return Received().size() >= sent.size(); }));
    EXPECT_EQ(Received(), sent);
    const int pieces = static_cast<int>(sent.size() / Piece);
    EXPECT_LE(notices.load() * 4, pieces) << notices.load() << " notices for " << pieces << " pieces";
    EXPECT_FALSE(overlapping);
}

// A long gathering interval makes the order of events plain: the first piece
// after a quiet spell is noticed at once, the pieces close behind it wait for
// the interval's end and come in one batch, and once an interval has brought
// nothing the next piece is again noticed at once.
TEST_F(ComPortTest, TheFirstPieceAfterAQuietSpellIsNoticedAtOnceAndThoseBehindItInOneBatch)
{
    port.GatherInterval = 1s;
    Open();
    line.send("first");
    ASSERT_TRUE(WaitUntil([&] { return notices.load() == 1; }, 500ms)) << "the first piece waited for the interval";
    for (const char* piece : {"-a", "-b", "-c"}) {
        line.send(piece);
        std::this_thread::sleep_for(20ms);
    }
    // The handler counts a notice after reading its bytes: it is let finish.
    ASSERT_TRUE(WaitUntil([&] { return Received() == "first-a-b-c" && !inHandler; }, 3s));
    EXPECT_EQ(notices.load(), 2) << "the pieces behind the first were noticed one by one";

    std::this_thread::sleep_for(1500ms); // an interval that brings nothing: the stream has ended
    line.send("again");
    ASSERT_TRUE(WaitUntil([&] { return notices.load() == 3; }, 500ms)) << "the first piece of a new stream waited";
    EXPECT_EQ(Received(), "first-a-b-cagain");
    EXPECT_EQ(Counts(), (std::vector<unsigned>{5, 6, 5})) << "a count is what waited when its notice was sent";
}

// The handshake counts the bytes waiting, however they were gathered: a
// stream of small pieces that nobody reads lowers DTR once more than 1024
// wait, and reading them raises it again.
TEST_F(ComPortTest, AStreamOfSmallPiecesLeftUnreadLowersDtrPastTheMark)
{
    readOnNotice = false;
    Open();
    const auto raisedAtOpen = lines->Count();
    const std::string sent = AllByteValues(5); // 1280 bytes, past the mark of 1024
    for (std::size_t at = 0; at < sent.size(); at += 16) {
        line.send(std::string_view(sent).substr(at, 16));
        std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == sent.size(); }));
    ASSERT_TRUE(WaitUntil([&] { return lines->Count() == raisedAtOpen + 1; }));
    EXPECT_EQ(lines->Changes().back(), (RecordingModemLines::Change{'D', false}));

    EXPECT_EQ(ReadAllOnUi(), sent);
    ASSERT_TRUE(WaitUntil([&] { return lines->Count() == raisedAtOpen + 2; }));
    EXPECT_EQ(lines->Changes().back(), (RecordingModemLines::Change{'D', true}));
}

TEST_F(ComPortTest, ReadAllAndDiscardOnAClosedPortDoNothing)
{
    EXPECT_EQ(port.ReadAll(), "");
    port.DiscardReceived();
    port.Close();
    EXPECT_FALSE(port.Active());
}

// The members the header lets any thread call, called while the user-interface
// thread opens and closes the port. This test fails only under
// ThreadSanitizer (tools/test tsan, which CI runs: it reports the race) or by
// a crash (a plain build may touch a session freed under the caller); in a
// plain build a race that happens not to crash passes. The checks at the end
// only show that the observer ran and the port ended closed.
TEST_F(ComPortTest, TheAnyThreadMembersMayRunWhileThePortOpensAndCloses)
{
    std::atomic<bool> stop{false};
    std::atomic<int> looks{0};
    std::thread observer([&] {
        while (!stop) {
            (void)port.Active();
            (void)port.Connected();
            (void)port.WaitingCount();
            (void)port.ReadAll();
            port.DiscardReceived();
            ++looks;
        }
    });
    for (int round = 0; round < 50; ++round) {
        Open();
        line.send("x");
        ui.Run([this] { port.Close(); });
    }
    stop = true;
    observer.join();
    EXPECT_GT(looks.load(), 0);
    EXPECT_FALSE(port.Active());
}

TEST_F(ComPortTest, DiscardDropsWhatWaitsButNotWhatComesAfter)
{
    readOnNotice = false;
    Open();
    line.send("old bytes");
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == 9; }));
    ui.Run([this] { port.DiscardReceived(); });
    EXPECT_EQ(port.WaitingCount(), 0u);

    line.send("new");
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == 3; }));
    EXPECT_EQ(ReadAllOnUi(), "new");
}

TEST_F(ComPortTest, ADiscardCancelsTheNoticeOfTheBytesItDropped)
{
    Open();
    ui.Run([this] {
        // The notice for these bytes is queued behind us when the discard comes.
        line.send("stale");
        EXPECT_TRUE(WaitUntil([this] { return ui.PendingTasks() > 0; }));
        port.DiscardReceived();
    });
    line.send("fresh");
    ASSERT_TRUE(WaitUntil([&] { return Received() == "fresh"; }));
    ui.Run([] {}); // whatever was queued has run
    EXPECT_EQ(notices.load(), 1) << "a handler heard of discarded bytes";
}

TEST_F(ComPortTest, APortHeldByAnotherUserIsRefusedAndTakenOnceReleased)
{
    Open();
    TAfComPort other(ui);
    other.DeviceFolder = port.DeviceFolder;
    other.SetComNumber(3);
    std::atomic<int> otherReceived{0};
    other.OnDataRecived = [&](TAfComPort& sender, unsigned) { otherReceived += static_cast<int>(sender.ReadAll().size()); };
    try {
        ui.Run([&] { other.Open(); });
        FAIL() << "a port held by another user opened";
    } catch (const EComPortError& e) {
        EXPECT_STREQ(e.what(), "Can't open device COM3");
        EXPECT_THAT(e.ErrorCode, ::testing::AnyOf(EBUSY, EWOULDBLOCK)); // root passes TIOCEXCL, not the lock
        EXPECT_TRUE(e.DeviceUnavailable);
        // Root passes TIOCEXCL and meets the lock; anyone else is refused by the open.
        EXPECT_THAT(e.Detail, ::testing::AnyOf("COM3: " + link.string() + ": flock",
                                               "COM3: " + link.string() + ": open"));
    }
    EXPECT_TRUE(other.Active()) << "not waiting for the port";
    EXPECT_FALSE(other.Connected());

    ui.Run([this] { port.Close(); });
    ASSERT_TRUE(WaitUntil([&] { return other.Connected(); }, 2000ms)) << "the released port was not taken";
    line.send("mine now");
    EXPECT_TRUE(WaitUntil([&] { return otherReceived.load() == 8; }));
    ui.Run([&] { other.Close(); });
}

TEST_F(ComPortTest, APortTheUserMayNotOpenIsACantOpen)
{
    // A pseudo-terminal belongs to its creator, mode 620: a plain user (uid
    // 65534 when we run as root) is refused, as without the dialout group.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to open the port as another user";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const auto outcome = RunInChild(
        [this] {
            // Only this thread lives on in the forked child, where no thread may
            // start (the component would start its watcher to wait for the
            // port), so the child opens the device as the component does.
            try {
                OpenPortDevice(3, port.DeviceFolder, LineSettings{});
                return std::string("opened");
            } catch (const EComPortError& e) {
                return std::string(e.what()) + (e.DeviceUnavailable ? ", waited for" : "");
            }
        },
        /*dropToNobody=*/true);
    EXPECT_EQ(outcome, "Can't open device COM3, waited for");
}

TEST_F(ComPortTest, ClosingFromInsideTheHandlerStopsTheWatcher)
{
    whileHandling = [](TAfComPort& sender) { sender.Close(); };
    Open();
    line.send("x");
    ASSERT_TRUE(WaitUntil([&] { return notices.load() == 1; }));
    EXPECT_FALSE(ui.Run([this] { return port.Active(); }));

    line.send("more");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(Received(), "x");
}

TEST_F(ComPortTest, ClosingWhileTheWatcherWaitsForTheUiThreadDoesNotDeadlock)
{
    Open();
    ui.Run([this] {
        // The user-interface thread is busy: the notice for these bytes queues up
        // behind us while the watcher waits for it to be handled.
        line.send("held");
        EXPECT_TRUE(WaitUntil([this] { return ui.PendingTasks() > 0; }));
        port.Close();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(notices.load(), 0) << "a notice queued before Close must not reach the handler";
    EXPECT_FALSE(port.Active());
}

TEST_F(ComPortTest, ABusyUiThreadGetsOneNoticeWhileTheWatcherGoesOnReading)
{
    readOnNotice = false;
    Open();
    const std::string more(3072, 'b'); // past the flow-off mark of 1024 waiting bytes
    ui.Run([&] {
        line.send("a");
        EXPECT_TRUE(WaitUntil([this] { return ui.PendingTasks() == 1; }));
        line.send(more);
        // The watcher reads on while its notice waits: the bytes leave the
        // driver for the queue at once, where the DTR handshake holds the peer
        // back, long before a busy handler would let go (one showing a box may
        // take minutes). No second notice goes out meanwhile.
        EXPECT_TRUE(WaitUntil([&] { return port.WaitingCount() == 1 + more.size(); }, 1500ms));
        EXPECT_TRUE(WaitUntil([&] { return lines->Changes().back() == RecordingModemLines::Change{'D', false}; }, 1500ms));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(ui.PendingTasks(), 1u);
    });
    ASSERT_TRUE(WaitUntil([&] { return notices.load() >= 1; }));
    EXPECT_EQ(ReadAllOnUi(), "a" + more);
}

// With a relay the watcher hands every batch on itself, on its own thread,
// while the user-interface thread is busy; the notices that follow count
// those bytes, and the queue stays empty.
TEST_F(ComPortTest, ARelayTakesEveryBatchOnTheWatchersThreadWhileTheUiThreadIsBusy)
{
    readOnNotice = false;
    std::string relayed;
    std::atomic<bool> relayedOnUi{false};
    port.SetRelay([&](std::string_view bytes) {
        relayedOnUi = relayedOnUi || ui.IsUiThread();
        std::lock_guard lock(mutex);
        relayed += bytes;
        return true;
    });
    Open();
    const std::string sent = AllByteValues(16);
    ui.Run([&] {
        for (std::size_t at = 0; at < sent.size(); at += 512)
            line.send(std::string_view(sent).substr(at, 512));
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard lock(mutex);
            return relayed.size() == sent.size();
        }));
        EXPECT_EQ(ui.PendingTasks(), 1u) << "one notice waits for the busy thread";
        EXPECT_EQ(port.WaitingCount(), 0u);
        EXPECT_FALSE(port.AllNoticed());
    });
    ASSERT_TRUE(WaitUntil([&] { return port.AllNoticed(); }));
    EXPECT_FALSE(relayedOnUi);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(relayed == sent) << relayed.size() << " of " << sent.size() << " bytes, or not in order";
    unsigned noticed = 0;
    for (unsigned count : counts)
        noticed += count;
    EXPECT_EQ(noticed, sent.size()) << "the notices do not count the relayed bytes";
}

// Relayed bytes do not wait for their notice, which only shows them: a
// steady stream gets one notice per relayed-notice pace, not one per
// gathering interval, and the last bytes are noticed once the line is quiet.
TEST_F(ComPortTest, RelayedBytesOfASteadyStreamAreNoticedAtTheirOwnPace)
{
    readOnNotice = false;
    std::atomic<std::size_t> relayed{0};
    port.SetRelay([&](std::string_view bytes) {
        relayed += bytes.size();
        return true;
    });
    Open();
    const std::string sent = AllByteValues(16);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < sent.size(); at += 16) {
        line.send(std::string_view(sent).substr(at, 16));
        std::this_thread::sleep_for(1ms);
    }
    const auto spell = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WaitUntil([&] { return relayed == sent.size(); }));
    ASSERT_TRUE(WaitUntil([&] { return port.AllNoticed(); })) << "the last relayed bytes were never noticed";
    // One at the start of each pace the stream lasted, and one for its tail.
    const auto pace = SerialTimings{}.relayedNotice;
    const auto paces = (spell + pace - 1ns) / pace;
    EXPECT_LE(notices.load(), paces + 2) << notices.load() << " notices in " << paces << " paces";
    std::lock_guard lock(mutex);
    unsigned noticed = 0;
    for (unsigned count : counts)
        noticed += count;
    EXPECT_EQ(noticed, sent.size());
}

// A flood reaches the driver a few KiB at a time: a batch is not ended each
// time the driver runs empty for a moment, but holds many such pieces.
TEST_F(ComPortTest, AFloodThatArrivesInPiecesIsHandedOnInLargeBatches)
{
    readOnNotice = false;
    std::atomic<int> batches{0};
    std::atomic<std::size_t> relayed{0};
    port.SetRelay([&](std::string_view bytes) {
        ++batches;
        relayed += bytes.size();
        return true;
    });
    Open();
    constexpr std::size_t Piece = 4096;
    const std::string sent = AllByteValues(256); // 64 KiB, 16 pieces
    for (std::size_t at = 0; at < sent.size(); at += Piece) {
        line.send(std::string_view(sent).substr(at, Piece));
        std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(WaitUntil([&] { return relayed == sent.size(); }));
    const int pieces = static_cast<int>(sent.size() / Piece);
    EXPECT_LE(batches * 2, pieces) << batches << " batches for " << pieces << " pieces";
}

// Bytes the relay refuses stay queued, the handshake holding the peer back
// past its mark; once it takes again they go on first, the later ones
// behind them. Without a relay, the queue is read as before.
TEST_F(ComPortTest, BytesARelayRefusesStayQueuedAndGoOnFirstOnceItTakesThemAgain)
{
    readOnNotice = false;
    std::atomic<bool> refuse{true};
    std::string relayed;
    port.SetRelay([&](std::string_view bytes) {
        if (refuse)
            return false;
        std::lock_guard lock(mutex);
        relayed += bytes;
        return true;
    });
    Open();
    const auto raisedAtOpen = lines->Count();
    const std::string first = "first:" + AllByteValues(5); // past the mark of 1024 waiting bytes
    line.send(first);
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == first.size(); }));
    ASSERT_TRUE(WaitUntil([&] { return lines->Count() == raisedAtOpen + 1; }));
    EXPECT_EQ(lines->Changes().back(), (RecordingModemLines::Change{'D', false}));
    // Between the offers the watcher sleeps: a relay that refuses costs next
    // to no CPU.
    const std::vector<pid_t> watchers = ThreadsNamed(TAfComPort::WatcherThreadName);
    ASSERT_EQ(watchers.size(), 1u);
    const auto ranBefore = RunTimeOf(watchers[0]);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(RunTimeOf(watchers[0]) - ranBefore, 100ms) << "the watcher spins while the relay refuses";

    refuse = false;
    line.send(":then");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return relayed.size() == first.size() + 5;
    }));
    EXPECT_EQ(port.WaitingCount(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return lines->Count() == raisedAtOpen + 2; }));
    EXPECT_EQ(lines->Changes().back(), (RecordingModemLines::Change{'D', true}));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(relayed == first + ":then") << "the refused bytes did not go on first";
    }

    ui.Run([&] { port.SetRelay({}); });
    line.send("queued");
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == 6; }));
    EXPECT_EQ(ReadAllOnUi(), "queued");
}

TEST_F(ComPortTest, AHangupIsToldOnceAndTheWatcherWaitsAsleepKeepingQueuedBytes)
{
    readOnNotice = false;
    Open();
    line.send("last words");
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == 10; }));
    Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !port.Connected(); }));

    EXPECT_EQ(ReadAllOnUi(), "last words");
    EXPECT_TRUE(port.Active());
    // Asleep in poll() between the attempts to open it again: no CPU meanwhile.
    EXPECT_TRUE(WaitUntil([&] { return WatcherSleeps(); }));
    // Three attempts on the link that leads nowhere: one reason, told once.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(LineEvents(), (std::vector<LineEvent>{{lsHungUp, "Line disconnected (COM3)", 0},
                                                    {lsWaiting, "Invalid port number (COM3)", ENOENT}}));
    ui.Run([this] { port.Close(); });
    EXPECT_FALSE(port.Active());
    EXPECT_TRUE(ThreadsNamed(TAfComPort::WatcherThreadName).empty());
}

TEST_F(ComPortTest, ALineThatComesBackIsOpenedAgainAsBeforeAndNothingQueuedIsLost)
{
    port.BaudRate = br19200;
    readOnNotice = false;
    Open();
    line.send("before ");
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == 7; }));
    const auto changesAtOpen = lines->Count();
    Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !port.Connected(); }));

    const PtyPair pluggedIn;
    RepointLink(link, pluggedIn.slavePath());
    ASSERT_TRUE(WaitUntil([&] { return port.Connected(); }, 2000ms)) << "not opened again within 2 s";
    ASSERT_TRUE(WaitUntil([&] { return !LineEvents().empty() && LineEvents().back().state == lsOpen; }));
    EXPECT_EQ(LineEvents().front(), (LineEvent{lsHungUp, "Line disconnected (COM3)", 0}));

    // The same settings, exclusive use and modem lines as at the first open.
    termios settings{};
    ASSERT_EQ(::tcgetattr(pluggedIn.masterFd(), &settings), 0);
    EXPECT_EQ(::cfgetispeed(&settings), B19200);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_lflag & ICANON, 0u);
    // TIOCEXCL keeps other users out, the lock also root.
    const UniqueFd intruder(::open(pluggedIn.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    EXPECT_TRUE(!intruder.valid() || ::flock(intruder.get(), LOCK_EX | LOCK_NB) != 0)
        << "the reopened port is not held for exclusive use";
    using Change = RecordingModemLines::Change;
    const auto changes = lines->Changes();
    EXPECT_THAT(std::vector<Change>(changes.begin() + static_cast<long>(changesAtOpen), changes.end()),
                ::testing::ElementsAre(Change{'R', true}, Change{'D', true}));

    pluggedIn.send("and after");
    EXPECT_TRUE(WaitUntil([&] { return port.WaitingCount() == 16; }));
    EXPECT_EQ(ReadAllOnUi(), "before and after");
}

TEST_F(ComPortTest, APortMissingAtOpenIsToldAndWaitedForUntilItComes)
{
    RepointLink(link, (folder / "unplugged").string());
    try {
        Open();
        FAIL() << "a missing port opened";
    } catch (const EComPortError& e) {
        EXPECT_STREQ(e.what(), "Invalid port number (COM3)");
        EXPECT_EQ(e.ErrorCode, ENOENT);
        EXPECT_TRUE(e.DeviceUnavailable);
    }
    EXPECT_TRUE(port.Active());
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(WaitUntil([&] { return WatcherSleeps(); }));

    RepointLink(link, line.slavePath());
    ASSERT_TRUE(WaitUntil([&] { return port.Connected(); }, 2000ms));
    line.send("hello");
    EXPECT_TRUE(WaitUntil([&] { return Received() == "hello"; }));
    EXPECT_EQ(LineEvents(), (std::vector<LineEvent>{{lsOpen, "", 0}})) << "the failed open was told twice";
}

// What another program's terminal must still be after the port tried to open
// its name: its settings as that program made them, no exclusive flag, no
// lock, and what was typed there still unread.
void ExpectLeftAlone(const PtyPair& terminal, const termios& itsSettings, const std::string& typed)
{
    const TerminalLook look = LookAt(terminal);
    EXPECT_TRUE(SameSettings(look.settings, itsSettings)) << "the terminal's settings were changed";
    EXPECT_FALSE(look.exclusive) << "the terminal was made exclusive";
    EXPECT_FALSE(look.locked) << "the terminal is locked";
    EXPECT_EQ(PendingInput(terminal), typed) << "what was typed on the terminal was read or flushed";
}

bool Told(const std::vector<LineEvent>& events, const LineEvent& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

const LineEvent AnotherDeviceTold{lsWaiting, "Another device took the port's name (COM3)", 0};

// The line hangs up with its link left as it was. The pseudo-terminal number
// it freed goes to the next program that asks for one: never to the port.
TEST_F(ComPortTest, AHungUpLineIsNotFollowedToTheProgramGivenItsNumberNext)
{
    StderrCapture standardError;
    Open();
    const std::string number = line.slavePath();
    line.closeMaster();
    ASSERT_TRUE(WaitUntil([&] { return !port.Connected(); }));
    termios itsSettings{};
    const auto stranger = StrangerTakes(number, "typed\n", itsSettings);
    if (!stranger)
        GTEST_SKIP() << number << " went to another program first";

    // Two attempts at least to open the port again.
    ASSERT_TRUE(WaitUntil([&] { return Told(LineEvents(), AnotherDeviceTold); }, 3s)) << "never refused";
    std::this_thread::sleep_for(1100ms);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.WaitingCount(), 0u);
    ExpectLeftAlone(*stranger, itsSettings, "typed\n");
    const auto events = LineEvents();
    EXPECT_EQ(events.front(), (LineEvent{lsHungUp, "Line disconnected (COM3)", 0}));
    EXPECT_EQ(events.back(), AnotherDeviceTold) << "told more than once, or opened";
    EXPECT_EQ(std::count(events.begin(), events.end(), AnotherDeviceTold), 1);
    EXPECT_EQ(standardError.Text(), "velloran: Another device took the port's name (COM3) (COM3: " + link.string()
                                        + ": " + number + " is a new device, and no link to it was made anew)\n");
}

// After a hang-up the link is made anew: that names the line, whatever
// number it leads to, even the one the old line had.
TEST_F(ComPortTest, ALinkMadeAnewAfterAHangupIsFollowed)
{
    Open();
    const std::string number = line.slavePath();
    line.closeMaster();
    ASSERT_TRUE(WaitUntil([&] { return !port.Connected(); }));
    std::unique_ptr<PtyPair> pluggedIn = PtyPairNumbered(number, 3s);
    if (!pluggedIn)
        pluggedIn = std::make_unique<PtyPair>();
    ASSERT_TRUE(WaitUntil([&] {
        const auto events = LineEvents();
        return Told(events, AnotherDeviceTold) || Told(events, {lsWaiting, "Invalid port number (COM3)", ENOENT});
    }, 3s)) << "the line's name was followed before its link was made anew";

    RepointLink(link, pluggedIn->slavePath());
    ASSERT_TRUE(WaitUntil([&] { return port.Connected(); }, 2000ms)) << "the new link was not followed within 2 s";
    pluggedIn->send("back again");
    EXPECT_TRUE(WaitUntil([&] { return Received() == "back again"; }));
    EXPECT_EQ(LineEvents().back(), (LineEvent{lsOpen, "", 0}));
}

// COM3 leads to a shell's terminal: a session's controlling terminal is
// refused before it is even opened, and left as that session has it.
TEST_F(ComPortTest, AnotherSessionsTerminalIsRefusedAndLeftAsItWas)
{
    MakeCooked(line);
    const SessionOnTerminal shell(line);
    termios itsSettings{};
    ASSERT_EQ(::tcgetattr(line.masterFd(), &itsSettings), 0);
    line.send("typed\n");
    try {
        Open();
        FAIL() << "another session's terminal was opened";
    } catch (const EComPortError& e) {
        EXPECT_STREQ(e.what(), "Device is another program's terminal (COM3)");
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_TRUE(e.DeviceUnavailable);
        EXPECT_TRUE(e.Refused);
        EXPECT_EQ(e.Detail, "COM3: " + link.string() + ": controlling terminal of session " + std::to_string(shell.pid()));
    }
    EXPECT_TRUE(port.Active()) << "not waiting for the port";
    std::this_thread::sleep_for(1500ms); // and one attempt of the watcher
    EXPECT_FALSE(port.Connected());
    ExpectLeftAlone(line, itsSettings, "typed\n");
    EXPECT_TRUE(LineEvents().empty()) << "the same reason was told again";
}

// At start COM3 leads nowhere: its pseudo-terminal is gone. The next program
// given that number is not the line; the link made anew to it is.
TEST_F(ComPortTest, ADanglingLinkIsFollowedToAPseudoTerminalOnlyOnceMadeAnew)
{
    const std::string number = line.slavePath();
    line.closeMaster();
    try {
        Open();
        // Tests running beside this one make pseudo-terminals too: the
        // number may have been handed out again before the port looked.
        if (std::filesystem::exists(number))
            GTEST_SKIP() << number << " went to another program before the port was opened";
        FAIL() << "a link leading nowhere opened";
    } catch (const EComPortError& e) {
        EXPECT_STREQ(e.what(), "Invalid port number (COM3)");
    }
    termios itsSettings{};
    const auto stranger = StrangerTakes(number, "typed\n", itsSettings);
    if (!stranger)
        GTEST_SKIP() << number << " went to another program first";
    ASSERT_TRUE(WaitUntil([&] { return Told(LineEvents(), AnotherDeviceTold); }, 3s)) << "never refused";
    EXPECT_FALSE(port.Connected());
    ExpectLeftAlone(*stranger, itsSettings, "typed\n");

    RepointLink(link, number); // the same name, made anew by the user: now it is the line
    ASSERT_TRUE(WaitUntil([&] { return port.Connected(); }, 2000ms)) << "the new link was not followed within 2 s";
    stranger->send("now the line");
    EXPECT_TRUE(WaitUntil([&] { return Received() == "now the line"; }));
}

TEST_F(ComPortTest, OpenRaisesRtsAndDtr)
{
    Open();
    using Change = RecordingModemLines::Change;
    EXPECT_THAT(lines->Changes(), ::testing::UnorderedElementsAre(Change{'R', true}, Change{'D', true}));
}

struct HandshakeCase {
    int inBufSize, xOffLim, xOnLim;
    std::size_t lastQuietFill; // the fill at which DTR is still raised
};

class DtrHandshakeTest : public ComPortTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(DtrHandshakeTest, LowersPastTheFlowOffMarkAndRaisesOnceDrained)
{
    const auto& c = GetParam();
    port.InBufSize = c.inBufSize;
    port.XOffLim = c.xOffLim;
    port.XOnLim = c.xOnLim;
    readOnNotice = false;
    Open();
    const auto raisedAtOpen = lines->Count();

    line.send(std::string(c.lastQuietFill, 'a'));
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == c.lastQuietFill; }));
    EXPECT_EQ(lines->Count(), raisedAtOpen) << "DTR moved at or below the flow-off mark";

    line.send("b");
    ASSERT_TRUE(WaitUntil([&] { return lines->Count() == raisedAtOpen + 1; }));
    EXPECT_EQ(lines->Changes().back(), (RecordingModemLines::Change{'D', false}));

    EXPECT_EQ(ReadAllOnUi().size(), c.lastQuietFill + 1);
    // The watcher moves the line, just after the read that drained the queue.
    ASSERT_TRUE(WaitUntil([&] { return lines->Count() == raisedAtOpen + 2; }));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(lines->Count(), raisedAtOpen + 2);
    EXPECT_EQ(lines->Changes().back(), (RecordingModemLines::Change{'D', true}));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, DtrHandshakeTest,
                         ::testing::Values(HandshakeCase{4096, 3072, 1024, 1024},
                                           HandshakeCase{100, 90, 5, 10},
                                           HandshakeCase{64, 1, 64, 63}));

TEST_F(ComPortTest, AModemLineThatTakesLongHoldsUpNeitherTheQueueNorTheUiThread)
{
    readOnNotice = false;
    Open();
    lines->stuck = true; // the adapter answers the next request only after seconds
    std::thread answers([&] {
        std::this_thread::sleep_for(3s);
        lines->stuck = false;
    });
    const std::string past(2000, 'x'); // past the flow-off mark of 1024
    line.send(past);
    ASSERT_TRUE(WaitUntil([&] { return lines->Changes().back() == RecordingModemLines::Change{'D', false}; }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadAllOnUi(), past);
    EXPECT_EQ(port.WaitingCount(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the window's thread waited for the modem line";

    answers.join();
    // Once the adapter answers, DTR follows the drained queue.
    EXPECT_TRUE(WaitUntil([&] { return lines->Changes().back() == RecordingModemLines::Change{'D', true}; }));
}

TEST_F(ComPortTest, ADeviceWithoutModemLinesIsNotAskedAgainButTheQueueStillFillsAndDrains)
{
    lines->deviceHasLines = false;
    readOnNotice = false;
    Open();
    ASSERT_EQ(lines->Count(), 1u) << "asked once, for RTS at open";
    const std::string past(2000, 'x'); // past the flow-off mark, and back under it once read
    for (int round = 0; round < 3; ++round) {
        line.send(past);
        ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == past.size(); }));
        EXPECT_EQ(ReadAllOnUi(), past);
    }
    EXPECT_EQ(lines->Count(), 1u);
}

TEST_F(ComPortTest, AFullQueueStopsReadingAndTheRestFollowsInOrder)
{
    port.InBufSize = 100; // less than the queue's least size, which it keeps
    readOnNotice = false;
    Open();
    constexpr std::size_t QueueSize = TAfComPort::ReceiveQueueSize;
    const std::string sent = AllByteValues(QueueSize / 256 + 2); // the rest stays in the driver
    line.send(sent);
    ASSERT_TRUE(WaitUntil([&] { return port.WaitingCount() == QueueSize; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port.WaitingCount(), QueueSize) << "the queue grew past its size";

    std::string got;
    ASSERT_TRUE(WaitUntil([&] {
        got += ReadAllOnUi();
        return got.size() >= sent.size();
    }));
    EXPECT_EQ(got, sent);
}

struct OpenFailureCase {
    const char* name;
    std::uint16_t portNumber;
    std::function<void(const TempDir&)> layout;
    std::function<void(TAfComPort&)> configure;
    const char* message;
    int systemError;
    bool waitsForThePort; // the device may yet come; otherwise the settings must change
};

class ComPortOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(ComPortOpenFailureTest, FailsWithTheMessageOfTheFailingStep)
{
    const auto& c = GetParam();
    TempDir folder;
    PtyPair line;
    std::filesystem::create_symlink(line.slavePath(), folder / "COM5");
    if (c.layout)
        c.layout(folder);
    ThreadUi ui;
    TAfComPort port(ui);
    port.DeviceFolder = folder.path().string();
    port.SetComNumber(c.portNumber);
    if (c.configure)
        c.configure(port);
    try {
        ui.Run([&] { port.Open(); });
        FAIL() << "opened";
    } catch (const EComPortError& e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.ErrorCode, c.systemError);
        EXPECT_EQ(e.DeviceUnavailable, c.waitsForThePort);
    }
    EXPECT_EQ(port.Active(), c.waitsForThePort);
    EXPECT_FALSE(port.Connected());
    ui.Run([&] { port.Close(); });
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ComPortOpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"PortZero", 0, nullptr, nullptr, "Invalid port number (COM0)", 0, false},
        OpenFailureCase{"DanglingLink", 7,
                        [](const TempDir& d) { std::filesystem::create_symlink("/nonexistent/tty", d / "COM7"); },
                        nullptr, "Invalid port number (COM7)", ENOENT, true},
        OpenFailureCase{"NoSuchSerialDevice", 65535, nullptr, nullptr, "Invalid port number (COM65535)", ENOENT,
                        true},
        OpenFailureCase{"NotATerminal", 4, [](const TempDir& d) { d.writeFile("COM4", "plain file"); }, nullptr,
                        "Can't open device COM4", ENOTTY, true},
        OpenFailureCase{"SpeedTheDriverLacks", 5, nullptr, [](TAfComPort& p) { p.BaudRate = br14400; },
                        "Error setting parameters from DCB", 0, false},
        OpenFailureCase{"NineDataBits", 5, nullptr, [](TAfComPort& p) { p.Databits = 9; },
                        "Error setting parameters from DCB", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
