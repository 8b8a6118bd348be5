#pragma once
// The program's one window: its controls, the serial component and the
// handlers that relay the print stream.
#include "LastJobView.h"
#include "StartPrintRetry.h"
#include "printer/channel/PrinterOutput.h"
#include "printer/spool/JobFolderSetUp.h"
#include "rtl/IniFile.h"
#include "serial/AfComPort.h"
#include "vcl/Forms.h"
#include "vcl/QtUiDispatcher.h"
#include "vcl/Timer.h"

#include <QColor>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QContextMenuEvent;
class QMenu;
class QPushButton;
class TBevel;
class TImage;
class TLabel;
class TProgressBar;
class TShape;
class Ui_TForm1;

class TForm1 : public QWidget {
    Q_OBJECT

    // Declared ahead of the members below, which are built from them.
    std::unique_ptr<Ui_TForm1> form_;
    // The right-click menu pops up over the window but is none of its
    // controls: the form's children stay as designed.
    std::unique_ptr<QMenu> menu_;
    QtUiDispatcher dispatcher_;
    std::string configFolder_;
    std::string jobFolderDefault_; // where jobs are kept when SPOOL= names no folder
    bool shown_ = false;
    bool startInPrintMode_ = false;

public:
    // `exePath` is where the program runs from; its folder holds the
    // configuration file and the COM<n> port links.
    explicit TForm1(const std::string& exePath, QWidget* parent = nullptr);
    // The same with the folder given: it holds the configuration file and the
    // COM<n> port links (the path ends with '/'). `exePath` is the running
    // program's, for where jobs are kept by default (see DefaultJobFolder);
    // empty for a folder named on the command line.
    struct ConfigurationFolder {
        std::string path;
        std::string exePath;
    };
    explicit TForm1(const ConfigurationFolder& folder, QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button1;
    TShape* Shape1;
    QPushButton* Button2;
    TLabel* Label1;
    TProgressBar* ProgressBar1;
    QCheckBox* CheckBox1;
    TTimer Timer1;
    TBevel* Bevel1;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TImage* Image1;
    TLabel* Label3;
    TAfComPort Cm1;
    // The window's right-click menu.
    QMenu* PopupMenu1;
    QAction* PrintAgainItem;
    QAction* OpenFolderItem;
    QAction* ShowLastJobItem;

    void Button1Click(QObject* Sender);
    void cm1DataRecived(TAfComPort& Sender, unsigned Count);
    void cm1LineStateChanged(TAfComPort& Sender, TAfLineState State, const std::string& Reason, int SystemError);
    void Button2Click(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void Timer1Timer(QObject* Sender);
    void FormShow(QObject* Sender);
    // Presses START PRINT once the start-up has reached the port, when
    // STARTPRINT in the configuration is not 0 or StartInPrintMode was called.
    void StartPrintIfAsked();
    // Print mode at start whatever the configuration says (before show()).
    void StartInPrintMode() { startInPrintMode_ = true; }
    // START PRINT asked at start, tried again while it fails.
    StartPrintRetry PrintModeRetry;

    // Called with the size of every batch handed to the printer.
    std::function<void(std::size_t)> OnBatchPrinted;

    void PopupMenu1Popup(QObject* Sender);
    void PrintAgainItemClick(QObject* Sender);
    void OpenFolderItemClick(QObject* Sender);
    void ShowLastJobItemClick(QObject* Sender);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // What the window shows of the relay, apart from the mode.
    struct ShownState {
        std::string status;
        QColor indicator;
        bool barVisible = false;
        int barPosition = 0;
        bool startEnabled = true;
        bool testEnabled = false;
        bool timerRunning = false;
    };
    ShownState ShownNow() const;
    void ShowAgain(const ShownState& shown);
    // What the window showed before the last START PRINT that went ahead.
    ShownState shownBeforeStart_;

    // Shows on Label7 that the port is not open, why, and whether it is waited for.
    void ShowPortFault(const std::string& reason, int systemError);
    // Counts what the port watcher handed over since the last notice (OnBatchPrinted).
    void NoteHandedOver();
    bool PortLeftUnread();
    // Opens the job folder the configuration names and says what an earlier run left there.
    void SetUpJobFolder();
    JobFolderSetUp jobFolder_;
    // A failure is boxed once per reason; printing goes on without the folder.
    void ShowJobFolderOutcome(const JobFolderOutcome& outcome);
    void ShowJobFolderFault(const std::string& fault, const std::string& detail = {});
    // A printed job is kept and no job arrives in print mode.
    bool CanPrintAgain();
    // The last job printed, to be shown, if the job folder has one.
    std::optional<std::string> LastJobToShow();
    // Makes the last job's PDF off the window's thread and opens it.
    LastJobView lastJobView_;
    void OpenInViewer(const std::string& pdfPath);
    void EnterTestMode();
    bool JobStillHeld();
    // Ends the job on the printer; shows how it ended once the printer has it.
    void EndJob(const char* status, int barPosition);
    void ShowJobEnded();
    struct ShownJobEnd {
        const char* status;
        int barPosition;
    };
    // What the window shows once the printer confirms the job it was asked to end.
    std::optional<ShownJobEnd> awaitedJobEnd_;
    // PrinterChannel.HandedOver() as the last data notice shown saw it.
    std::uint64_t handedOverSeen_ = 0;
    // What the printer writer reports: failures, recovery, the end of a close.
    void PrinterReported(const PrinterReport& report);
};

// Module state shared by the handlers. There is one window per process; its
// construction starts this state afresh.
extern std::int32_t ReceivedCount;   // data notices since the last START PRINT
extern std::int32_t CountAtLastTick; // ReceivedCount as the previous tick saw it
extern std::string PrinterDevice;    // the printer device or file START PRINT opens
extern PrinterOutput PrinterChannel; // open exactly while print mode is on
extern std::unique_ptr<TIniFile> ConfigFile;
