// The program has no command line: Qt's own options such as -platform must
// not reach Qt, so a user's arguments cannot change how the program runs.
#include "ProgramDriver.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(CommandLine, QtOptionsAmongTheArgumentsAreIgnored)
{
    const TempDir folder;
    const PtyPair line;
    const auto program = InstallProgram(folder, line, folder / "printer.out");
    // Taken by Qt, "-platform nosuchplatform" ends the program at once for
    // want of that platform plugin; ignored, the program runs offscreen.
    Process velloran({program.string(), "-platform", "nosuchplatform", "-style", "nosuchstyle"},
                     EnvironmentWith({"QT_QPA_PLATFORM=offscreen"}));
    const auto status = velloran.WaitForExit(3s);
    EXPECT_FALSE(status) << "the program ended: " << DescribeStatus(*status);
    velloran.Stop(5s);
}
