#include "service/ServiceManager.h"

#include <systemd/sd-daemon.h>

#include <string>

namespace {

// Best effort: a manager that cannot be told must not disturb the relay.
void Notify(const std::string& message)
{
    (void)sd_notify(0, message.c_str());
}

// A status is one line: a line break would end the assignment early.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

} // namespace

void NotifyServiceReady()
{
    Notify("READY=1");
}

void NotifyServiceStatus(std::string_view status)
{
    Notify("STATUS=" + OneLine(status));
}

void NotifyServiceStopping()
{
    Notify("STOPPING=1");
}
