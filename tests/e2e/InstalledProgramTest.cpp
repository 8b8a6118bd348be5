// The installed program (named by VELLORAN_INSTALLED_PROGRAM, which
// tools/package-test sets once it has installed the package) driven as a user
// drives it. It is not named QUARVEN_PRINT.EXE, so the job reaches the printer
// file only when it took its configuration from /etc/QUARVEN_PRINT.Ini and
// its port from the /etc/COMn link. Both are set aside while the test runs and
// put back as they were; without the variable the test is skipped, so a plain
// test run changes nothing outside its temporary folders.
#include "ProgramDriver.h"
#include "SetAside.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A port number no machine is likely to have a /etc/COMn link for.
constexpr int Port = 57;
const fs::path SystemConfiguration = "/etc/QUARVEN_PRINT.Ini";
const fs::path SystemPortLink = "/etc/COM" + std::to_string(Port);

TEST(InstalledProgram, TakesItsSetUpFromEtcPrintsAJobAndEndsWhenItsWindowIsClosed)
{
    const char* installed = std::getenv("VELLORAN_INSTALLED_PROGRAM");
    if (installed == nullptr || *installed == '\0')
        GTEST_SKIP() << "VELLORAN_INSTALLED_PROGRAM does not name an installed program "
                        "(tools/package-test installs the package and sets it)";

    const SetAside systemFiles({SystemConfiguration, SystemPortLink});
    ProgramSession session([&](const TempDir&, const PtyPair& line, const fs::path& printer) {
        WriteFileBytes(SystemConfiguration, ConfigurationFor(Port, printer));
        fs::create_symlink(line.slavePath(), SystemPortLink);
        return fs::path(installed);
    });
    EXPECT_EQ(CaptionOf(session.environment, session.window),
              "_NET_WM_NAME(UTF8_STRING) = \"Velloran\"\nWM_CLASS(STRING) = \"velloran\", \"VELLORAN\"\n");

    EXPECT_EQ(session.PrintJob(AllByteValues()), "");

    EXPECT_EQ(session.CloseWindowAndWait(), "exit code 0");
}

} // namespace
