#pragma once
// A private CUPS scheduler with one raw queue that prints to a listener
// playing the printer, made this process's print server (CUPS_SERVER) while
// it lives, so that "cups:<queue>" reaches it. Make one per test suite:
// starting a scheduler takes a while.
#include "util/JobListener.h"
#include "util/PrivateCupsd.h"

#include <memory>
#include <string>

class LocalPrintServer {
public:
    explicit LocalPrintServer(const std::string& queue);
    ~LocalPrintServer();
    LocalPrintServer(const LocalPrintServer&) = delete;
    LocalPrintServer& operator=(const LocalPrintServer&) = delete;

    JobListener& Printer() { return *printer_; }
    PrivateCupsd& Cupsd() { return *cupsd_; }

private:
    std::unique_ptr<JobListener> printer_;
    std::unique_ptr<PrivateCupsd> cupsd_;
};
