// The real program relaying a long random stream, every byte value included,
// sent in random batches with random pauses: the printer file must hold exactly
// the stream. VELLORAN_SOAK_MIB sets the size (4 MiB by default).
#include "ProgramDriver.h"
#include "util/RandomFeed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramSoak, PrintsALongRandomStreamUnchangedAndInOrder)
{
    ProgramSession session;
    const fs::path& printer = session.printer;
    ASSERT_TRUE(ClickStartPrint(session.environment, session.window, printer))
        << "START PRINT did not create " << printer;

    const RandomFeed feed(20261215, SoakBytes(4));
    const auto start = std::chrono::steady_clock::now();
    feed.PlayInto(session.line.masterFd());
    ASSERT_TRUE(WaitForSize(printer, feed.Total(), 30s))
        << "the printer file stopped at " << SizeOrZero(printer) << " of " << feed.Total() << " bytes";
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "relayed " << feed.Total() << " bytes in " << took.count() << " s\n";
    EXPECT_EQ(feed.CompareWith(printer), "");

    EXPECT_EQ(session.CloseWindowAndWait(), "exit code 0");
}

} // namespace
