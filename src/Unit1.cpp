#include "Unit1.h"

#include "ui_Unit1.h"

#include "AddedSettings.h"
#include "JobRendering.h"
#include "StatusTexts.h"
#include "WindowTimings.h"
#include "printer/destinations/OwnPort.h"
#include "rtl/ConfigPath.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/PrinterAddress.h"
#include "rtl/StrToInt.h"
#include "vcl/Application.h"
#include "vcl/BusyCursor.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"
#include "vcl/MessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include <optional>
#include <utility>

std::int32_t ReceivedCount = 0;
std::int32_t CountAtLastTick = 0;
std::string PrinterDevice;
PrinterOutput PrinterChannel;
std::unique_ptr<TIniFile> ConfigFile;

namespace {

std::optional<TAfBaudrate> SupportedSpeed(int baud)
{
    static constexpr std::pair<int, TAfBaudrate> speeds[] = {
        {600, br600},     {1200, br1200},   {2400, br2400},   {4800, br4800},   {9600, br9600},
        {19200, br19200}, {38400, br38400}, {57600, br57600}, {115200, br115200},
    };
    for (const auto& [bitsPerSecond, setting] : speeds)
        if (bitsPerSecond == baud)
            return setting;
    return std::nullopt;
}

std::unique_ptr<Ui_TForm1> BuildForm(QWidget* window)
{
    UseFreeStandInsForMissingFaces();
    auto form = std::make_unique<Ui_TForm1>();
    form->setupUi(window);
    UseFixedSingleBorder(*window);
    return form;
}

// Counts on past the largest value by wrapping round, as 32-bit counters do.
std::int32_t Incremented(std::int32_t count)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

} // namespace

TForm1::TForm1(const std::string& exePath, QWidget* parent)
    : TForm1(ConfigurationFolder{ConfigurationFolderOf(exePath), exePath}, parent)
{
}

TForm1::TForm1(const ConfigurationFolder& folder, QWidget* parent)
    : QWidget(parent),
      form_(BuildForm(this)),
      menu_(std::make_unique<QMenu>()),
      configFolder_(folder.path),
      jobFolderDefault_(folder.exePath),
      Button1(form_->Button1),
      Shape1(form_->Shape1),
      Button2(form_->Button2),
      Label1(form_->Label1),
      ProgressBar1(form_->ProgressBar1),
      CheckBox1(form_->CheckBox1),
      Timer1(WindowTimings::JobEndTickMs),
      Bevel1(form_->Bevel1),
      Label4(form_->Label4),
      Label5(form_->Label5),
      Label6(form_->Label6),
      Label7(form_->Label7),
      Image1(form_->Image1),
      Label3(form_->Label3),
      Cm1(dispatcher_),
      PopupMenu1(menu_.get()),
      PrintAgainItem(PopupMenu1->addAction("Print the last job again")),
      OpenFolderItem(PopupMenu1->addAction("Open the job folder")),
      ShowLastJobItem(PopupMenu1->addAction("Show the last job")),
      PrintModeRetry([this] { Button1Click(Button1); }, [this] { return CheckBox1->isChecked(); }),
      jobFolder_(PrinterChannel),
      lastJobView_(
          dispatcher_, [this](const std::string& pdf) { RunGuarded([&] { OpenInViewer(pdf); }); },
          [](const EInOutError& failure) { ShowErrorBox(failure.Message(), failure.ErrorCode, failure.Detail); })
{
    ReceivedCount = 0;
    CountAtLastTick = 0;
    PrinterDevice.clear();
    PrinterChannel.Abandon();
    PrinterChannel.SetJobFolder(nullptr, 0);
    PrinterChannel.SetReports(dispatcher_, [this](const PrinterReport& report) { PrinterReported(report); });
    ConfigFile.reset();

    // The serial component's settings that differ from its defaults.
    Cm1.FlowControl = fwDtrDsr;
    Cm1.XOnLim = 1024;
    Cm1.XOffLim = 3072;
    Cm1.DeviceFolder = configFolder_;

    Cm1.OnDataRecived = [this](TAfComPort& sender, unsigned count) { cm1DataRecived(sender, count); };
    Cm1.OnLineStateChanged = [this](TAfComPort& sender, TAfLineState state, const std::string& reason,
                                    int systemError) { cm1LineStateChanged(sender, state, reason, systemError); };
    Timer1.OnTimer = [this] { Timer1Timer(this); };
    // A button pressed by the user ends the tries of print mode asked at start.
    connect(Button1, &QPushButton::clicked, this, [this] {
        PrintModeRetry.Stop();
        RunGuarded([this] { Button1Click(Button1); });
    });
    connect(Button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button2Click(Button2); }); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { PopupMenu1Popup(PopupMenu1); }); });
    connect(PrintAgainItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { PrintAgainItemClick(PrintAgainItem); }); });
    connect(OpenFolderItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { OpenFolderItemClick(OpenFolderItem); }); });
    connect(ShowLastJobItem, &QAction::triggered, this,
            [this] { RunGuarded([this] { ShowLastJobItemClick(ShowLastJobItem); }); });
}

TForm1::~TForm1()
{
    // The writer posts through this window's dispatcher: it ends first. The
    // job folder is let go for the next program.
    Cm1.SetRelay({});
    PrinterChannel.Abandon();
    PrinterChannel.SetJobFolder(nullptr, 0);
}

void TForm1::setVisible(bool visible)
{
    // The show handler runs once, before the window first appears on screen.
    if (visible && !shown_) {
        shown_ = true;
        RunGuarded([this] { FormShow(this); });
        // Its own handler, so that a failed START PRINT brings its own box
        // after any box of the start-up.
        RunGuarded([this] { StartPrintIfAsked(); });
        MoveToScreenCentre(*this);
    }
    QWidget::setVisible(visible);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    TCloseAction action = caFree;
    RunGuarded([&] { FormClose(this, action); });
    if (action == caNone)
        event->ignore();
    else
        event->accept();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

void TForm1::FormShow(QObject*)
{
    ConfigFile = std::make_unique<TIniFile>(configFolder_ + std::string(ConfigurationFileName));
    Cm1.SetComNumber(static_cast<std::uint16_t>(StrToInt(ConfigFile->ReadString(ConfigSection, "COMPORTNO", "1"))));
    Label7->SetCaption("COM" + std::to_string(Cm1.ComNumber()));

    const int baud = StrToInt(ConfigFile->ReadString(ConfigSection, "BAUD", "0"));
    if (const auto speed = SupportedSpeed(baud))
        Cm1.BaudRate = *speed;
    else
        ShowWarningBox(UnsupportedSpeedWarning(baud));
    Label7->SetCaption(Label7->Caption() + "   " + std::to_string(baud));

    std::exception_ptr portAwaited;
    try {
        BusyCursor busy;
        Cm1.Open();
    } catch (const EComPortError& failure) {
        ShowPortFault(failure.what(), failure.ErrorCode);
        if (!Cm1.Active())
            throw;
        // The port is waited for, so the start-up goes on; its box comes after.
        portAwaited = std::current_exception();
    }
    PrinterDevice = ConfigFile->ReadString(ConfigSection, "PRINTDEVICE", "LPT1");
    Label6->SetCaption(MaskedPrinterAddress(PrinterDevice));
    SetUpJobFolder();
    if (portAwaited)
        std::rethrow_exception(portAwaited);
}

void TForm1::StartPrintIfAsked()
{
    // Only after a start-up that reached the port: it is open or waited for.
    if (!ConfigFile || !Cm1.Active())
        return;
    if (!startInPrintMode_ && !AddedSettings(*ConfigFile).StartPrint())
        return;
    PrintModeRetry.Ask();
}

void TForm1::SetUpJobFolder()
{
    const std::string port = "COM" + std::to_string(Cm1.ComNumber());
    // Without jobs on disk printing goes straight to the printer.
    if (const auto settings = AddedSettings(*ConfigFile).JobFolder(jobFolderDefault_, port))
        ShowJobFolderOutcome(jobFolder_.Open(*settings));
}

void TForm1::ShowJobFolderOutcome(const JobFolderOutcome& outcome)
{
    // A folder not had: printing goes on as without one, straight to the
    // printer, until the next START PRINT tries it again. A failure boxed
    // already stays on the label.
    if (outcome.opened) {
        if (outcome.leftovers > 0)
            ShowWarningBox(LeftoverJobsMessage(outcome.leftovers));
    } else if (outcome.faultIsNew) {
        ShowJobFolderFault(outcome.fault, outcome.detail);
    } else {
        Label6->SetFault(outcome.fault);
    }
}

void TForm1::ShowJobFolderFault(const std::string& fault, const std::string& detail)
{
    Label6->SetFault(fault);
    ShowErrorBox(fault, 0, detail);
}

void TForm1::cm1LineStateChanged(TAfComPort&, TAfLineState State, const std::string& Reason, int SystemError)
{
    if (State == lsOpen) {
        Label7->ClearFault();
        return;
    }
    ShowPortFault(Reason, SystemError);
    if (State == lsHungUp)
        ShowErrorBox(Reason, SystemError);
}

void TForm1::ShowPortFault(const std::string& reason, int systemError)
{
    Label7->SetFault(WithSystemReason(reason, systemError) + "\n"
                     + (Cm1.Active() ? PortAwaitedNote() : PortGivenUpNote()));
}

void TForm1::Button1Click(QObject*)
{
    const ShownState before = ShownNow();
    CountAtLastTick = 0;
    ReceivedCount = 0;
    Timer1.SetEnabled(true);
    const std::string port = "COM" + std::to_string(Cm1.ComNumber());
    if (const auto outcome = jobFolder_.TryAgain()) // could not be had at start: tried again now
        ShowJobFolderOutcome(*outcome);
    try {
        // The job would go back down the line it came from.
        if (LeadsToSerialPort(PrinterDevice, Cm1.ComNumber(), Cm1.DeviceFolder))
            throw EInOutError(PrinterIsOwnPortMessage(port), 0);
        PrinterChannel.SetPrintFormat(AddedSettings(*ConfigFile).PrintFormatSetting(), MakeJobRenderer);
        // Asked at start, with nobody to press START PRINT again, print mode
        // waits for a printer that is away, keeping the jobs meanwhile.
        PrinterChannel.Open(PrinterDevice, port,
                            PrintModeRetry.Asked() ? PrinterOpening::KeepTrying : PrinterOpening::GiveUp);
    } catch (...) {
        // Still in test mode: a running timer would later announce a job
        // that never printed.
        Timer1.SetEnabled(false);
        throw;
    }
    Cm1.DiscardReceived();
    // From here on the port watcher hands every batch straight to the
    // printer channel; the data handler only shows it.
    handedOverSeen_ = 0;
    Cm1.SetRelay(PrinterChannel.RelayFromPort());
    Label1->SetCaption(StatusWaiting);
    Shape1->SetBrushColor(clGreen);
    CheckBox1->setChecked(true);
    Button2->setEnabled(true);
    Button1->setEnabled(false);
    // A print queue or network printer may still refuse, after this click.
    shownBeforeStart_ = before;
}

TForm1::ShownState TForm1::ShownNow() const
{
    return {Label1->Caption(),    Shape1->BrushColor(), !ProgressBar1->isHidden(), ProgressBar1->Position(),
            Button1->isEnabled(), Button2->isEnabled(), Timer1.Enabled()};
}

void TForm1::ShowAgain(const ShownState& shown)
{
    Timer1.SetEnabled(shown.timerRunning);
    Label1->SetCaption(shown.status);
    Shape1->SetBrushColor(shown.indicator);
    ProgressBar1->SetPosition(shown.barPosition);
    ProgressBar1->setVisible(shown.barVisible);
    Button1->setEnabled(shown.startEnabled);
    Button2->setEnabled(shown.testEnabled);
}

void TForm1::cm1DataRecived(TAfComPort&, unsigned)
{
    if (PortLeftUnread()) {
        // What the port watcher handed over before the printer held the
        // port back is the job's all the same, and its end waits for no more.
        if (Label1->Caption() == StatusPrinting)
            NoteHandedOver();
        return;
    }
    if (Label1->Caption() != StatusPrinting && CheckBox1->isChecked()) {
        Label1->SetCaption(StatusPrinting);
        ProgressBar1->setVisible(true);
        Label1->repaint();
        Timer1.SetEnabled(true);
    }
    ReceivedCount = Incremented(ReceivedCount);
    if (CheckBox1->isChecked()) {
        NoteHandedOver();
        ProgressBar1->SetPosition(ProgressBar1->Position() + 1);
        if (ProgressBar1->Position() >= 100)
            ProgressBar1->SetPosition(1);
    } else {
        Cm1.ReadAll();
        Shape1->SetBrushColor(Shape1->BrushColor() == clRed ? clYellow : clRed);
    }
}

// The port watcher hands the bytes to the printer before their notice comes.
// What it handed over since the last notice is counted, not the notice's
// Count: that also counts bytes the printer refused for now, which wait on
// the port to be handed over, and noticed, again.
void TForm1::NoteHandedOver()
{
    const std::uint64_t handedOver = PrinterChannel.HandedOver();
    if (OnBatchPrinted && handedOver > handedOverSeen_)
        OnBatchPrinted(static_cast<std::size_t>(handedOver - handedOverSeen_));
    handedOverSeen_ = handedOver;
}

bool TForm1::PortLeftUnread()
{
    // Past the limit the bytes stay queued on the port, where the DTR
    // handshake holds the peer back until the printer takes the backlog. A
    // notice then reads nothing, so it neither counts nor steps the bar.
    return CheckBox1->isChecked() && PrinterChannel.Backlogged();
}

void TForm1::Timer1Timer(QObject*)
{
    if (ReceivedCount == 0)
        return;
    // With the line lost nothing more of the job can come (most often the
    // remote machine printed and was switched off): it ends all the same, so
    // that the printer prints what came, and the window says the line went
    // rather than that the job is complete. In test mode there is no job.
    // Once the line is back, the next bytes start a new job.
    if (CountAtLastTick == ReceivedCount && !JobStillHeld()) {
        if (Cm1.Connected())
            EndJob(StatusComplete, 100);
        else if (Label1->Caption() == StatusPrinting)
            EndJob(StatusLineLost, ProgressBar1->Position());
    }
    CountAtLastTick = ReceivedCount;
}

void TForm1::EndJob(const char* status, int barPosition)
{
    // The job ends in the channel now, so the next bytes are a job of their
    // own; the printer may have it only later (away or slow, or a print queue
    // or network printer that confirms it: JobEnded). Until then the job is
    // still printing. Bytes the port watcher handed over since the last
    // notice was shown keep the job going: their notice is on its way.
    awaitedJobEnd_ = ShownJobEnd{status, barPosition};
    const std::optional<bool> ended = PrinterChannel.EndJobIfHandedOver(handedOverSeen_);
    if (!ended)
        awaitedJobEnd_.reset();
    else if (*ended)
        ShowJobEnded();
}

void TForm1::ShowJobEnded()
{
    if (!awaitedJobEnd_)
        return;
    const ShownJobEnd shown = *awaitedJobEnd_;
    awaitedJobEnd_.reset();
    Timer1.SetEnabled(false);
    Shape1->SetBrushColor(clRed);
    Label1->SetCaption(shown.status);
    ProgressBar1->SetPosition(shown.barPosition);
}

bool TForm1::JobStillHeld()
{
    // Bytes still queued on the port are part of the job. Bytes the printer
    // has not taken yet are not a reason to go on: the remote machine's job
    // ended all the same, and the next one must not join it.
    return Cm1.WaitingCount() > 0;
}

void TForm1::PrinterReported(const PrinterReport& report)
{
    switch (report.kind) {
    case PrinterReport::Taking:
        Label6->ClearFault();
        return;
    case PrinterReport::Warning:
        ShowWarningBox(report.message);
        return;
    case PrinterReport::Failing:
        Label6->SetFault(report.message);
        ShowErrorBox(report.message, report.errorCode, report.detail);
        return;
    case PrinterReport::OpenFailed:
        // The open START PRINT left to the writer failed (a print queue or a
        // network printer refused, or the open waited for the last close):
        // the window shows again what it showed before that click. A
        // refusal of a channel the user already left changes nothing.
        if (CheckBox1->isChecked() && !PrinterChannel.IsOpen()) {
            Cm1.SetRelay({});
            CheckBox1->setChecked(false);
            awaitedJobEnd_.reset();
            ShowAgain(shownBeforeStart_);
            if (PrintModeRetry.Asked()) {
                PrintModeRetry.Failed(report.message, report.errorCode, report.detail);
                return;
            }
        }
        if (report.dropped > 0) // the count of bytes not printed is never dropped
            ShowErrorBoxNeverDropped(report.message, report.errorCode, report.detail);
        else
            ShowErrorBox(report.message, report.errorCode, report.detail);
        return;
    case PrinterReport::JobEnded:
        if (CheckBox1->isChecked() && Label1->Caption() == StatusPrinting)
            ShowJobEnded();
        return;
    case PrinterReport::JobFolderFailed:
        ShowJobFolderFault(WithSystemReason(report.message, report.errorCode));
        return;
    case PrinterReport::Closed:
        Label6->ClearFault();
        // The user must learn what was given up or waits, even behind another box.
        if (report.dropped > 0 || report.kept > 0)
            ShowErrorBoxNeverDropped(report.message, report.errorCode, report.detail);
        return;
    }
}

void TForm1::PopupMenu1Popup(QObject*)
{
    PrintAgainItem->setEnabled(CanPrintAgain());
    OpenFolderItem->setEnabled(PrinterChannel.Folder() != nullptr);
    ShowLastJobItem->setEnabled(!lastJobView_.Busy() && LastJobToShow());
}

std::optional<std::string> TForm1::LastJobToShow()
{
    const std::shared_ptr<JobFolder>& folder = PrinterChannel.Folder();
    return folder ? folder->LastJob() : std::nullopt;
}

void TForm1::ShowLastJobItemClick(QObject*)
{
    if (const std::optional<std::string> job = LastJobToShow())
        lastJobView_.Show(*job);
}

void TForm1::OpenInViewer(const std::string& pdfPath)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(pdfPath))))
        ShowErrorBox(NoPdfViewerMessage(pdfPath));
}

bool TForm1::CanPrintAgain()
{
    // A job printed again goes after the one arriving: not while one arrives.
    const std::shared_ptr<JobFolder>& folder = PrinterChannel.Folder();
    return CheckBox1->isChecked() && Label1->Caption() != StatusPrinting && folder && folder->LastPrinted();
}

void TForm1::PrintAgainItemClick(QObject*)
{
    if (CanPrintAgain())
        PrinterChannel.PrintAgain(*PrinterChannel.Folder()->LastPrinted());
}

void TForm1::OpenFolderItemClick(QObject*)
{
    if (const std::shared_ptr<JobFolder>& folder = PrinterChannel.Folder())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder->Path())));
}

void TForm1::Button2Click(QObject*)
{
    PrintModeRetry.Stop();
    ProgressBar1->setVisible(false);
    Cm1.SetRelay({});
    if (CheckBox1->isChecked())
        PrinterChannel.Close();
    EnterTestMode();
}

void TForm1::EnterTestMode()
{
    awaitedJobEnd_.reset(); // the job of print mode is not announced any more
    Timer1.SetEnabled(false);
    CheckBox1->setChecked(false);
    Shape1->SetBrushColor(clRed);
    Label1->SetCaption(StatusTestMode);
    Button2->setEnabled(false);
    Button1->setEnabled(true);
}

void TForm1::FormClose(QObject* Sender, TCloseAction&)
{
    Button2Click(Sender);
    Cm1.DiscardReceived();
    Cm1.Close();
    // The printer gets the same bounded time to take the job's last bytes as
    // after TEST MODE; the window keeps repainting meanwhile, takes no input,
    // and shows the count of bytes given up, if any.
    setEnabled(false);
    ProcessMessagesWhile([] { return PrinterChannel.Closing(); });
}
