/*
 * Checks which serial line a port name still means after links and devices change. The first half
 * builds looks by hand and feeds each sequence to one MeantLine, calling Judge and then, where the
 * open is taken to have succeeded, Opened, so a verdict depends on the looks before it. The second
 * half takes LineIdentity::Look from real symbolic links and a real pseudo-terminal, and shows
 * that a link made anew and a device number handed out again can be told apart there too.
 */
#include "serial/MeantLine.h"

#include "util/Links.h"
#include "util/Pty.h"
#include "util/Terminal.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

using Verdict = MeantLine::Verdict;

// Looks made up for the rules, standing for what a port's name led to.
LineIdentity Link(const char* target, ino_t linkInode)
{
    // Only the inode and the target text vary between calls, so two links with the same text
    // differ just by linkInode, as 7 and 8 do in the cases below. The node stays empty until Leads
    // fills it.
    LineIdentity line;
    line.name = "/etc/COM1";
    line.links.push_back({1, linkInode, {100, 0}, target});
    line.finalPath = target;
    return line;
}

// Completes a link look with a device. The node's inode is derived from rdev, so two looks at the
// same device number differ only in `made`. Without a hardware argument the look has none, which
// is how the pseudo-terminals are built.
LineIdentity Leads(LineIdentity line, dev_t rdev, long made, std::optional<Hardware> hardware = std::nullopt)
{
    line.node = DeviceNode{6, static_cast<ino_t>(rdev), rdev, S_IFCHR, {made, 0}};
    line.hardware = std::move(hardware);
    return line;
}

// Marks the look as dangling: node and hardware stay unset, while the link and finalPath still say
// where the name points.
LineIdentity Nowhere(LineIdentity line)
{
    line.missingError = ENOENT;
    return line;
}

const dev_t Pts5 = makedev(136, 5);
const dev_t TtyUsb0 = makedev(188, 0);
// AdapterA and AdapterAElsewhere share a serial number at different paths, while AdapterB sits at
// AdapterA's path with another serial number. The path alone therefore cannot tell whether an
// adapter is the one opened before.
const Hardware AdapterA{"/sys/devices/usb1/1-2/1-2:1.0/ttyUSB0", "0403", "6001", "A50285BI"};
const Hardware AdapterAElsewhere{"/sys/devices/usb1/1-3/1-3:1.0/ttyUSB0", "0403", "6001", "A50285BI"};
const Hardware AdapterB{"/sys/devices/usb1/1-2/1-2:1.0/ttyUSB0", "0403", "6001", "B77190XQ"};
const Hardware PlainAdapter{"/sys/devices/usb1/1-2/1-2:1.0/ttyUSB0", "067b", "2303", ""};
const Hardware PlainAdapterElsewhere{"/sys/devices/usb1/1-3/1-3:1.0/ttyUSB0", "067b", "2303", ""};

// Through the link that stayed the same (inode 7): /dev/ttyUSB0 made at
// `made` for `adapter`, /dev/pts/5 made at `made`, or nothing.
LineIdentity Usb0(long made, const Hardware& adapter)
{
    return Leads(Link("/dev/ttyUSB0", 7), TtyUsb0, made, adapter);
}

LineIdentity Pts5At(long made)
{
    return Leads(Link("/dev/pts/5", 7), Pts5, made);
}

// What the name falls back to without a COM<n> link: /dev/ttyS0, a serial
// port on the board.
LineIdentity TtyS0()
{
    // No link is added, which sets this look apart: after a look that had a link it is judged
    // LinkGone, but from the start it is judged Open.
    LineIdentity line;
    line.name = "/dev/ttyS0";
    line.finalPath = line.name;
    return Leads(line, makedev(4, 64), 5, Hardware{"/sys/devices/platform/serial8250/tty/ttyS0", "", "", ""});
}

// Judge must return `expected` for `now`. An expected Open with `opened` false plays an open that
// was allowed but did not succeed.
struct Look {
    LineIdentity now;
    Verdict expected;
    bool opened; // the port opened it
};

struct MeantLineCase {
    const char* name;
    std::vector<Look> looks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MeantLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class MeantLineTest : public ::testing::TestWithParam<MeantLineCase> {};

TEST_P(MeantLineTest, OpensOnlyTheLineMeant)
{
    MeantLine meant;
    int step = 0;
    for (const Look& look : GetParam().looks) {
        // Judging comes before Opened, so the verdict cannot already count this look as opened.
        // EXPECT lets the later looks run after a mismatch, and the zero-based step tells which
        // one failed.
        EXPECT_EQ(meant.Judge(look.now), look.expected) << "look " << step;
        if (look.opened)
            meant.Opened(look.now);
        ++step;
    }
}

// pts/5 made at 10 is opened through link inode 7. The same number made at 20 behind inode 7 is
// Other, because the link was never pointed at the new terminal; behind inode 8 it is Open,
// because the link itself was made anew. Adapters get more leeway: AdapterA made again at 20
// behind the old link is Open even at another path, while AdapterB at AdapterA's path is Other,
// and AdapterA is accepted again afterwards.
INSTANTIATE_TEST_SUITE_P(
    Rules, MeantLineTest,
    ::testing::Values(
        MeantLineCase{"APortHeldElsewhereUntilLetGo",
                      {{Pts5At(10), Verdict::Open, false},
                       {Pts5At(10), Verdict::Open, true}}},
        MeantLineCase{"APseudoTerminalHeldElsewhereMadeAnewMeanwhile",
                      {{Pts5At(10), Verdict::Open, false},
                       {Pts5At(20), Verdict::Other, false}}},
        MeantLineCase{"ALostPseudoTerminalIsGoneForGood",
                      {{Pts5At(10), Verdict::Open, true},
                       {Pts5At(10), Verdict::Other, false}}},
        MeantLineCase{"ASerialDeviceThatStayed",
                      {{Usb0(10, AdapterA), Verdict::Open, true},
                       {Usb0(10, AdapterA), Verdict::Open, true}}},
        MeantLineCase{"APseudoTerminalNumberHandedOutAgain",
                      {{Pts5At(10), Verdict::Open, true},
                       {Nowhere(Link("/dev/pts/5", 7)), Verdict::Missing, false},
                       {Pts5At(20), Verdict::Other, false},
                       {Pts5At(20), Verdict::Other, false}}},
        MeantLineCase{"ALinkRepointed",
                      {{Pts5At(10), Verdict::Open, true},
                       {Leads(Link("/dev/pts/6", 8), makedev(136, 6), 30), Verdict::Open, true}}},
        MeantLineCase{"ALinkMadeAnewWithTheSameText",
                      {{Pts5At(10), Verdict::Open, true},
                       {Leads(Link("/dev/pts/5", 8), Pts5, 20), Verdict::Open, true}}},
        MeantLineCase{"ALinkRepointedWhereNothingIsYet",
                      {{Pts5At(10), Verdict::Open, true},
                       {Nowhere(Link("/dev/pts/9", 8)), Verdict::Missing, false},
                       {Leads(Link("/dev/pts/9", 8), makedev(136, 9), 20), Verdict::Other, false}}},
        MeantLineCase{"AnOpenThatFailedLeavesANewLinkMeant",
                      {{Pts5At(10), Verdict::Open, true},
                       {Leads(Link("/dev/pts/6", 8), makedev(136, 6), 30), Verdict::Open, false},
                       {Leads(Link("/dev/pts/6", 8), makedev(136, 6), 30), Verdict::Open, true}}},
        MeantLineCase{"ADanglingLinkAtStartThenAPseudoTerminal",
                      {{Nowhere(Link("/dev/pts/5", 7)), Verdict::Missing, false},
                       {Pts5At(20), Verdict::Other, false},
                       {Leads(Link("/dev/pts/5", 9), Pts5, 20), Verdict::Open, true}}},
        MeantLineCase{"ADanglingLinkAtStartThenAnAdapterPluggedIn",
                      {{Nowhere(Link("/dev/ttyUSB0", 7)), Verdict::Missing, false},
                       {Usb0(20, AdapterA), Verdict::Open, true}}},
        MeantLineCase{"AnAdapterPluggedInAgain",
                      {{Usb0(10, AdapterA), Verdict::Open, true},
                       {Nowhere(Link("/dev/ttyUSB0", 7)), Verdict::Missing, false},
                       {Usb0(20, AdapterA), Verdict::Open, true}}},
        MeantLineCase{"AnAdapterPluggedInAgainInAnotherSocket",
                      {{Usb0(10, AdapterA), Verdict::Open, true},
                       {Usb0(20, AdapterAElsewhere), Verdict::Open, true}}},
        MeantLineCase{"AnotherAdapterTookTheName",
                      {{Usb0(10, AdapterA), Verdict::Open, true},
                       {Nowhere(Link("/dev/ttyUSB0", 7)), Verdict::Missing, false},
                       {Usb0(20, AdapterB), Verdict::Other, false},
                       {Usb0(30, AdapterA), Verdict::Open, true}}},
        MeantLineCase{"AnAdapterWithoutSerialNumberInTheSameSocket",
                      {{Usb0(10, PlainAdapter), Verdict::Open, true},
                       {Usb0(20, PlainAdapter), Verdict::Open, true}}},
        MeantLineCase{"AnAdapterWithoutSerialNumberInAnotherSocket",
                      {{Usb0(10, PlainAdapter), Verdict::Open, true},
                       {Usb0(20, PlainAdapterElsewhere), Verdict::Other, false}}},
        MeantLineCase{"ALinkRemovedDoesNotFallBackToTheDefaultDevice",
                      {{Pts5At(10), Verdict::Open, true},
                       {TtyS0(), Verdict::LinkGone, false},
                       {TtyS0(), Verdict::LinkGone, false},
                       {Leads(Link("/dev/pts/6", 8), makedev(136, 6), 30), Verdict::Open, true}}},
        MeantLineCase{"TheDefaultDeviceWithoutALinkFromTheStart",
                      {{TtyS0(), Verdict::Open, true},
                       {TtyS0(), Verdict::Open, true}}},
        MeantLineCase{"APseudoTerminalWhereAnAdapterWas",
                      {{Usb0(10, AdapterA), Verdict::Open, true},
                       {Leads(Link("/dev/ttyUSB0", 7), Pts5, 20), Verdict::Other, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The looks above, taken from the real file system.
class LineIdentityLook : public ::testing::Test {
protected:
    TempDir folder;
    PtyPair line;
    // Initialised from folder, so it must be declared after it.
    const std::filesystem::path link = folder / "COM1";
};

TEST_F(LineIdentityLook, FollowsTheLinksToAPseudoTerminalWithoutHardware)
{
    std::filesystem::create_symlink(line.slavePath(), folder / "by-id");
    // The relative text is resolved against the folder holding the link, so COM1 leads to by-id
    // and that to the slave path. The look has to keep both hops in that order, each target as
    // written.
    std::filesystem::create_symlink("by-id", link);
    const auto look = LineIdentity::Look(link.string());
    ASSERT_EQ(look.links.size(), 2u);
    EXPECT_EQ(look.links[0].target, "by-id");
    EXPECT_EQ(look.links[1].target, line.slavePath());
    EXPECT_EQ(look.finalPath, line.slavePath());
    ASSERT_TRUE(look.node.has_value());
    EXPECT_EQ(look.node->type, static_cast<mode_t>(S_IFCHR));
    // Unix98 slaves use majors 136 to 143, and dividing by 8 gives 17 for each of them, so the
    // check holds for high terminal numbers too.
    EXPECT_EQ(major(look.node->rdev) / 8, 136u / 8) << "not a Unix98 pseudo-terminal slave";
    EXPECT_FALSE(look.hardware.has_value()) << "a pseudo-terminal has no hardware behind it";
    EXPECT_TRUE(look.SameLinks(LineIdentity::Look(link.string())));
    EXPECT_TRUE(look.SameNode(LineIdentity::Look(link.string())));
}

TEST_F(LineIdentityLook, TellsALinkMadeAnewFromTheSameLink)
{
    std::filesystem::create_symlink(line.slavePath(), link);
    const auto before = LineIdentity::Look(link.string());
    RepointLink(link, line.slavePath()); // the very same text, a new link
    const auto after = LineIdentity::Look(link.string());
    EXPECT_FALSE(after.SameLinks(before));
    EXPECT_TRUE(after.SameNode(before)) << "the device itself did not change";
}

TEST_F(LineIdentityLook, TellsAPseudoTerminalNumberHandedOutAgain)
{
    std::filesystem::create_symlink(line.slavePath(), link);
    const auto before = LineIdentity::Look(link.string());
    const std::string number = line.slavePath();
    // Closing the master removes the slave's entry, so the link now dangles. The look must still
    // report the links and the final path, with ENOENT in place of a node.
    line.closeMaster();
    const auto gone = LineIdentity::Look(link.string());
    EXPECT_FALSE(gone.node.has_value());
    EXPECT_EQ(gone.missingError, ENOENT);
    EXPECT_EQ(gone.finalPath, number);
    EXPECT_TRUE(gone.SameLinks(before));

    // The port looks a second after a hang-up at the soonest; the change
    // time has a clock tick's grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Another process may take the freed number first. An empty result means it could not be had
    // again, so the test is skipped rather than failed.
    const auto next = PtyPairNumbered(number, std::chrono::seconds(3));
    if (!next)
        GTEST_SKIP() << number << " went to another program first";
    const auto again = LineIdentity::Look(link.string());
    ASSERT_TRUE(again.node.has_value());
    // The device number is equal by design, so SameNode has to find the difference elsewhere, such
    // as in the change time that the pause above keeps distinct.
    EXPECT_EQ(again.node->rdev, before.node->rdev);
    EXPECT_FALSE(again.SameNode(before)) << "a new pseudo-terminal under the old number looks like the old one";
}

} // namespace
