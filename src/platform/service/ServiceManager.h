#pragma once
// Messages to the service manager (systemd) that started the program, through
// libsystemd's sd_notify. Without NOTIFY_SOCKET in the environment (a program
// not started as a notify service) nothing is sent. Callable from any thread.
#include <string_view>

// The service is up: the port is open or waited for.
void NotifyServiceReady();
// The one-line status `systemctl status` shows.
void NotifyServiceStatus(std::string_view status);
// The service is ending as asked.
void NotifyServiceStopping();
