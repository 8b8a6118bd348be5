// Which PRINTDEVICE values name a print queue or a network printer.
#include "printer/RemoteDestinations.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

std::string Lower(std::string text)
{
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The prefix must be given in lower case. A name shorter than it simply does not match, as substr
// stops at the end.
bool StartsWithLower(const std::string& name, std::string_view prefix)
{
    return Lower(name.substr(0, prefix.size())) == prefix;
}

RemoteAddress ParseUri(const std::string& name, int defaultPort)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    const http_uri_status_t status = httpSeparateURI(HTTP_URI_CODING_ALL, name.c_str(), scheme, sizeof scheme,
                                                     user, sizeof user, host, sizeof host, &port, resource,
                                                     sizeof resource);
    // Statuses below OK are errors; those above it are only warnings, such as a missing resource,
    // and pass. An address without a host is refused as well.
    if (status < HTTP_URI_STATUS_OK || host[0] == '\0')
        throw EInOutError(InvalidPrinterAddressMessage(name), EINVAL);
    RemoteAddress address;
    address.scheme = Lower(scheme);
    address.host = host;
    // httpSeparateURI puts in the scheme's own port when none is written.
    address.port = port > 0 ? port : defaultPort;
    address.resource = resource;
    return address;
}

} // namespace

std::unique_ptr<PrinterDestination> MakeRemoteDestination(const std::string& name, const std::string& jobSource)
{
    if (StartsWithLower(name, "cups:")) {
        RemoteAddress address;
        address.scheme = "cups";
        // Skips the five characters of the scheme, keeping the queue name's own letter case:
        // "CUPS:Office" gives "Office", and "cups:" alone gives an empty name.
        address.queue = name.substr(5);
        return MakeIppDestination(std::move(address), jobSource);
    }
    if (StartsWithLower(name, "ipp://") || StartsWithLower(name, "ipps://"))
        return MakeIppDestination(ParseUri(name, IPP_PORT), jobSource);
    if (StartsWithLower(name, "socket://"))
        return MakeSocketDestination(ParseUri(name, 9100), jobSource);
    return nullptr;
}
