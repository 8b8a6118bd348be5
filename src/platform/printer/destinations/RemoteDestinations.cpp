// Which PRINTDEVICE values name a print queue or a network printer.
#include "printer/destinations/RemoteDestinations.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/PrinterAddress.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool StartsWithLower(const std::string& name, std::string_view prefix)
{
    return Lower(name.substr(0, prefix.size())) == prefix;
}

[[noreturn]] void RefuseAddress(const std::string& name)
{
    throw EInOutError(InvalidPrinterAddressMessage(MaskedPrinterAddress(name)), EINVAL);
}

// A queue name as CUPS accepts one: at most 127 bytes, no space or control
// character, none of / \ ? ' " #, and no "..", so that it can only name a
// queue and never another path on the server.
bool ValidQueueName(std::string_view queue)
{
    if (queue.size() > 127 || queue.find("..") != std::string_view::npos)
        return false;
    return std::none_of(queue.begin(), queue.end(), [](unsigned char c) {
        return c <= ' ' || c == 0x7f || std::string_view("/\\?'\"#").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// A print queue on the local server or a printer's raw port takes no user
// and password: an address that carries them is refused rather than the
// credentials left unused.
void RefuseUserPart(const std::string& name)
{
    if (HasUserPart(name))
        RefuseAddress(name);
}

// The credentials are taken apart here, so that libcups never sees them in
// an address (and an '@' in a password needs no encoding).
RemoteAddress ParseUri(const std::string& name, int defaultPort)
{
    const std::string uri = WithoutUserPart(name);
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    const http_uri_status_t status = httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme,
                                                     user, sizeof user, host, sizeof host, &port, resource,
                                                     sizeof resource);
    if (status < HTTP_URI_STATUS_OK || host[0] == '\0')
        RefuseAddress(name);
    RemoteAddress address;
    address.scheme = Lower(scheme);
    address.host = host;
    // httpSeparateURI puts in the scheme's own port when none is written.
    address.port = port > 0 ? port : defaultPort;
    address.resource = resource;
    if (const auto credentials = CredentialsOf(name)) {
        address.user = credentials->user;
        address.password = credentials->password;
    }
    return address;
}

} // namespace

std::unique_ptr<PrinterDestination> MakeRemoteDestination(const std::string& name, const std::string& jobSource,
                                                          const PrinterTimings& timings)
{
    const std::string where = MaskedPrinterAddress(name);
    if (StartsWithLower(name, "cups:")) {
        RefuseUserPart(name);
        RemoteAddress address;
        address.scheme = "cups";
        address.queue = name.substr(5);
        if (!ValidQueueName(address.queue))
            RefuseAddress(name);
        return MakeIppDestination(std::move(address), jobSource, where, timings);
    }
    if (StartsWithLower(name, "ipp://") || StartsWithLower(name, "ipps://"))
        return MakeIppDestination(ParseUri(name, IPP_PORT), jobSource, where, timings);
    if (StartsWithLower(name, "socket://")) {
        RefuseUserPart(name);
        return MakeSocketDestination(ParseUri(name, 9100), jobSource, where, timings);
    }
    return nullptr;
}
