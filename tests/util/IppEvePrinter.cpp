/*
 * Runs ippeveprinter as a child process beside a private D-Bus daemon and questions it over IPP.
 * Construction brings up the bus, then the printer, and returns once a Get-Jobs request succeeds;
 * the same start step serves a restart. The temporary folder is the shared state: it holds the bus
 * socket, both logs and the spool, from which received documents are read straight off the disk.
 * The job list, by contrast, comes from the running printer, so it fails while that is paused.
 */
#include "util/IppEvePrinter.h"

#include "util/PrivateCupsd.h"
#include "util/WaitUntil.h"

#include <cups/cups.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

} // namespace

IppEvePrinter::IppEvePrinter(const std::string& formats, const std::string& model)
    : formats_(formats), model_(model), port_(FreeLoopbackPort())
{
    fs::create_directory(dir_ / "spool");
    dir_.writeFile("bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>system</type><listen>unix:path=" + (dir_ / "bus.sock").string()
                       + "</listen><auth>EXTERNAL</auth>\n"
                         "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy>\n"
                         "</busconfig>\n");
    const UniqueFd log(::open((dir_ / "bus.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf").string()},
        EnvironmentWith({}), log.get(), log.get());
    // The socket file shows that the daemon has bound its address, which the printer is given in
    // its environment by Start.
    if (!WaitUntil([&] { return fs::exists(dir_ / "bus.sock"); }, std::chrono::seconds(10)))
        throw std::runtime_error("the private D-Bus does not start: " + ReadFileBytes(dir_ / "bus.log"));
    Start();
}

IppEvePrinter::~IppEvePrinter()
{
    // A process stopped by Pause handles no catchable signal until it is continued, so it is woken
    // before being asked to end; for a running one SIGCONT changes nothing. The printer ends
    // before the bus it is connected to.
    if (printer_) {
        ::kill(printer_->Pid(), SIGCONT);
        printer_->Stop(std::chrono::seconds(5));
    }
    if (bus_)
        bus_->Stop(std::chrono::seconds(5));
}

std::string IppEvePrinter::Uri() const
{
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print";
}

void IppEvePrinter::Start()
{
    // O_APPEND keeps the output of the run before a Restart, so Log covers every run of this
    // object.
    const UniqueFd log(::open((dir_ / "printer.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    // "-c true" prints a document by doing nothing with it, at once.
    std::vector<std::string> argv{"/usr/sbin/ippeveprinter", "-p", std::to_string(port_), "-n", "localhost", "-r",
                                  "off", "-k", "-d", (dir_ / "spool").string(), "-c", "/bin/true"};
    if (!formats_.empty())
        argv.insert(argv.end(), {"-f", formats_});
    if (!model_.empty())
        argv.insert(argv.end(), {"-m", model_});
    argv.push_back("velloran-test");
    printer_ = std::make_unique<Process>(
        argv, EnvironmentWith({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir_ / "bus.sock").string()}), log.get(),
        log.get());
    // Jobs serves as the probe: it throws until the printer answers, and the last reason is kept
    // for the error message.
    std::string why;
    const bool answers = WaitUntil(
        [&] {
            try {
                Jobs();
                return true;
            } catch (const std::exception& failure) {
                why = failure.what();
                return false;
            }
        },
        std::chrono::seconds(20));
    if (!answers)
        throw std::runtime_error("ippeveprinter does not answer (" + why + "): " + Log());
}

void IppEvePrinter::Pause()
{
    ::kill(printer_->Pid(), SIGSTOP);
}

void IppEvePrinter::Continue()
{
    ::kill(printer_->Pid(), SIGCONT);
}

void IppEvePrinter::Restart()
{
    ::kill(printer_->Pid(), SIGKILL);
    // The old process must be gone before Start, as the new one listens on the same port.
    printer_->WaitForExit(std::chrono::seconds(10));
    printer_.reset();
    Start();
}

std::vector<IppEvePrinter::Job> IppEvePrinter::Jobs() const
{
    Http http(httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr));
    if (!http)
        throw std::runtime_error("ippeveprinter does not answer");
    // Limits each wait on the connection to 5 seconds. A paused printer still gets connections
    // accepted by the system, so the connect limit of 5000 ms above would not catch it.
    httpSetTimeout(http.get(), 5, nullptr, nullptr);
    // Not held in an Ipp: cupsDoRequest frees the request, and a second owner would free it twice.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri().c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const wanted[] = {"job-id", "job-state", "job-name", "document-format-supplied"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    Ipp response(cupsDoRequest(http.get(), request, "/ipp/print"));
    // The successful IPP statuses are numbered up to this one; anything greater is a redirection
    // or an error.
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw std::runtime_error(std::string("Get-Jobs failed: ") + cupsLastErrorString());
    // Each job is a group of its own; groups are parted by a separator (an
    // attribute without a name) or a change of group.
    std::vector<Job> jobs;
    bool inJob = false;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
         attribute = ippNextAttribute(response.get())) {
        // Also skips the operation attributes that open the reply. A reply of operation group, job
        // 1, separator, job 2 clears inJob twice, so each job's first attribute appends a new
        // entry and the rest fill it.
        if (ippGetGroupTag(attribute) != IPP_TAG_JOB || !ippGetName(attribute)) {
            inJob = false;
            continue;
        }
        if (!inJob)
            jobs.emplace_back();
        inJob = true;
        const std::string name = ippGetName(attribute);
        if (name == "job-id")
            jobs.back().id = ippGetInteger(attribute, 0);
        else if (name == "job-state")
            jobs.back().state = ippEnumString("job-state", ippGetInteger(attribute, 0));
        else if (name == "job-name")
            jobs.back().name = ippGetString(attribute, 0, nullptr);
        else if (name == "document-format-supplied")
            jobs.back().format = ippGetString(attribute, 0, nullptr);
    }
    // Sorted by id, so callers need not depend on the order of the reply.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return jobs;
}

std::vector<std::string> IppEvePrinter::Documents() const
{
    // The number that starts the file name is compared as a number: a name starting "10-" sorts
    // after one starting "9-", where plain text order would reverse them. std::stol stops at the
    // first non-digit and throws when there is no leading number.
    std::vector<std::pair<long, fs::path>> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "spool"))
        if (entry.is_regular_file() && entry.path().extension() != ".prn") // ".prn": what "-c" wrote
            files.emplace_back(std::stol(entry.path().filename().string()), entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> documents;
    for (const auto& [id, path] : files)
        documents.push_back(ReadFileBytes(path));
    return documents;
}

std::string IppEvePrinter::Log() const
{
    // With the error code, a failing existence check gives an empty log instead of an exception
    // that would hide the failure being reported.
    std::error_code error;
    return fs::exists(dir_ / "printer.log", error) ? ReadFileBytes(dir_ / "printer.log") : std::string();
}
