/*
 * Points a private scheduler's queue at a listener, which is created first and destroyed last so
 * the queue's address stays served.
 */
#include "util/LocalPrintServer.h"

#include <cstdlib>

LocalPrintServer::LocalPrintServer(const std::string& queue)
    : printer_(std::make_unique<JobListener>()), cupsd_(std::make_unique<PrivateCupsd>())
{
    cupsd_->AddRawQueue(queue, "socket://" + printer_->Address());
    ::setenv("CUPS_SERVER", cupsd_->SocketPath().c_str(), 1);
}

LocalPrintServer::~LocalPrintServer()
{
    ::unsetenv("CUPS_SERVER");
    cupsd_.reset();
    printer_.reset();
}
