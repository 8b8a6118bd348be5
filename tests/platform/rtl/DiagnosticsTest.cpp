/*
 * Checks the text of a diagnostic line, with and without a system error number, and that two
 * written in turn reach standard error as two newline-ended lines.
 */
#include "rtl/Diagnostics.h"

#include "util/StderrCapture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Diagnostics, LineNamesTheProgramAndTheSystemsReason)
{
    EXPECT_EQ(DiagnosticLine("Disk full"), "velloran: Disk full");
    EXPECT_EQ(DiagnosticLine("Disk full", ENOSPC), "velloran: Disk full: No space left on device");
    EXPECT_EQ(DiagnosticLine("COM1: /dev/ttyUSB0: flock", EAGAIN),
              "velloran: COM1: /dev/ttyUSB0: flock: Resource temporarily unavailable");
}

TEST(Diagnostics, WritesOneWholeLineToStandardError)
{
    // Must exist before the first write, or that line would be missed.
    StderrCapture captured;
    WriteDiagnostic("I/O error 5", EIO);
    WriteDiagnostic("second");
    EXPECT_EQ(captured.Text(), "velloran: I/O error 5: Input/output error\nvelloran: second\n");
}

} // namespace
