/*
 * Runs a separate cupsd for a test: the constructor picks a port, writes the configuration into a
 * temporary folder and starts the scheduler. The other methods reach it through the unix socket in
 * that folder, with lpadmin for changes and libcups for reading jobs. Start returns only after
 * lpstat has had its answer, so a caller can use the scheduler at once. The configuration files
 * and queues stay in the folder across Stop and Start, which is how a changed setting takes effect
 * without losing queues.
 */
#include "util/PrivateCupsd.h"

#include "util/WaitUntil.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <algorithm>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// With a socket path, -h sends lpadmin to this scheduler and not to the system's. OutputOf throws
// on a non-zero exit code, so a refused change does not pass unnoticed.
std::string Lpadmin(const std::string& socketPath, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"lpadmin", "-h", socketPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return OutputOf(argv, EnvironmentWith({}));
}

} // namespace

std::uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 from the zeroing, which makes bind choose a free one; getsockname then
    // reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // A failed socket call needs no check of its own: bind on -1 fails and ends in the same
    // exception.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0
                       && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    if (!bound)
        throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

PrivateCupsd::PrivateCupsd() : port_(FreeLoopbackPort())
{
    const fs::path root = dir_.path();
    // Backends run as the user lp, which must reach the folder.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                              | fs::perms::others_read | fs::perms::others_exec);
    for (const char* folder : {"spool", "cache", "state", "tmp", "log"})
        fs::create_directory(root / folder);
    dir_.writeFile("cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
                                 "Listen " + SocketPath() + "\n"
                                 "LogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // Spool, state, cache and logs all lie under root, apart from those of an installed CUPS.
    // ServerRoot is also where cupsd saves its queues, so they are found again after a restart.
    dir_.writeFile("cups-files.conf", "ServerRoot " + root.string() + "\n"
                                      "StateDir " + (root / "state").string() + "\n"
                                      "CacheDir " + (root / "cache").string() + "\n"
                                      "RequestRoot " + (root / "spool").string() + "\n"
                                      "TempDir " + (root / "tmp").string() + "\n"
                                      "ErrorLog " + (root / "log/error_log").string() + "\n"
                                      "AccessLog " + (root / "log/access_log").string() + "\n"
                                      "PageLog " + (root / "log/page_log").string() + "\n"
                                      "FileDevice No\nUser lp\nGroup lp\nSystemGroup root\n");
    // Raw jobs pass through unfiltered.
    dir_.writeFile("raw.types", "application/octet-stream\n");
    // The 0 is the conversion's cost and "-" stands for no filter program.
    dir_.writeFile("raw.convs", "application/octet-stream application/vnd.cups-raw 0 -\n");
    Start();
}

void PrivateCupsd::Start()
{
    const fs::path root = dir_.path();
    // With -f cupsd stays in the foreground, so the pid held by Process is the scheduler's own and
    // signals reach it. Call Stop before starting again: the new process is launched before the
    // old Process object is destroyed, and both would want the same port and socket.
    cupsd_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", (root / "cupsd.conf").string(), "-s",
                                 (root / "cups-files.conf").string()},
        EnvironmentWith({}));
    const bool answers = WaitUntil(
        [&] {
            // While the scheduler is not up, lpstat may fail and OutputOf throw; that counts as
            // "not yet", and WaitUntil goes on.
            try {
                return OutputOf({"lpstat", "-h", SocketPath(), "-r"}, EnvironmentWith({})) == "scheduler is running\n";
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(20));
    if (!answers)
        throw std::runtime_error("the private cupsd does not answer: " + Log());
}

// Once this returns the process is gone and reaped, because reset runs the Process destructor,
// which kills what outlived the 5 seconds. Without a running scheduler it does nothing, so the
// destructor may follow an explicit Stop.
void PrivateCupsd::Stop()
{
    if (cupsd_)
        cupsd_->Stop(std::chrono::seconds(5));
    cupsd_.reset();
}

PrivateCupsd::~PrivateCupsd()
{
    Stop();
}

// The order of the options matters: -E after -p enables the queue and lets it accept jobs, while
// before -p it would ask for encryption. No driver is named, which leaves the queue raw.
void PrivateCupsd::AddRawQueue(const std::string& name, const std::string& deviceUri) const
{
    Lpadmin(SocketPath(), {"-p", name, "-v", deviceUri, "-E"});
}

void PrivateCupsd::RequirePasswordFor(const std::string& name)
{
    // The old text is written back in front of the new block, so blocks added for other queues
    // remain.
    const std::string conf = ReadFileBytes(dir_ / "cupsd.conf");
    dir_.writeFile("cupsd.conf", conf + "<Location /printers/" + name + ">\n  AuthType Basic\n  Require valid-user\n"
                                        "  Order allow,deny\n  Allow all\n</Location>\n");
    Stop();
    Start();
}

std::string PrivateCupsd::Log() const
{
    // With the error code, exists does not throw. An absent log gives an empty string, so Start
    // can still build its message when cupsd ended before logging.
    std::error_code error;
    return fs::exists(dir_ / "log/error_log", error) ? ReadFileBytes(dir_ / "log/error_log") : std::string();
}

std::vector<std::string> PrivateCupsd::JobTitles(const std::string& queue) const
{
    http_t* http = httpConnect2(SocketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http)
        throw std::runtime_error("the private cupsd does not answer");
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, not just the caller's. On failure the count is -1: the
    // loop is skipped and the result is empty, as for a queue without jobs.
    const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::pair<int, std::string>> found;
    for (int i = 0; i < count; ++i)
        found.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(count, jobs);
    httpClose(http);
    // Pairs sort by job id first, and ids grow with each new job: (7, "b") and (3, "a") come out
    // as "a", "b".
    std::sort(found.begin(), found.end());
    std::vector<std::string> titles;
    for (auto& [id, title] : found)
        titles.push_back(std::move(title));
    return titles;
}
