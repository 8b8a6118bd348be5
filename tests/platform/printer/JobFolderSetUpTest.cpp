// The job folder's set-up for the printer channel, on real folders: what an
// earlier run left is counted, a folder that cannot be had is tried again
// until it can, and each new failure is marked to be boxed, once.
#include "printer/channel/PrinterOutput.h"
#include "printer/spool/JobFolder.h"
#include "printer/spool/JobFolderSetUp.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Runs JobFolderSetUp on real folders, with a PrinterOutput that receives the folder once it is
// had. Open makes the first try with its settings, and TryAgain repeats it without being given
// them again, returning nothing once the folder is open. Each outcome tells whether the folder was
// opened, and on failure the fault and whether it differs from the one before.
TEST(JobFolderSetUp, OpensTheFolderForTheChannelAndCountsWhatAnEarlierRunLeft)
{
    TempDir dir;
    const std::string path = (dir / "jobs").string();
    {
        // The inner scope ends the earlier run: its lock must be gone before setUp opens the same
        // path, or the folder would be refused as in use. The job is neither printed nor dropped,
        // so its file stays as the one leftover.
        const auto earlier = JobFolder::Open(path, "COM1", 0);
        const JobFolder::File job = earlier->NewJob();
        ASSERT_EQ(::write(job.fd.get(), "left", 4), 4);
    }
    PrinterOutput channel;
    JobFolderSetUp setUp(channel);

    const JobFolderOutcome outcome = setUp.Open({path, "COM1", 0, 1024});
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.leftovers, 1u);
    EXPECT_EQ(outcome.fault, "");
    ASSERT_NE(channel.Folder(), nullptr);
    EXPECT_EQ(channel.Folder()->Path(), path);
    EXPECT_FALSE(setUp.TryAgain()) << "a folder had was tried again";
    channel.SetJobFolder(nullptr, 0);
}

TEST(JobFolderSetUp, FolderNotHadIsTriedAgainUntilItIsAndEachNewFailureIsToBeBoxed)
{
    TempDir dir;
    const std::string path = (dir / "jobs").string();
    // The lock also keeps out a second open within the same process, so this pointer can play the
    // other program.
    std::shared_ptr<JobFolder> otherProgram = JobFolder::Open(path, "COM1", 0);
    const std::string inUse = WithSystemReason(JobFolderInUseMessage(path), EWOULDBLOCK);
    const std::string notOwn = JobFolderNotOwnMessage(path);
    PrinterOutput channel;
    JobFolderSetUp setUp(channel);

    struct Step {
        const char* what;
        std::function<void()> change; // made before the try
        bool opened;
        std::string fault;
        bool faultIsNew;
    };
    // The steps build on each other and must run in this order. A fault is new only when it
    // differs from the last try's: in use is new, then not, and the change to the folder's mode
    // makes it new again.
    const Step steps[] = {
        {"held by another program", [] {}, false, inUse, true},
        {"still held", [] {}, false, inUse, false},
        {"let go, but writable by others",
         [&] {
             otherProgram.reset();
             ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
         },
         false, notOwn, true},
        {"still writable by others", [] {}, false, notOwn, false},
        {"private again", [&] { ASSERT_EQ(::chmod(path.c_str(), 0700), 0); }, true, "", false},
    };
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::optional<JobFolderOutcome> outcome =
            first ? std::optional(setUp.Open({path, "COM1", 0, 1024})) : setUp.TryAgain();
        first = false;
        ASSERT_TRUE(outcome) << "the folder was not tried again";
        EXPECT_EQ(outcome->opened, step.opened);
        EXPECT_EQ(outcome->fault, step.fault);
        EXPECT_EQ(outcome->faultIsNew, step.faultIsNew);
        // A failed try must leave the channel without a folder.
        EXPECT_EQ(channel.Folder() != nullptr, step.opened);
    }
    EXPECT_FALSE(setUp.TryAgain()) << "a folder had was tried again";
    channel.SetJobFolder(nullptr, 0);
}

} // namespace
