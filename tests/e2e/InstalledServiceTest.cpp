// The installed service unit's command run by hand as systemd would run it
// for the instance velloran@COM57: its ExecStartPre as root, then its
// ExecStart as its User, in its groups, with its Environment. (There is no
// systemd running here to start it.) The instance's configuration in
// /etc/velloran/COM57 names a pty as COM57 and a file as the printer: a job
// prints with nobody at a window, the statuses come on standard error, and
// SIGTERM ends it well. Runs only when VELLORAN_INSTALLED_UNIT names the
// installed unit (tools/package-test sets it); /etc/velloran/COM57 is set
// aside meanwhile and put back.
#include "ProgramDriver.h"
#include "SetAside.h"
#include "util/TestBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Instance = "COM57";
const fs::path InstanceFolder = "/etc/velloran/" + Instance;

std::string Substituted(std::string text)
{
    const std::map<std::string, std::string> specifiers{
        {"%i", Instance}, {"%t", "/run"}, {"%C", "/var/cache"}};
    for (const auto& [specifier, value] : specifiers)
        for (std::size_t at; (at = text.find(specifier)) != std::string::npos;)
            text.replace(at, specifier.size(), value);
    return text;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The settings of the unit's [Service] section that running it by hand needs,
// with the instance's specifiers filled in. Environment= lines add up.
struct ServiceSettings {
    std::vector<std::string> execStartPre;
    std::vector<std::string> execStart;
    std::string user;
    std::vector<std::string> environment;
    std::vector<std::string> runtimeFolders; // RuntimeDirectory=, CacheDirectory=
};

ServiceSettings ReadUnit(const fs::path& unit)
{
    ServiceSettings settings;
    std::ifstream in(unit);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = Substituted(line.substr(equals + 1));
        if (key == "ExecStartPre")
            settings.execStartPre = Words(value.substr(value.starts_with('+') ? 1 : 0));
        else if (key == "ExecStart")
            settings.execStart = Words(value);
        else if (key == "User")
            settings.user = value;
        else if (key == "Environment")
            for (const std::string& assignment : Words(value))
                settings.environment.push_back(assignment);
        else if (key == "RuntimeDirectory")
            settings.runtimeFolders.push_back("/run/" + value);
        else if (key == "CacheDirectory")
            settings.runtimeFolders.push_back("/var/cache/" + value);
    }
    return settings;
}

TEST(InstalledService, RunsHeadlessAsItsUserAndPrintsAJob)
{
    const char* unitPath = std::getenv("VELLORAN_INSTALLED_UNIT");
    if (unitPath == nullptr || *unitPath == '\0')
        GTEST_SKIP() << "VELLORAN_INSTALLED_UNIT does not name an installed unit "
                        "(tools/package-test installs the package and sets it)";
    const ServiceSettings unit = ReadUnit(unitPath);
    ASSERT_FALSE(unit.execStart.empty()) << "no ExecStart= in " << unitPath;
    ASSERT_FALSE(unit.user.empty()) << "no User= in " << unitPath;
    const passwd* user = ::getpwnam(unit.user.c_str());
    ASSERT_NE(user, nullptr) << "the package did not make the user " << unit.user;

    const SetAside instanceFolder({InstanceFolder});
    // What the test puts there goes before the folder set aside comes back.
    struct RemovedAtEnd {
        ~RemovedAtEnd() { fs::remove_all(InstanceFolder); }
    } const removedAtEnd;
    const TempDir work;
    const PtyPair line;
    // The pty plays a serial device: group dialout, as udev sets them.
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(::chown(line.slavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(line.slavePath().c_str(), 0660), 0);
    // The printer file's folder belongs to the service's user, who may pass
    // through the test's folder to it.
    fs::permissions(work.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const fs::path printerFolder = work / "printer";
    fs::create_directory(printerFolder);
    ASSERT_EQ(::chown(printerFolder.c_str(), user->pw_uid, user->pw_gid), 0);
    const fs::path printer = printerFolder / "printer.out";
    fs::create_directories(InstanceFolder);
    WriteFileBytes(InstanceFolder / "QUARVEN_PRINT.Ini", ConfigurationFor(57, printer));
    fs::create_symlink(line.slavePath(), InstanceFolder / Instance);
    // What systemd makes before it starts the command.
    for (const std::string& folder : unit.runtimeFolders) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
    }
    if (!unit.execStartPre.empty())
        OutputOf(unit.execStartPre, EnvironmentWith({}));

    std::vector<std::string> argv{"setpriv", "--reuid=" + unit.user, "--regid=" + unit.user, "--init-groups",
                                  "--no-new-privs", "env", "-i"};
    argv.insert(argv.end(), unit.environment.begin(), unit.environment.end());
    argv.insert(argv.end(), unit.execStart.begin(), unit.execStart.end());
    const fs::path errorsFile = work / "stderr.txt";
    const int errors = ::open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errors, 0);
    Process service(argv, EnvironmentWith({}), -1, errors);
    ::close(errors);
    const auto Errors = [&] { return ReadFileBytes(errorsFile); };
    ASSERT_TRUE(WaitUntil([&] { return Errors().find("velloran: COM57: Waiting for Data..\n") != std::string::npos; },
                          20s))
        << Errors();

    const std::string job = AllByteValues(4);
    line.send(job);
    EXPECT_TRUE(WaitForSize(printer, job.size(), 10s)) << SizeOrZero(printer) << " bytes printed; " << Errors();
    EXPECT_EQ(ReadFileBytes(printer), job);

    ::kill(service.Pid(), SIGTERM);
    const std::optional<int> status = service.WaitForExit(20s);
    EXPECT_EQ(status ? DescribeStatus(*status) : "still running", "exit code 0") << Errors();
    EXPECT_NE(Errors().find("velloran: COM57: Test Mode\n"), std::string::npos) << Errors();
    EXPECT_TRUE(fs::is_directory("/var/spool/velloran/" + Instance)) << "ExecStartPre made no spool folder";
    for (const std::string& folder : unit.runtimeFolders)
        fs::remove_all(folder);
}

} // namespace
