#include "rtl/ConfigPath.h"
#include "rtl/DeviceNames.h"
#include "rtl/IniFile.h"
#include "util/EnvironmentSetting.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ConfigPath, TheFolderIsThePathBeforeTheProgramNameElseEtc)
{
    struct Case {
        std::string exePath;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/opt/v/QUARVEN_PRINT.EXE", "/opt/v/"},
        {"/QUARVEN_PRINT.EXE", "/"},
        {"QUARVEN_PRINT.EXE", "/etc/"},
        {"/opt/v/quarven_print.exe", "/etc/"},
        {"/opt/v/QUARVEN_PRINT.EX", "/etc/"},
        {"/usr/bin/velloran", "/etc/"},
        {"", "/etc/"},
        {"/a/QUARVEN_PRINT.EXE/b/QUARVEN_PRINT.EXE", "/a/"},
        {"/opt/v/QUARVEN_PRINT.EXE (deleted)", "/opt/v/"},
        {"/opt/OLD_QUARVEN_PRINT.EXE", "/opt/OLD_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigurationFolderOf(c.exePath), c.folder) << "exe path: " << c.exePath;
}

TEST(ConfigPath, JobFolderIsBesideTheConfigurationOrInTheUsersStateFolder)
{
    struct Case {
        std::string exePath;
        std::optional<std::string> stateHome;
        std::optional<std::string> home;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/opt/v/QUARVEN_PRINT.EXE", "/state", "/home/u", "/opt/v/jobs/COM3"},
        {"/usr/bin/velloran", "/state", "/home/u", "/state/velloran/COM3"},
        {"/usr/bin/velloran", std::nullopt, "/home/u", "/home/u/.local/state/velloran/COM3"},
        {"/usr/bin/velloran", "", "/home/u", "/home/u/.local/state/velloran/COM3"},
        {"/usr/bin/velloran", "relative", "/home/u", "/home/u/.local/state/velloran/COM3"},
        {"/usr/bin/velloran", std::nullopt, std::nullopt, ""},
        {"", "/state", "/home/u", "/state/velloran/COM3"}, // a folder named with --config
    };
    for (const Case& c : cases) {
        const EnvironmentSetting stateHome("XDG_STATE_HOME", c.stateHome);
        const EnvironmentSetting home("HOME", c.home);
        EXPECT_EQ(DefaultJobFolder(c.exePath, "COM3"), c.folder)
            << c.exePath << " with XDG_STATE_HOME=" << c.stateHome.value_or("(unset)");
    }
}

TEST(ConfigPath, TheServiceNamesItsJobFolderInTheEnvironment)
{
    for (const auto& [value, folder] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {"/var/spool/velloran/COM1", "/var/spool/velloran/COM1"},
             {std::nullopt, ""},
             {"", ""},
             {"spool/COM1", ""}}) {
        const EnvironmentSetting spool("VELLORAN_SPOOL", value);
        EXPECT_EQ(JobFolderFromEnvironment(), folder) << value.value_or("(unset)");
    }
}

TEST(ConfigPath, BareProfileNamesLiveInTheSystemFolder)
{
    struct Case {
        std::string name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"QUARVEN_PRINT.Ini", "/etc/QUARVEN_PRINT.Ini"},
        {"a b.ini", "/etc/a b.ini"},
        {"./QUARVEN_PRINT.Ini", "./QUARVEN_PRINT.Ini"},
        {"conf/QUARVEN_PRINT.Ini", "conf/QUARVEN_PRINT.Ini"},
        {"/home/u/QUARVEN_PRINT.Ini", "/home/u/QUARVEN_PRINT.Ini"},
        {"C:\\QUARVEN_PRINT.Ini", "/etc/C:\\QUARVEN_PRINT.Ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIniFile(c.name).FileName(), c.path) << "name: " << c.name;
}

TEST(ConfigPath, AFolderNamedOnTheCommandLineEndsWithASlash)
{
    EXPECT_EQ(AsConfigurationFolder("/etc/velloran/COM1"), "/etc/velloran/COM1/");
    EXPECT_EQ(AsConfigurationFolder("/etc/velloran/COM1/"), "/etc/velloran/COM1/");
    EXPECT_EQ(AsConfigurationFolder("relative"), "relative/");
    EXPECT_EQ(AsConfigurationFolder("/"), "/");
    EXPECT_EQ(AsConfigurationFolder(""), "");
}

TEST(ConfigPath, RunningProgramIsThisTestProgram)
{
    const std::string exe = RunningExecutablePath();
    EXPECT_EQ(exe, fs::canonical(program_invocation_name).string());
    // This program's name does not end in QUARVEN_PRINT.EXE.
    ASSERT_EQ(exe.find("QUARVEN_PRINT.EXE"), std::string::npos);
    EXPECT_EQ(ConfigurationFolderOf(exe), "/etc/");
}

class ComPortDevicePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir / "COM3").put('x');
        fs::create_symlink(dir / "no-such-device", dir / "COM4");
        fs::create_symlink("/dev/null", dir / "COM5");
        std::ofstream(dir / "com6").put('x');
        fs::create_directory(dir / "COM7");
    }
    TempDir dir;
};

TEST_F(ComPortDevicePathTest, UsesTheConfigFolderEntryElseTheSerialDevice)
{
    const std::string withSlash = dir.path().string() + "/";
    const std::string withoutSlash = dir.path().string();
    struct Case {
        unsigned port;
        std::string folder;
        std::optional<std::string> device;
    };
    const std::vector<Case> cases = {
        {0, withSlash, std::nullopt},
        {1, withSlash, "/dev/ttyS0"},
        {3, withSlash, withSlash + "COM3"},
        {3, withoutSlash, withSlash + "COM3"},
        {4, withSlash, withSlash + "COM4"}, // dangling link: present, its open will fail
        {5, withSlash, withSlash + "COM5"},
        {6, withSlash, "/dev/ttyS5"}, // only "com6" exists
        {7, withSlash, withSlash + "COM7"},
        {12, withSlash, "/dev/ttyS11"},
        {3, withSlash + "missing/", "/dev/ttyS2"},
        {3, "", "/dev/ttyS2"}, // no folder: no entries, not the working folder's
    };
    const auto workingFolder = fs::current_path();
    fs::current_path(dir.path());
    for (const Case& c : cases) {
        EXPECT_EQ(ComPortDevicePath(c.port, c.folder), c.device)
            << "port " << c.port << " in " << c.folder;
    }
    fs::current_path(workingFolder);
}

TEST(ResolvePrinterDevice, PrinterNamesAreDevicesAndAllElseFiles)
{
    struct Case {
        std::string name;
        std::string path;
        bool isDevice;
    };
    const std::vector<Case> cases = {
        {"LPT1", "/dev/lp0", true},
        {"LPT9", "/dev/lp8", true},
        {"lpt2", "/dev/lp1", true},
        {"LpT5:", "/dev/lp4", true},
        {"PRN", "/dev/lp0", true},
        {"prn:", "/dev/lp0", true},
        {"NUL", "/dev/null", true},
        {"Nul:", "/dev/null", true},
        {"LPT0", "LPT0", false},
        {"LPT10", "LPT10", false},
        {"LPT", "LPT", false},
        {"LPT1::", "LPT1::", false},
        {"LPTA", "LPTA", false},
        {"COM1", "COM1", false},
        {" LPT1", " LPT1", false},
        {"LPT1 ", "LPT1 ", false},
        {"PRN1", "PRN1", false},
        {"NUL.txt", "NUL.txt", false},
        {":", ":", false},
        {"out/LPT1", "out/LPT1", false},
        {"/tmp/print.out", "/tmp/print.out", false},
    };
    for (const Case& c : cases) {
        const PrinterTarget target = ResolvePrinterDevice(c.name);
        EXPECT_EQ(target.path, c.path) << "name: " << c.name;
        EXPECT_EQ(target.isDevice, c.isDevice) << "name: " << c.name;
    }
}

} // namespace
