#pragma once
// The two relays compared: the program's own window and serial component in
// this process, and socat in a process of its own. Both take a pty pair as the
// serial line and write to a FIFO that the benchmark reads as the printer.
#include "Unit1.h"
#include "util/Process.h"
#include "rtl/UniqueFd.h"
#include "util/Pty.h"
#include "util/TempDir.h"
#include "util/qt/RecordingPresenter.h"

#include <filesystem>
#include <memory>

// A FIFO standing in for the printer, its read end already open so that the
// relay's non-blocking open for writing succeeds.
class PrinterFifo {
public:
    explicit PrinterFifo(const std::filesystem::path& path);
    const std::filesystem::path& path() const { return path_; }
    int readEnd() const { return readEnd_.get(); }

private:
    std::filesystem::path path_;
    UniqueFd readEnd_;
};

// The program's window, made and shown on the calling (GUI) thread, in print
// mode after START PRINT. Boxes are recorded, not shown.
class ProgramRelay {
public:
    ProgramRelay();
    ~ProgramRelay();
    int input() const { return line_.masterFd(); }
    int output() const { return printer_.readEnd(); }
    TForm1& form() { return *form_; }
    // Throws when the program has shown an error or warning box.
    void CheckNoBoxes() const;

private:
    TempDir dir_;
    PtyPair line_;
    PrinterFifo printer_;
    RecordingPresenter presenter_;
    std::unique_ptr<TForm1> form_;
};

// socat relaying the slave side of a pty, in raw mode, to a FIFO.
class SocatRelay {
public:
    SocatRelay();
    int input() const { return line_.masterFd(); }
    int output() const { return printer_.readEnd(); }
    pid_t pid() const { return socat_.Pid(); }

private:
    TempDir dir_;
    PtyPair line_;
    PrinterFifo printer_;
    Process socat_;
};

// Sends one byte through a relay and waits for it, so that a relay still
// starting up is ready before anything is timed.
void WarmUp(int input, int output);
