// The real program with --headless on a box without a display: it prints from
// the start, says every status on standard error, tells a service manager
// listening on NOTIFY_SOCKET that it is ready and how it stands, ends a job
// well on SIGTERM, and exits non-zero only when it cannot run at all.
#include "ProgramDriver.h"

#include "util/JobListener.h"
#include "util/PrivateCupsd.h"
#include "util/ReadFd.h"
#include "util/TestBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// A service manager's notify socket: an AF_UNIX datagram socket the test binds.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path.string());
    }
    ~NotifySocket() { ::close(fd_); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const fs::path& Path() const { return path_; }
    // Receives messages until one `matches`, for at most `limit`. Every one
    // received is kept in Messages().
    template <class Matches>
    bool WaitFor(Matches matches, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got < 0)
                return false;
            messages_.emplace_back(buffer, static_cast<std::size_t>(got));
            if (matches(messages_.back()))
                return true;
        }
    }
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    fs::path path_;
    int fd_ = -1;
    std::vector<std::string> messages_;
};

std::string Joined(const std::vector<std::string>& messages)
{
    std::string all;
    for (const std::string& message : messages)
        all += message + "\n";
    return all;
}

// The program installed in a folder of its own, COM2 on a pty, started with
// --headless where no display is to be had, its standard error in a file.
class Headless : public ::testing::Test {
protected:
    void Start(const std::string& printerDevice, const std::vector<std::string>& extraEnvironment = {},
               const std::vector<std::string>& arguments = {"--headless"})
    {
        InstallProgramFolder(folder, 2, 9600, printer);
        folder.writeFile("QUARVEN_PRINT.Ini",
                         "[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + printerDevice + "\n" + moreSettings);
        fs::create_symlink(line.slavePath(), folder / "COM2");
        Run(arguments, extraEnvironment);
    }

    void Run(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<std::string> argv = launcher;
        argv.push_back((folder / "QUARVEN_PRINT.EXE").string());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Without --headless this would end at once: there is no display.
        std::vector<std::string> overrides{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"};
        overrides.insert(overrides.end(), extraEnvironment.begin(), extraEnvironment.end());
        const int errors = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(errors, 0);
        program = std::make_unique<Process>(argv, EnvironmentWith(overrides), -1, errors);
        ::close(errors);
    }

    fs::path JobFolder() const { return folder / "jobs/COM2"; }
    // Starts the program printing to a FIFO whose reading end (returned,
    // non-blocking; -1 on failure) stays open across runs, as a device does.
    int StartPrintingToAFifo(const std::vector<std::string>& extraEnvironment = {})
    {
        const fs::path fifo = folder / "printer.fifo";
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            return -1;
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        Start(fifo.string(), extraEnvironment);
        if (!WaitForLine("velloran: COM2: Waiting for Data..")) {
            ::close(reader);
            return -1;
        }
        return reader;
    }
    void Kill()
    {
        ::kill(program->Pid(), SIGKILL);
        EXPECT_TRUE(program->WaitForExit(10s).has_value());
    }
    std::string Errors() const { return fs::exists(stderrFile) ? ReadFileBytes(stderrFile) : std::string(); }
    bool WaitForLine(const std::string& line, std::chrono::milliseconds limit = 20s) const
    {
        return WaitUntil([&] { return Errors().find(line + "\n") != std::string::npos; }, limit);
    }
    // Sends `signal` and describes how the program ended.
    std::string Terminate(int signal = SIGTERM)
    {
        ::kill(program->Pid(), signal);
        const std::optional<int> status = program->WaitForExit(20s);
        return status ? DescribeStatus(*status) : std::string("still running 20 s after SIG") + sigabbrev_np(signal);
    }

    const TempDir folder;
    const PtyPair line;
    const fs::path printer = folder / "printer.out";
    const fs::path stderrFile = folder / "stderr.txt";
    std::unique_ptr<Process> program;
    std::vector<std::string> launcher; // a program that starts it, e.g. nohup
    std::string moreSettings;          // lines added to the configuration by Start
};

TEST_F(Headless, PrintsAJobToAFileFromTheStartAndSaysEachStatus)
{
    Start(printer.string());
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();
    const std::string job = AllByteValues(12);
    line.send(job);
    EXPECT_TRUE(WaitForSize(printer, job.size(), 10s)) << SizeOrZero(printer) << " bytes printed";
    ASSERT_TRUE(WaitForLine("velloran: COM2: Print Complete")) << Errors();
    EXPECT_EQ(ReadFileBytes(printer), job);

    EXPECT_EQ(Terminate(), "exit code 0");
    const std::string errors = Errors();
    const auto waiting = errors.find("COM2: Waiting for Data..");
    const auto printing = errors.find("COM2: Printing....");
    const auto complete = errors.find("COM2: Print Complete");
    const auto signal = errors.find("velloran: SIGTERM: ending as when the window is closed");
    const auto testMode = errors.find("velloran: COM2: Test Mode\n");
    EXPECT_TRUE(waiting < printing && printing < complete && complete < signal && signal < testMode) << errors;
}

// The terminal it was started from going away (a remote shell closed: SIGHUP)
// ends it as SIGTERM does, in order, not in the middle of a job.
TEST_F(Headless, SighupEndsItAsSigtermDoes)
{
    Start(printer.string());
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();
    const std::string job = AllByteValues(4);
    line.send(job);
    ASSERT_TRUE(WaitForLine("velloran: COM2: Printing....")) << Errors();
    EXPECT_EQ(Terminate(SIGHUP), "exit code 0");
    EXPECT_THAT(Errors(), HasSubstr("velloran: SIGHUP: ending as when the window is closed\n"));
    EXPECT_EQ(ReadFileBytes(printer), job);
}

// Started with SIGHUP ignored (nohup), it is kept so: the program prints on
// after its terminal went away.
TEST_F(Headless, SighupIgnoredAtStartStaysIgnored)
{
    launcher = {"nohup"};
    Start(printer.string());
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();
    ::kill(program->Pid(), SIGHUP);
    const std::string job = AllByteValues(4);
    line.send(job);
    ASSERT_TRUE(WaitForLine("velloran: COM2: Print Complete")) << Errors();
    EXPECT_EQ(ReadFileBytes(printer), job);
    EXPECT_EQ(Terminate(), "exit code 0");
    EXPECT_THAT(Errors(), Not(HasSubstr("SIGHUP")));
}

// The configuration and the port links come from the folder --config names,
// whatever lies beside the program.
TEST_F(Headless, TakesItsConfigurationFromTheFolderNamed)
{
    InstallProgramFolder(folder, 3, 9600, folder / "not-this-printer.out");
    const fs::path instance = folder / "instance";
    fs::create_directory(instance);
    WriteFileBytes(instance / "QUARVEN_PRINT.Ini", ConfigurationFor(2, printer));
    fs::create_symlink(line.slavePath(), instance / "COM2");
    Run({"--config", instance.string(), "--headless"});
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();

    const std::string job = AllByteValues(2);
    line.send(job);
    EXPECT_TRUE(WaitForSize(printer, job.size(), 10s)) << SizeOrZero(printer) << " bytes printed";
    EXPECT_EQ(ReadFileBytes(printer), job);
    EXPECT_EQ(Terminate(), "exit code 0");
}

// A printer that cannot be opened at start leaves it in print mode, and the
// journal says why, once. Ended meanwhile, the program leaves the job in its
// folder and says so; the next start prints it.
TEST_F(Headless, APrinterThatCannotBeOpenedKeepsTheJobsForWhenItCan)
{
    const fs::path printerFolder = folder / "no-such-folder";
    const std::string printer = (printerFolder / "printer.out").string();
    Start(printer);
    const std::string failure = "velloran: File not found (" + printer + ": open): No such file or directory\n";
    ASSERT_TRUE(WaitUntil([&] { return Errors().find(failure) != std::string::npos; })) << Errors();
    EXPECT_THAT(Errors(), HasSubstr("velloran: COM2: Waiting for Data..\n"));
    const std::string job = "kept while the printer is away\f";
    line.send(job);
    ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(JobFolder()) == job.size(); })) << Errors();
    std::this_thread::sleep_for(2s); // tried again meanwhile, quietly
    EXPECT_EQ(Terminate(), "exit code 0");
    const std::string errors = Errors();
    EXPECT_EQ(errors.find(failure), errors.rfind(failure)) << errors;
    EXPECT_THAT(errors,
                HasSubstr("velloran: File not found: " + std::to_string(job.size())
                          + " bytes wait in the job folder for the next START PRINT or start"));
    EXPECT_FALSE(fs::exists(printerFolder));
    EXPECT_EQ(JobBytesKept(JobFolder()), job.size());

    fs::create_directory(printerFolder);
    Run({"--headless"});
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(printer) == job; })) << Errors();
    EXPECT_EQ(Terminate(), "exit code 0");
}

// A network printer not yet up when the program starts (a power cut brought
// both back): the jobs sent meanwhile wait in the folder and reach it, in
// order and once, when it comes, each as a job of its own.
TEST_F(Headless, JobsSentBeforeTheNetworkPrinterComesArePrintedInOrderOnce)
{
    JobListener printerPort;
    printerPort.GoDown();
    Start("socket://" + printerPort.Address());
    ASSERT_TRUE(WaitUntil([&] { return Errors().find("Printer not reachable") != std::string::npos; })) << Errors();
    const std::string first = "first job\f" + AllByteValues(4);
    const std::string second = "second job\f";
    line.send(first);
    ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(JobFolder()) == first.size(); })) << Errors();
    // Past the second tick after the first job: that one is quiet, and ends it.
    std::this_thread::sleep_for(12s);
    line.send(second);
    ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(JobFolder()) == first.size() + second.size(); })) << Errors();

    printerPort.ComeBack();
    ASSERT_TRUE(WaitForLine("velloran: COM2: Print Complete", 40s)) << Errors();
    EXPECT_EQ(printerPort.Jobs(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(Terminate(), "exit code 0");
    EXPECT_EQ(JobBytesKept(JobFolder()), 0u);
}

// SIGTERM (a stop, a reboot) while a network printer that was there is gone:
// the job stays in the folder, the journal says how much waits, and the
// next start prints it.
TEST_F(Headless, SigtermWhileThePrinterIsGoneKeepsTheJobForTheNextStart)
{
    JobListener printerPort;
    Start("socket://" + printerPort.Address());
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();
    printerPort.GoDown();
    const std::string job = "printer gone\f" + AllByteValues(8);
    line.send(job);
    ASSERT_TRUE(WaitUntil([&] { return Errors().find("Printer not reachable") != std::string::npos; })) << Errors();
    ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(JobFolder()) == job.size(); })) << Errors();
    EXPECT_EQ(Terminate(), "exit code 0");
    EXPECT_THAT(Errors(),
                HasSubstr(": " + std::to_string(job.size())
                          + " bytes wait in the job folder for the next START PRINT or start"));
    EXPECT_EQ(JobBytesKept(JobFolder()), job.size());

    printerPort.ComeBack();
    Run({"--headless"});
    ASSERT_TRUE(WaitUntil([&] { return printerPort.Jobs().size() == 1; }, 30s)) << Errors();
    EXPECT_EQ(printerPort.Jobs(), std::vector<std::string>{job});
    EXPECT_EQ(Terminate(), "exit code 0");
}

// Killed (kill -9) after a device took a job's last byte, before the idle
// tick ended the job: the next start does not print it again.
TEST_F(Headless, AJobTheDeviceHadWholeIsNotPrintedAgainAfterAKill)
{
    const int reader = StartPrintingToAFifo();
    ASSERT_GE(reader, 0) << Errors();
    const std::string job = "the only copy\f" + AllByteValues(4);
    line.send(job);
    EXPECT_EQ(ReadUpTo(reader, job.size(), 5s), job);
    std::this_thread::sleep_for(1s); // as a crash comes, seconds after the last byte; the tick is 5 s
    Kill();
    ASSERT_THAT(Errors(), ::testing::Not(HasSubstr("Print Complete"))) << "killed too late to tell";
    EXPECT_EQ(JobBytesKept(JobFolder()), job.size()) << "the job's end had not been seen";

    Run({"--headless"});
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();
    line.send("next job\f");
    EXPECT_EQ(ReadUpTo(reader, job.size() + 9, 5s), "next job\f");
    ASSERT_TRUE(WaitForLine("velloran: COM2: Print Complete")) << Errors();
    EXPECT_TRUE(WaitUntil([&] { return JobBytesKept(JobFolder()) == 0; }));
    EXPECT_EQ(Terminate(), "exit code 0");
    ::close(reader);
}

// Killed while a device had taken part of a job: the next start goes on
// from the first byte the device did not take, so it gets every byte once.
TEST_F(Headless, AJobCutShortByAKillGoesOnWhereTheDeviceStopped)
{
    const int reader = StartPrintingToAFifo();
    ASSERT_GE(reader, 0) << Errors();
    const std::string job = RandomBytes(256 * 1024, 11); // more than the FIFO holds
    line.send(job);
    ASSERT_TRUE(WaitUntil([&] { return JobBytesKept(JobFolder()) == job.size(); }, 30s)) << Errors();
    std::string printed = ReadUpTo(reader, 100 * 1024, 5s); // then the reader stops, the FIFO fills
    std::this_thread::sleep_for(1s);
    Kill();
    printed += ReadUpTo(reader, job.size(), 1s); // what the FIFO took before the kill
    ASSERT_LT(printed.size(), job.size()) << "the device had it all: nothing was cut";

    Run({"--headless"});
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors(); // the device is open
    printed += ReadUpTo(reader, job.size() - printed.size(), 10s);
    EXPECT_EQ(printed.size(), job.size()) << Errors();
    EXPECT_TRUE(printed == job) << "not every byte once, in order";
    EXPECT_EQ(Terminate(), "exit code 0");
    ::close(reader);
}

TEST_F(Headless, PrintsAJobToAPrintQueue)
{
    JobListener printerPort;
    PrivateCupsd cupsd;
    cupsd.AddRawQueue("relay", "socket://" + printerPort.Address());
    Start("cups:relay", {"CUPS_SERVER=" + cupsd.SocketPath()});
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();

    const std::string job = "queued job\r\n\f" + AllByteValues(4);
    line.send(job);
    ASSERT_TRUE(WaitForLine("velloran: COM2: Print Complete")) << Errors();
    ASSERT_TRUE(WaitUntil([&] { return !printerPort.Jobs().empty(); }, 30s)) << cupsd.Log();
    EXPECT_EQ(printerPort.Jobs(), std::vector<std::string>{job});
    EXPECT_EQ(Terminate(), "exit code 0");
}

// Ended in the middle of a job, the program ends the job with what it took,
// as closing its window does: the print queue prints it. (A program killed
// instead leaves CUPS an unfinished document, which it throws away.) CUPS
// passes a job on to the printer only once its document has ended.
TEST_F(Headless, SigtermInTheMiddleOfAJobPrintsWhatWasTaken)
{
    JobListener printerPort;
    PrivateCupsd cupsd;
    cupsd.AddRawQueue("relay", "socket://" + printerPort.Address());
    NotifySocket manager(folder / "notify");
    Start("cups:relay", {"CUPS_SERVER=" + cupsd.SocketPath(), "NOTIFY_SOCKET=" + manager.Path().string()});
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();

    // 2 KiB: the status says so once the program has taken all of it.
    const std::string firstPart = AllByteValues(8);
    line.send(firstPart);
    const std::string taken = "STATUS=Printing COM2 job 1 to cups:relay, 2 KiB";
    ASSERT_TRUE(manager.WaitFor([&](const std::string& m) { return m == taken; }, 20s))
        << Joined(manager.Messages()) << Errors();

    EXPECT_EQ(Terminate(), "exit code 0");
    ASSERT_TRUE(WaitUntil([&] { return !printerPort.Jobs().empty(); }, 30s)) << cupsd.Log();
    EXPECT_EQ(printerPort.Jobs(), std::vector<std::string>{firstPart});
}

TEST_F(Headless, TellsTheServiceManagerItIsReadyAndHowItStands)
{
    NotifySocket manager(folder / "notify");
    Start(printer.string(), {"NOTIFY_SOCKET=" + manager.Path().string()});
    ASSERT_TRUE(manager.WaitFor([](const std::string& m) { return m == "READY=1"; }, 20s))
        << Joined(manager.Messages()) << Errors();
    EXPECT_THAT(Joined(manager.Messages()),
                HasSubstr("STATUS=COM2 waiting for data to print to " + printer.string() + "\n"));

    const std::string job = AllByteValues(12); // 3 KiB
    line.send(job);
    const std::string printed = "STATUS=Printed COM2 job 1 to " + printer.string() + ", 3 KiB; waiting for data";
    ASSERT_TRUE(manager.WaitFor([&](const std::string& m) { return m == printed; }, 20s))
        << Joined(manager.Messages()) << Errors();
    EXPECT_THAT(Joined(manager.Messages()), HasSubstr("STATUS=Printing COM2 job 1 to " + printer.string() + ", "));
    EXPECT_EQ(Terminate(), "exit code 0");
}

// The size the service manager is told of a job counts each byte once, also
// while a printer that takes nothing holds the port back (the job folder's
// limit reached): bytes that wait on the port meanwhile are noticed again and
// again, and once more when they are taken.
TEST_F(Headless, TheSizeToldOfAJobThePrinterHeldBackCountsEachByteOnce)
{
    moreSettings = "SPOOLLIMIT=1\n";
    NotifySocket manager(folder / "notify");
    const int reader = StartPrintingToAFifo({"NOTIFY_SOCKET=" + manager.Path().string()});
    ASSERT_GE(reader, 0) << Errors();
    const std::string job = RandomBytes(3 * 1024 * 1024, 3);
    std::thread remote([&] { line.send(job); });
    std::this_thread::sleep_for(1500ms); // the FIFO full, the folder's MiB waiting
    const std::string printed = ReadUpTo(reader, job.size(), 60s);
    remote.join();
    EXPECT_TRUE(printed == job) << printed.size() << " of " << job.size() << " bytes, or not in order";

    const std::string said = "STATUS=Printed COM2 job 1 to " + (folder / "printer.fifo").string() + ", 3072 KiB";
    EXPECT_TRUE(manager.WaitFor([&](const std::string& m) { return m.starts_with(said + ";"); }, 20s))
        << Joined(manager.Messages()) << Errors();
    EXPECT_EQ(Terminate(), "exit code 0");
    ::close(reader);
}

// A password in the printer's address appears neither on standard error nor
// in what the service manager is told: it is masked there as on the window.
TEST_F(Headless, APasswordInThePrintersAddressIsMaskedInEveryLineAndStatus)
{
    NotifySocket manager(folder / "notify");
    Start("ipp://alice:S3cretPW@127.0.0.1:1/printers/q", {"NOTIFY_SOCKET=" + manager.Path().string()});
    const std::string waiting = "STATUS=COM2 waiting for data to print to ipp://alice:***@127.0.0.1:1/printers/q";
    ASSERT_TRUE(manager.WaitFor([&](const std::string& m) { return m == waiting; }, 20s))
        << Joined(manager.Messages()) << Errors();
    // the printer refused
    ASSERT_TRUE(WaitUntil([&] { return Errors().find("Printer not reachable") != std::string::npos; })) << Errors();
    EXPECT_EQ(Terminate(), "exit code 0");
    manager.WaitFor([](const std::string&) { return false; }, 500ms); // what came meanwhile
    EXPECT_THAT(Errors(), ::testing::Not(HasSubstr("S3cretPW")));
    EXPECT_THAT(Joined(manager.Messages()), ::testing::Not(HasSubstr("S3cretPW")));
}

TEST_F(Headless, WithoutNotifySocketNothingIsSent)
{
    // The socket exists, but the program is not told of it.
    NotifySocket manager(folder / "notify");
    Start(printer.string());
    ASSERT_TRUE(WaitForLine("velloran: COM2: Waiting for Data..")) << Errors();
    EXPECT_FALSE(manager.WaitFor([](const std::string&) { return true; }, 1s)) << Joined(manager.Messages());
    EXPECT_EQ(Terminate(), "exit code 0");
}

struct CannotRunCase {
    std::string name;
    std::string configuration; // "" for none
    std::vector<std::string> arguments;
    std::string status;
    std::string line; // on standard error
};

void PrintTo(const CannotRunCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeadlessCannotRun : public Headless, public ::testing::WithParamInterface<CannotRunCase> {};

TEST_P(HeadlessCannotRun, ExitsWithTheReason)
{
    const CannotRunCase& c = GetParam();
    InstallProgramFolder(folder, 2, 9600, printer);
    fs::remove(folder / "QUARVEN_PRINT.Ini");
    if (!c.configuration.empty())
        folder.writeFile("QUARVEN_PRINT.Ini", c.configuration);
    fs::create_symlink(line.slavePath(), folder / "COM2");
    const auto inFolder = [&](std::string text) {
        if (const auto at = text.find("@FOLDER@"); at != std::string::npos)
            text.replace(at, 8, folder.path().string());
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(inFolder(argument));
    Run(arguments);

    const std::optional<int> status = program->WaitForExit(20s);
    ASSERT_TRUE(status) << "still running: " << Errors();
    EXPECT_EQ(DescribeStatus(*status), c.status);
    EXPECT_THAT(Errors(), HasSubstr(inFolder(c.line)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlessCannotRun,
    ::testing::Values(
        CannotRunCase{"PortZero", "[QUARVEN]\nCOMPORTNO=0\nBAUD=9600\n", {"--headless"}, "exit code 1",
                      "velloran: Invalid port number (COM0) (COM0: no device name)\n"
                      "velloran: Not started: the serial port cannot be used."},
        CannotRunCase{"PortNumberNoNumber", "[QUARVEN]\nCOMPORTNO=two\n", {"--headless"}, "exit code 1",
                      "velloran: 'two' is not a valid integer value\nvelloran: Not started:"},
        CannotRunCase{"ConfigurationFolderWithoutTheFile", "", {"--headless", "--config", "@FOLDER@"}, "exit code 1",
                      "velloran: Not started: the configuration file @FOLDER@/QUARVEN_PRINT.Ini cannot be read: "
                      "No such file or directory\n"},
        CannotRunCase{"ConfigWithoutFolder", "", {"--headless", "--config"}, "exit code 2",
                      "velloran: Usage: velloran [--headless] [--config FOLDER]\n"}),
    [](const ::testing::TestParamInfo<CannotRunCase>& info) { return info.param.name; });

} // namespace
