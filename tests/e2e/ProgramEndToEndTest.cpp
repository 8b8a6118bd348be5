// The real program driven as a user drives it, on a private X server: a pty is
// its serial line, a plain file its printer.
#include "ProgramDriver.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramEndToEnd, PrintsAJobByteForByteAndEndsWhenItsWindowIsClosed)
{
    ProgramSession session;
    EXPECT_EQ(CaptionOf(session.environment, session.window),
              "_NET_WM_NAME(UTF8_STRING) = \"Velloran\"\nWM_CLASS(STRING) = \"QUARVEN_PRINT.EXE\", \"VELLORAN\"\n");

    const fs::path& printer = session.printer;
    ASSERT_TRUE(ClickStartPrint(session.environment, session.window, printer))
        << "START PRINT did not create " << printer;

    const std::string job = AllByteValues();
    session.line.send(job);
    EXPECT_TRUE(WaitUntil([&] { return SizeOrZero(printer) >= job.size(); }, 10s))
        << "the printer file holds " << SizeOrZero(printer) << " of " << job.size() << " bytes";
    EXPECT_EQ(ReadFileBytes(printer), job);

    EXPECT_EQ(session.CloseWindowAndWait(), "exit code 0");
}

} // namespace
