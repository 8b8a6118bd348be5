// A print queue (CUPS) or an IPP printer, reached with libcups. Each job is
// created with Create-Job and its one document streamed with Send-Document
// as raw data, so no filter changes a byte; the server prints the job once
// the document is finished.
//
// Exactly once: the id of the job the server made is written into the job
// file's record (JobRecord.h) before the document is sent. Before a job is
// sent again (after a failure, or left by an earlier run), the server is
// asked what became of that job: completed, it is not sent again; canceled,
// aborted or forgotten, it is; held (waiting for a document that will not
// come), or cut short by this program, it is cancelled and sent again; still
// pending or printing with its document whole, it is waited for, for at most
// PrinterTimings::exchange at a time. A document the printer refuses has its
// job cancelled, so that it does not hold the printer.
//
// A printer's own address (not a CUPS queue) is asked at each connect what it
// prints (IppPrinterFormats.h): a rendered job goes as a document it takes,
// and a raw job to a printer that names no serial language brings a warning.
// A CUPS queue converts what it is sent: it gets PDF.
#include "printer/destinations/RemoteDestinations.h"

#include "printer/destinations/IppCredentials.h"
#include "printer/destinations/IppPrinterFormats.h"
#include "printer/destinations/RemoteJobDestination.h"
#include "printer/destinations/SocketProgress.h"
#include "printer/spool/JobRecord.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/ProcessSignals.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// libcups repeats calls the writer's watch signal interrupts; it asks
// KeepWaiting instead every CancelFlag::CheckStep it waits in vain, which
// gives up once an exchange has gone without progress for
// PrinterTimings::exchange, or once the session is cancelled.
constexpr std::size_t SendBytes = 64 * 1024;

// How often a job of an earlier attempt that is still pending or printing is
// asked after.
constexpr std::chrono::milliseconds AskStep{250};

// Keeps the writer's watch signal from this thread while a request is sent
// and answered. libcups waits up to 1 s for a server's "100 Continue" to every
// request without asking KeepWaiting, and starts that wait over in full after
// every signal: with the watch's signals ten times a second, a server that
// never answers would hold the writer for ever. Held back, the signal is
// delivered (and does nothing) once the request is done; every other wait of
// the request asks KeepWaiting.
class WatchSignalHeldBack {
public:
    WatchSignalHeldBack()
    {
        sigset_t watch;
        sigemptyset(&watch);
        sigaddset(&watch, WriteInterruptSignal());
        pthread_sigmask(SIG_BLOCK, &watch, &before_);
    }
    ~WatchSignalHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    WatchSignalHeldBack(const WatchSignalHeldBack&) = delete;
    WatchSignalHeldBack& operator=(const WatchSignalHeldBack&) = delete;

private:
    sigset_t before_;
};

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

std::vector<std::string> StringsOf(ipp_attribute_t* attribute)
{
    std::vector<std::string> values;
    for (int i = 0; i < ippGetCount(attribute); ++i)
        if (const char* value = ippGetString(attribute, i, nullptr))
            values.emplace_back(value);
    return values;
}

// The square resolutions listed, in dots per inch.
std::vector<int> DotsPerInchOf(ipp_attribute_t* attribute)
{
    std::vector<int> resolutions;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        int feed = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int crossFeed = ippGetResolution(attribute, i, &feed, &units);
        if (crossFeed == feed && crossFeed > 0)
            resolutions.push_back(units == IPP_RES_PER_CM ? (crossFeed * 254 + 50) / 100 : crossFeed);
    }
    return resolutions;
}

// What a printer's answer to Get-Printer-Attributes says it prints.
IppPrinterFormats PrinterFormatsIn(ipp_t* response)
{
    IppPrinterFormats formats;
    if (ipp_attribute_t* listed = ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE))
        formats.documentFormats = StringsOf(listed);
    if (ipp_attribute_t* deviceId = ippFindAttribute(response, "printer-device-id", IPP_TAG_TEXT))
        formats.deviceId = ippGetString(deviceId, 0, nullptr);
    formats.pwgResolutions = DotsPerInchOf(
        ippFindAttribute(response, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION));
    formats.pwgTypes = StringsOf(ippFindAttribute(response, "pwg-raster-document-type-supported", IPP_TAG_KEYWORD));
    return formats;
}

class IppDestination : public RemoteJobDestination {
public:
    IppDestination(RemoteAddress address, std::string jobSource, std::string where, const PrinterTimings& timings)
        : RemoteJobDestination(std::move(jobSource), std::move(where), timings), address_(std::move(address))
    {
    }
    ~IppDestination() override { Disconnect(); }

    DocumentFormat RenderedFormat() const override
    {
        return CupsQueue() ? DocumentFormat{DocumentKind::Pdf} : RenderedFormatFor(printerFormats_);
    }

    void SendsAs(const DocumentFormat& format) override { sendsAs_ = format; }

    std::string FormatWarning(const DocumentFormat& format) const override
    {
        if (format.kind != DocumentKind::Raw || CupsQueue())
            return {};
        const std::string reason = RawJobsNotPrintableReason(printerFormats_);
        return reason.empty() ? std::string() : RawJobsNotPrintableMessage(Where(), reason);
    }

protected:
    void Connect() override
    {
        Disconnect();
        const bool local = address_.scheme == "cups";
        if (local)
            cupsSetServer(nullptr); // the client settings as they are now
        const std::string host = local ? cupsServer() : address_.host;
        const int port = local ? ippPort() : address_.port;
        server_ = host.starts_with('/') ? host : host + ":" + std::to_string(port);
        const http_encryption_t encryption = local ? cupsEncryption()
                                             : address_.scheme == "ipps" ? HTTP_ENCRYPTION_ALWAYS
                                                                         : HTTP_ENCRYPTION_IF_REQUESTED;
        ThrowIfCancelled("connect");
        errno = 0;
        // Made without connecting (a limit of 0), so that the wait callback
        // is in place for the connect's TLS handshake too.
        http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, 0, nullptr);
        if (!http_)
            Fail(PrinterNotReachableMessage(server_), errno != 0 ? errno : ECONNREFUSED, "connect");
        AnswerPasswordRequests(http_, address_.user, address_.password);
        httpSetTimeout(http_, std::chrono::duration<double>(CancelFlag::CheckStep).count(), KeepWaiting, this);
        const Deadline connectBy = WaitDeadline(Timings().connect);
        errno = 0;
        StartExchange();
        if (connectBy.Passed()
            || httpReconnect2(http_, static_cast<int>(connectBy.Left(Timings().connect).count()),
                              Cancel().ForLibcups())
                   != 0) {
            const int error = errno != 0 ? errno : ETIMEDOUT;
            const bool tlsFailed = cupsLastError() == IPP_STATUS_ERROR_CUPS_PKI;
            const std::string reason = LastErrorText();
            Disconnect();
            ThrowIfCancelled("connect");
            if (tlsFailed)
                Fail(PrinterTlsFailedMessage(server_, reason), EPROTO, "TLS handshake");
            Fail(PrinterNotReachableMessage(server_), error, "connect");
        }
        if (local)
            FindQueue();
        else
            queueName_ = address_.resource;
        CheckAcceptsJobs();
    }

    bool Connected() const override { return http_ != nullptr; }

    void ReadJobFrom(JobReader reader) override
    {
        RemoteJobDestination::ReadJobFrom(std::move(reader));
        earlierFor_.reset(); // a new job
        earlier_ = {};
    }

    bool PrintedBefore() override
    {
        if (!earlierFor_) { // a job not tried yet in this run: its record tells
            earlierFor_ = JobFile();
            earlier_ = {};
            const std::optional<JobRecord> record = JobFile().empty() ? std::nullopt : ReadJobRecord(JobFile());
            if (record && record->printerJobId > 0 && record->printerUri == printerUri_)
                earlier_ = {record->printerJobId, true}; // how far it went is not known: taken as whole
        }
        if (earlier_.jobId == 0)
            return false;
        const Deadline waitUntil = WaitDeadline(Timings().exchange);
        for (;;) {
            const std::optional<ipp_jstate_t> state = JobState(earlier_.jobId);
            if (!state || *state == IPP_JSTATE_CANCELED || *state == IPP_JSTATE_ABORTED) {
                earlier_ = {};
                return false;
            }
            if (*state == IPP_JSTATE_COMPLETED) {
                // A document cut short by this program printed in part: the
                // job is sent again whole.
                const bool printed = earlier_.documentWhole;
                earlier_ = {};
                return printed;
            }
            if (*state == IPP_JSTATE_HELD || !earlier_.documentWhole) {
                CancelOnPrinter(earlier_.jobId);
                earlier_ = {};
                return false;
            }
            // Pending or printing, its document whole: it is waited for.
            ThrowIfCancelled("Get-Job-Attributes");
            if (waitUntil.Passed())
                Fail(PrinterStalledMessage(), 0, "Get-Job-Attributes"); // asked again at the next try
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(AskStep, waitUntil.Left(AskStep)));
        }
    }

    void StartJob(const std::string& jobName) override
    {
        if (createUnanswered_ == jobName)
            CancelHeldJobsNamed(jobName);
        Ipp create(Request(IPP_OP_CREATE_JOB));
        ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
        createUnanswered_ = jobName;
        Ipp created(Exchange(create.release()));
        if (created)
            createUnanswered_.clear();
        ThrowOnFailure(created.get(), "Create-Job");
        const int jobId = ippGetInteger(ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER), 0);
        RecordJob(jobId);

        Ipp send(Request(IPP_OP_SEND_DOCUMENT));
        ippAddInteger(send.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     JobDocumentFormat().c_str());
        ippAddBoolean(send.get(), IPP_TAG_OPERATION, "last-document", 1);
        StartExchange();
        http_status_t started = HTTP_STATUS_ERROR;
        {
            const WatchSignalHeldBack heldBack;
            started = cupsSendRequest(http_, send.get(), resource_.c_str(), CUPS_LENGTH_VARIABLE);
        }
        if (started != HTTP_STATUS_CONTINUE)
            AnsweredEarly(started, "Send-Document");
    }

    std::size_t Send(std::string_view bytes) override
    {
        bytes = bytes.substr(0, SendBytes);
        StartExchange();
        const http_status_t status = cupsWriteRequestData(http_, bytes.data(), bytes.size());
        if (status != HTTP_STATUS_CONTINUE)
            AnsweredEarly(status, "send");
        return bytes.size();
    }

    void FinishJob() override
    {
        earlier_.documentWhole = true; // its end goes now
        StartExchange();
        Ipp response(cupsGetResponse(http_, resource_.c_str()));
        ThrowIfRefused(response.get(), "end of job");
        ThrowOnFailure(response.get(), "end of job");
        earlier_ = {};
    }

    void Disconnect() override
    {
        if (http_)
            httpClose(http_);
        http_ = nullptr;
    }

private:
    // libcups waited CancelFlag::CheckStep in vain: 1 to wait on, 0 to give up.
    static int KeepWaiting(http_t* http, void* self)
    {
        return static_cast<IppDestination*>(self)->StillWaiting(http) ? 1 : 0;
    }

    bool StillWaiting(http_t* http)
    {
        if (Cancel().Cancelled())
            return false;
        const int unacknowledged = UnacknowledgedSocketBytes(httpGetFd(http));
        if (unacknowledged != unacknowledged_) {
            unacknowledged_ = unacknowledged;
            stalledAt_ = Deadline::In(Timings().exchange);
        }
        return !stalledAt_.Passed();
    }

    // The job the server made for the current job's document is `jobId`:
    // kept in the job's record, on disk for good before the document goes.
    // A record that cannot be written leaves no job behind on the server.
    void RecordJob(int jobId)
    {
        earlierFor_ = JobFile();
        earlier_ = {jobId, false};
        if (JobFile().empty())
            return;
        try {
            JobRecord record = ReadJobRecord(JobFile()).value_or(JobRecord{});
            record.printerUri = printerUri_;
            record.printerJobId = jobId;
            WriteJobRecord(JobFile(), record);
        } catch (const EInOutError&) {
            CancelOnPrinter(jobId);
            earlier_ = {};
            throw;
        }
    }

    // A Create-Job for `jobName` went unanswered: the server may have made
    // the job all the same, and holds it for a document that will not come
    // (a printer that prints one job at a time is blocked by it). Such a job
    // of ours, held and of this name, is cancelled.
    void CancelHeldJobsNamed(const std::string& jobName)
    {
        Ipp request(Request(IPP_OP_GET_JOBS));
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
        ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
        static const char* const wanted[] = {"job-id", "job-name", "job-state"};
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
        Ipp response(Exchange(request.release()));
        ThrowOnFailure(response.get(), "Get-Jobs");
        std::vector<int> held;
        int jobId = 0;
        bool named = false;
        bool isHeld = false;
        // Each job is a group of its own, ended by a separator (an attribute
        // without a name) or the end.
        for (ipp_attribute_t* attribute = ippFirstAttribute(response.get());; attribute = ippNextAttribute(response.get())) {
            const char* name = attribute ? ippGetName(attribute) : nullptr;
            if (!attribute || !name || ippGetGroupTag(attribute) != IPP_TAG_JOB) {
                if (jobId > 0 && named && isHeld)
                    held.push_back(jobId);
                jobId = 0;
                named = isHeld = false;
                if (!attribute)
                    break;
                continue;
            }
            const std::string_view attributeName(name);
            if (attributeName == "job-id")
                jobId = ippGetInteger(attribute, 0);
            else if (attributeName == "job-name")
                named = jobName == (ippGetString(attribute, 0, nullptr) ? ippGetString(attribute, 0, nullptr) : "");
            else if (attributeName == "job-state")
                isHeld = ippGetInteger(attribute, 0) == IPP_JSTATE_HELD;
        }
        for (const int id : held)
            CancelOnPrinter(id);
    }

    // The state of the job `jobId` on the server; none when it knows no such job.
    std::optional<ipp_jstate_t> JobState(int jobId)
    {
        Ipp request(Request(IPP_OP_GET_JOB_ATTRIBUTES));
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
        Ipp response(Exchange(request.release()));
        if (response && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return std::nullopt;
        ThrowOnFailure(response.get(), "Get-Job-Attributes");
        ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
        if (!state)
            return std::nullopt;
        return static_cast<ipp_jstate_t>(ippGetInteger(state, 0));
    }

    // Cancels the job `jobId` on the server, connecting again when the
    // connection was dropped; a server that cannot be asked is left as it is.
    void CancelOnPrinter(int jobId)
    {
        try {
            if (!Connected())
                Connect();
            Ipp request(Request(IPP_OP_CANCEL_JOB));
            ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
            Ipp response(Exchange(request.release()));
        } catch (const EInOutError&) {
        }
    }

    // The server answered before the document's end (`status` is not
    // "100 Continue"): its answer is read, a refusal most often, and thrown.
    [[noreturn]] void AnsweredEarly(http_status_t status, const char* step)
    {
        Ipp response;
        if (status == HTTP_STATUS_OK) {
            StartExchange();
            const WatchSignalHeldBack heldBack;
            response.reset(cupsGetResponse(http_, resource_.c_str()));
        }
        ThrowIfRefused(response.get(), step);
        ThrowOnFailure(response.get(), step);
        const int error = http_ ? httpError(http_) : 0;
        Disconnect();
        Fail(PrinterNotReachableMessage(server_), error != 0 ? error : EIO, step);
    }

    // A client error answered to the job's document: the printer will not
    // take it. The job it made is cancelled, and the refusal thrown with the
    // printer's reason.
    void ThrowIfRefused(ipp_t* response, const char* step)
    {
        const ipp_status_t status = cupsLastError();
        const bool refused = response && status >= IPP_STATUS_ERROR_BAD_REQUEST && status < IPP_STATUS_ERROR_INTERNAL
                             && status != IPP_STATUS_ERROR_NOT_AUTHENTICATED
                             && status != IPP_STATUS_ERROR_NOT_FOUND
                             && status != IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
        if (!refused || earlier_.jobId == 0)
            return;
        const std::string reason = LastErrorText().empty() ? ippErrorString(status) : LastErrorText();
        const int jobId = earlier_.jobId;
        earlier_ = {};
        Disconnect(); // the connection is in the middle of the refused request
        CancelOnPrinter(jobId);
        Disconnect();
        Fail(PrinterRefusedJobMessage(queueName_, reason), EIO, step);
    }

    // Sends `request` (taking it) and reads the answer: null when none came.
    ipp_t* Exchange(ipp_t* request)
    {
        StartExchange();
        const WatchSignalHeldBack heldBack;
        return cupsDoRequest(http_, request, resource_.c_str());
    }

    // An exchange with the server begins: its limit counts from now.
    void StartExchange()
    {
        stalledAt_ = Deadline::In(Timings().exchange);
        unacknowledged_ = -1;
    }

    // "cups:" alone is the server's default queue.
    void FindQueue()
    {
        queueName_ = address_.queue;
        if (queueName_.empty()) {
            StartExchange();
            cups_dest_t* dest = nullptr;
            {
                const WatchSignalHeldBack heldBack;
                dest = cupsGetNamedDest(http_, nullptr, nullptr);
            }
            if (!dest) {
                Disconnect();
                Fail(NoDefaultPrinterQueueMessage(), ENOENT, "CUPS-Get-Default");
            }
            queueName_ = dest->name;
            cupsFreeDests(1, dest);
        }
    }

    void CheckAcceptsJobs()
    {
        if (address_.scheme == "cups") {
            resource_ = "/printers/" + queueName_;
            char uri[HTTP_MAX_URI];
            httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                            resource_.c_str());
            printerUri_ = uri;
        } else {
            resource_ = address_.resource;
            char uri[HTTP_MAX_URI];
            httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, address_.scheme.c_str(), nullptr,
                            address_.host.c_str(), address_.port, resource_.c_str());
            printerUri_ = uri;
        }
        Ipp request(Request(IPP_OP_GET_PRINTER_ATTRIBUTES));
        // A printer is asked what it prints as well.
        static const char* const wanted[] = {"printer-is-accepting-jobs",
                                             "printer-state-message",
                                             "document-format-supported",
                                             "printer-device-id",
                                             "pwg-raster-document-resolution-supported",
                                             "pwg-raster-document-type-supported"};
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      CupsQueue() ? 2 : static_cast<int>(std::size(wanted)), nullptr, wanted);
        Ipp response(Exchange(request.release()));
        ThrowOnFailure(response.get(), "Get-Printer-Attributes");
        printerFormats_ = CupsQueue() ? IppPrinterFormats{} : PrinterFormatsIn(response.get());
        ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (accepting && !ippGetBoolean(accepting, 0)) {
            Disconnect();
            Fail(PrinterQueueNotAcceptingMessage(queueName_), EAGAIN, "Get-Printer-Attributes");
        }
    }

    ipp_t* Request(ipp_op_t operation) const
    {
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri_.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        return request;
    }

    // "cups:", or an ipp:// address of a CUPS server's queue or class.
    bool CupsQueue() const
    {
        return address_.scheme == "cups" || resource_.starts_with("/printers/") || resource_.starts_with("/classes/");
    }

    // A rendered document goes as its type. Raw data: a CUPS queue takes it
    // as such; a printer is left to recognise its own language.
    std::string JobDocumentFormat() const
    {
        if (sendsAs_.kind != DocumentKind::Raw)
            return sendsAs_.MimeType();
        return CupsQueue() ? CUPS_FORMAT_RAW : "application/octet-stream";
    }

    static std::string LastErrorText() { return cupsLastErrorString() ? cupsLastErrorString() : ""; }

    // Throws for a failed exchange (`response` null) or a refusal in `step`.
    void ThrowOnFailure(ipp_t* response, const char* step)
    {
        const ipp_status_t status = cupsLastError();
        if (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return;
        const int connectionError = http_ ? httpError(http_) : 0;
        const std::string reason = LastErrorText();
        Disconnect();
        if (status == IPP_STATUS_ERROR_CUPS_PKI) // a TLS upgrade the server asked for failed
            Fail(PrinterTlsFailedMessage(server_, reason), EPROTO, step);
        // libcups could not read the answer as IPP: it says "invalid" (EINVAL)
        // of the connection rather than a system error of its own.
        if (!response && status == IPP_STATUS_ERROR_INTERNAL && connectionError == EINVAL)
            Fail(NotAPrintServerMessage(server_), EPROTO, step);
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            Fail(PrinterQueueNotFoundMessage(queueName_), ENOENT, step);
        if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) // the words of the check at START PRINT
            Fail(PrinterQueueNotAcceptingMessage(queueName_), EAGAIN, step);
        if (status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
            Fail(PrinterQueueAuthenticationMessage(queueName_), EACCES, step);
        if (!response && (connectionError != 0 || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE
                          || status == IPP_STATUS_ERROR_INTERNAL))
            Fail(PrinterNotReachableMessage(server_), connectionError != 0 ? connectionError : EIO, step);
        Fail(PrinterQueueFailedMessage(queueName_, reason.empty() ? ippErrorString(status) : reason), EIO, step);
    }

    RemoteAddress address_;
    IppPrinterFormats printerFormats_; // what the printer said it prints, at the last connect
    DocumentFormat sendsAs_;           // the format of the jobs from now on
    http_t* http_ = nullptr;
    std::string server_;     // the server, for messages
    std::string queueName_;  // the queue, for messages
    std::string resource_;   // the queue's path on the server
    std::string printerUri_;
    // The job the server made for the current job's latest attempt.
    struct EarlierJob {
        int jobId = 0;              // none
        bool documentWhole = false; // its document's end was sent (or is not known)
    };
    EarlierJob earlier_;
    std::optional<std::string> earlierFor_; // the job file earlier_ belongs to; none for a new job
    std::string createUnanswered_;          // the name of the job whose Create-Job went unanswered
    Deadline stalledAt_ = Deadline::Never(); // when the exchange in progress counts as stalled
    int unacknowledged_ = -1;
};

} // namespace

std::unique_ptr<PrinterDestination> MakeIppDestination(RemoteAddress address, std::string jobSource,
                                                       std::string where, const PrinterTimings& timings)
{
    return std::make_unique<IppDestination>(std::move(address), std::move(jobSource), std::move(where), timings);
}
