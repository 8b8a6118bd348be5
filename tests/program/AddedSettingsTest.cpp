// The configuration keys beyond the window's own three, read from a real
// configuration file: each key's default, its meaning, and a value that is no
// number refused as the window's own numbers are.
#include "AddedSettings.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "util/EnvironmentSetting.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

struct JobFolderCase {
    const char* name;
    std::string keys;                   // in [QUARVEN]
    std::optional<std::string> service; // VELLORAN_SPOOL
    // Without a value, no jobs are to be kept on disk.
    std::optional<JobFolderSettings> expected;
};

TEST(AddedSettings, JobFolderKeys)
{
    TempDir dir;
    // The program file is never created. Only its path is used, and the default job folder is
    // expected beside it.
    const std::string exePath = (dir / "QUARVEN_PRINT.EXE").string();
    const std::string ownFolder = (dir / "jobs/COM3").string();
    // The limit is given in MiB and may be hexadecimal: $10 is 16, so 16 MiB. Without the key it
    // is 1024 MiB. At 0 or below there is no job folder at all, whatever KEEPJOBS says.
    const JobFolderCase cases[] = {
        {"none: beside the program, 1 GiB, none kept", "", std::nullopt,
         JobFolderSettings{ownFolder, "COM3", 0, 1024 * MiB}},
        {"the service's folder", "", "/var/spool/velloran/COM3",
         JobFolderSettings{"/var/spool/velloran/COM3", "COM3", 0, 1024 * MiB}},
        {"SPOOL before the service's", "SPOOL=/srv/jobs\n", "/var/spool/velloran/COM3",
         JobFolderSettings{"/srv/jobs", "COM3", 0, 1024 * MiB}},
        {"limit and days", "SPOOLLIMIT=$10\nKEEPJOBS=7\n", std::nullopt,
         JobFolderSettings{ownFolder, "COM3", 7, 16 * MiB}},
        {"no jobs on disk", "SPOOLLIMIT=0\nKEEPJOBS=7\n", std::nullopt, std::nullopt},
        {"a limit below 0 keeps none either", "SPOOLLIMIT=-1\n", std::nullopt, std::nullopt},
    };
    for (const JobFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set up before the settings are read and lives for one pass, so each case
        // has its own.
        const EnvironmentSetting service("VELLORAN_SPOOL", c.service);
        dir.writeFile("QUARVEN_PRINT.Ini", "[QUARVEN]\n" + c.keys);
        const TIniFile file((dir / "QUARVEN_PRINT.Ini").string());
        const std::optional<JobFolderSettings> read = AddedSettings(file).JobFolder(exePath, "COM3");
        // An ASSERT, because the comparisons below read through both optionals and one of them
        // could be empty.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->path, c.expected->path);
        EXPECT_EQ(read->port, c.expected->port);
        EXPECT_EQ(read->keepDays, c.expected->keepDays);
        EXPECT_EQ(read->limitBytes, c.expected->limitBytes);
    }
}

TEST(AddedSettings, StartPrintKey)
{
    TempDir dir;
    // Any number other than 0 switches it on, -5 included. The value " 0x1" shows that a leading
    // space and the 0x form of hexadecimal are accepted as well.
    const struct {
        std::string keys;
        bool startPrint;
    } cases[] = {{"", false},
                 {"STARTPRINT=0\n", false},
                 {"STARTPRINT=1\n", true},
                 {"STARTPRINT= 0x1\n", true},
                 {"STARTPRINT=-5\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        dir.writeFile("QUARVEN_PRINT.Ini", "[QUARVEN]\n" + c.keys);
        const TIniFile file((dir / "QUARVEN_PRINT.Ini").string());
        EXPECT_EQ(AddedSettings(file).StartPrint(), c.startPrint);
    }
}

// Each number is read, and refused, even where another key makes it moot.
TEST(AddedSettings, ValueThatIsNoNumberIsRefused)
{
    TempDir dir;
    const std::string exePath = (dir / "QUARVEN_PRINT.EXE").string();
    // In the second case the limit of 0 already means that no jobs are kept, yet the bad number of
    // days must still be refused.
    const struct {
        std::string keys;
        std::string refused;
    } cases[] = {{"SPOOLLIMIT=lots\n", "'lots' is not a valid integer value"},
                 {"SPOOLLIMIT=0\nKEEPJOBS=a week\n", "'a week' is not a valid integer value"},
                 {"STARTPRINT=yes\n", "'yes' is not a valid integer value"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        dir.writeFile("QUARVEN_PRINT.Ini", "[QUARVEN]\n" + c.keys);
        const TIniFile file((dir / "QUARVEN_PRINT.Ini").string());
        // The settings are built outside the try block, so the refusal has to come from the
        // reading calls and not from the constructor.
        const AddedSettings settings(file);
        try {
            // The first two cases must throw here. The third has no bad job folder key, so it gets
            // past this call and is refused by StartPrint.
            settings.JobFolder(exePath, "COM3");
            settings.StartPrint();
            ADD_FAILURE() << "read as a number";
        } catch (const EConvertError& refused) {
            EXPECT_EQ(refused.Message(), c.refused);
        }
    }
}

} // namespace
