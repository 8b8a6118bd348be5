// The real program driven as a user drives it, on a private X server: a pty is
// its serial line, a plain file its printer.
#include "ProgramDriver.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramEndToEnd, PrintsAJobByteForByteAndEndsWhenItsWindowIsClosed)
{
    ProgramSession session;
    EXPECT_EQ(CaptionOf(session.environment, session.window),
              "_NET_WM_NAME(UTF8_STRING) = \"Velloran\"\nWM_CLASS(STRING) = \"QUARVEN_PRINT.EXE\", \"VELLORAN\"\n");

    EXPECT_EQ(session.PrintJob(AllByteValues()), "");

    EXPECT_EQ(session.CloseWindowAndWait(), "exit code 0");
}

} // namespace
