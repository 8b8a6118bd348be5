// STARTPRINT=1: the real program, its window on a private X server, prints the
// first job without anyone pressing START PRINT.
#include "ProgramDriver.h"

#include "util/TestBytes.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StartPrintEndToEnd, TheFirstJobPrintsWithNoClick)
{
    ProgramSession session([](const TempDir& folder, const PtyPair& line, const fs::path& printer) {
        const fs::path program = InstallProgram(folder, line, printer);
        folder.writeFile("QUARVEN_PRINT.Ini", ConfigurationFor(2, printer) + "STARTPRINT=1\n");
        return program;
    });
    // START PRINT ran before the window came up: the printer file is there.
    EXPECT_TRUE(fs::exists(session.printer));

    const std::string job = AllByteValues(8);
    session.line.send(job);
    EXPECT_TRUE(WaitForSize(session.printer, job.size(), 10s))
        << SizeOrZero(session.printer) << " of " << job.size() << " bytes printed";
    EXPECT_EQ(ReadFileBytes(session.printer), job);
    EXPECT_EQ(session.CloseWindowAndWait(), "exit code 0");
}

} // namespace
