#pragma once
// The program's window on a temporary installation: a folder holding the
// configuration file, a COM<n> link to a pty playing the remote machine, and
// a printer file. Boxes are recorded instead of shown.
#include "Unit1.h"
#include "util/Pty.h"
#include "util/TempDir.h"
#include "util/qt/RecordingPresenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

// What the window shows of the relay's state.
struct Shown {
    std::string status;
    std::string indicator; // "red", "yellow", "green", or the colour's #rrggbb
    bool printMode;
    bool timerRunning;
    bool startEnabled;
    bool testEnabled;
    bool barVisible;
    int barPosition;

    friend bool operator==(const Shown&, const Shown&) = default;
};
void PrintTo(const Shown& shown, std::ostream* out);

class RelayFixture : public ::testing::Test {
protected:
    void TearDown() override;

    std::string PrinterPath() const { return (dir / "printer.out").string(); }
    // The usual configuration: COM2 at 9600 bits/s printing to PrinterPath().
    std::string UsualIni() const;
    void WriteIni(const std::string& content) const;
    void LinkPort(int number) const;
    // The adapter behind COM2 is pulled: its link leads nowhere, the line hangs up.
    void UnplugPort();
    // Makes the window and shows it, which runs its start-up.
    void ShowWindow();
    // Writes UsualIni(), links COM2 and shows the window.
    void StartUsual();
    // Writes a configuration of COM2 at 9600 bits/s printing to `device`,
    // links COM2 unless it is linked already, and shows the window.
    void ShowWindowPrintingTo(const std::string& device);

    // Sends `bytes` as the remote machine and waits until the window has
    // handled one more data notice and nothing waits unread, and, unless the
    // printer is expected to fail, until the printer has taken what it was
    // handed. Send a single byte when the count of notices matters: more
    // bytes may arrive in two.
    void SendBatch(const std::string& bytes);
    // The same on `otherLine`, a line COM2 was pointed at instead.
    void SendBatch(const PtyPair& otherLine, const std::string& bytes);
    // Sends `bytes` and waits until the printer file holds `expected` and
    // the window has heard of every byte.
    void SendJob(const std::string& bytes, const std::string& expected);
    void Tick();
    // Waits until the status reads `status` (a print queue or network
    // printer confirms a job's end after the tick that asked for it).
    bool StatusBecomes(const std::string& status, int limitMs = 30000);
    void ClickStart();
    void ClickTest();
    Shown State() const;
    // The longest a task posted to the window's thread waited to run, over
    // `period` of the window running.
    std::chrono::milliseconds LongestPostedWait(std::chrono::milliseconds period);

    TempDir dir;
    PtyPair line;
    RecordingPresenter presenter;
    std::unique_ptr<TForm1> form;
    bool printerFails = false; // SendBatch does not wait for the printer
};
