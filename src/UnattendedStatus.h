#pragma once
// What a run without anyone at the window tells of the relay. With `lines`
// (velloran --headless) every change of the status the window shows, and a
// port or printer that comes back, is a line on standard error; failures
// already write theirs through their boxes. For the service manager (systemd,
// when it started the program) a one-line status such as
// "Printing COM1 job 3 to cups:office, 12 KiB", and READY=1 once the start-up
// has reached the port.
//
// Window's thread only. It watches `form`'s labels and printed batches until
// it goes; `form` must outlive it.
#include "Unit1.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <string>

class UnattendedStatus {
public:
    UnattendedStatus(TForm1& form, bool lines);
    ~UnattendedStatus();
    UnattendedStatus(const UnattendedStatus&) = delete;
    UnattendedStatus& operator=(const UnattendedStatus&) = delete;

    // After the window's start-up: when it reached the port (open, or waited
    // for), tells the service manager that the service is ready and how it
    // stands, and returns true; otherwise returns false.
    bool StartUpDone();

    // The status line for the service manager, as it stands now.
    std::string ServiceStatus() const;

private:
    void StatusChanged();
    void BatchPrinted(std::size_t bytes);
    void PrinterChanged();
    void PortChanged();
    void TellServiceManager();
    std::string Port() const;
    std::string Printer() const;

    TForm1& form_;
    const bool lines_;
    std::string status_;
    int job_ = 0;
    std::size_t jobBytes_ = 0;
    bool printerFaulty_ = false;
    bool portFaulty_ = false;
    std::chrono::steady_clock::time_point lastTold_{};
    // Tells the byte count that came too soon after the last telling.
    QTimer tellLater_;
};
