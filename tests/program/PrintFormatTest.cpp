// PRINTFORMAT=pdf: each job is rendered and printed as one document, in the
// format each printer takes (a PDF to a print queue, a raw port, a file; PWG
// raster to a driverless printer that takes no PDF); commands the renderer
// skips are named on standard error once a job; a kept job keeps its PDF; a
// raw job for a printer that cannot print it brings one warning; "Show the
// last job" hands the job's PDF to the desktop.
#include "RelayFixture.h"

#include "util/ChannelFixture.h"
#include "util/IppEvePrinter.h"
#include "util/LocalPrintServer.h"
#include "util/OutsidePrograms.h"
#include "util/StderrCapture.h"

#include "printer/spool/JobFolder.h"
#include "vcl/MessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr int JobWaitMs = 60000;
const std::string Queue = "relay";
const std::string Esc = "\x1b";
const std::string JobText = "Weighbridge ticket 4711\r\nNet weight 12.5 t\r\n";

class PrintFormat : public RelayFixture {
protected:
    static void SetUpTestSuite() { server = std::make_unique<LocalPrintServer>(Queue); }
    static void TearDownTestSuite() { server.reset(); }

    fs::path JobFolderPath() const { return dir / "jobs"; }

    // COM2 printing to `device` with `extra` keys, jobs kept in JobFolderPath().
    void StartPrinting(const std::string& device, const std::string& extra)
    {
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + device + "\nSPOOL=" + JobFolderPath().string()
                 + "\n" + extra);
        if (!fs::is_symlink(dir / "COM2"))
            LinkPort(2);
        ShowWindow();
        ClickStart();
    }

    // Sends a job and lets "Print Complete" come.
    void PrintJob(const std::string& bytes)
    {
        printerFails = true; // the printer's bytes are not the job's: SendBatch waits for the window only
        SendBatch(bytes);
        Tick();
        Tick();
        ASSERT_TRUE(StatusBecomes("Print Complete", JobWaitMs));
    }

    // The text of a PDF given as bytes.
    std::string PdfText(const std::string& pdf) const
    {
        const fs::path file = dir.writeFile("check.pdf", pdf);
        EXPECT_EQ(QpdfProblems(file), "");
        return TextOf(file);
    }

    static std::unique_ptr<LocalPrintServer> server;
};

std::unique_ptr<LocalPrintServer> PrintFormat::server;

TEST_F(PrintFormat, EachJobArrivesAsOnePdfOfItsText)
{
    JobListener& listener = server->Printer();
    const std::string devices[] = {"cups:" + Queue, "socket://" + listener.Address()};
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        const std::size_t before = listener.Jobs().size();
        StartPrinting(device, "PRINTFORMAT=pdf\n");
        PrintJob(JobText);
        PrintJob("second job\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.Jobs().size() == before + 2; }, JobWaitMs))
            << listener.Jobs().size() - before << " jobs came";
        const std::vector<std::string> jobs = listener.Jobs();
        EXPECT_THAT(jobs[before], StartsWith("%PDF-"));
        EXPECT_THAT(PdfText(jobs[before]), HasSubstr("Weighbridge ticket 4711"));
        EXPECT_THAT(PdfText(jobs[before + 1]), HasSubstr("second job"));
        EXPECT_TRUE(presenter.boxes.empty());
        ClickTest();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, JobWaitMs));
        form.reset();
    }
}

TEST_F(PrintFormat, AFileGetsThePdfAndRawStaysByteForByte)
{
    struct Case {
        std::string setting;
        bool pdf;
    } cases[] = {{"PRINTFORMAT=pdf\n", true}, {"PRINTFORMAT=PDF\n", true}, {"", false}, {"PRINTFORMAT=raw\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        StartPrinting(PrinterPath(), c.setting);
        PrintJob(JobText);
        const std::string printed = ReadFileBytes(PrinterPath());
        if (c.pdf)
            EXPECT_THAT(PdfText(printed), HasSubstr("Net weight 12.5 t"));
        else
            EXPECT_EQ(printed, JobText);
        ClickTest();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, JobWaitMs));
        form.reset();
    }
}

TEST_F(PrintFormat, AFolderGetsOnePdfFileAJob)
{
    const fs::path folder = dir / "tickets";
    fs::create_directory(folder);
    StartPrinting(folder.string() + "/", "PRINTFORMAT=pdf\n");
    PrintJob(JobText);
    PrintJob("second job\r\n");
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files)
        EXPECT_THAT(file.filename().string(), ::testing::MatchesRegex("COM2-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.pdf"));
    EXPECT_THAT(TextOf(files[0]), HasSubstr("Weighbridge ticket 4711"));
    EXPECT_THAT(TextOf(files[1]), HasSubstr("second job"));
}

TEST_F(PrintFormat, UnknownFormatIsRefusedAtStartPrint)
{
    StartPrinting(PrinterPath(), "PRINTFORMAT=postscript\n");
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "PRINTFORMAT is \"postscript\": it must be raw or pdf.");
    EXPECT_FALSE(form->CheckBox1->isChecked());
}

TEST_F(PrintFormat, DriverlessPrinterGetsTheDocumentFormatItTakes)
{
    struct Case {
        std::string formats;
        std::string starts; // the document's first bytes
    } cases[] = {
        {"image/pwg-raster,image/urf", "RaS2"},
        {"application/pdf,image/pwg-raster,image/urf", "%PDF-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formats);
        IppEvePrinter printer(c.formats);
        StartPrinting(printer.Uri(), "PRINTFORMAT=pdf\n");
        PrintJob(JobText);
        ASSERT_TRUE(QTest::qWaitFor([&] { return printer.Documents().size() == 1; }, JobWaitMs)) << printer.Log();
        const std::string document = printer.Documents()[0];
        EXPECT_THAT(document, StartsWith(c.starts));
        if (c.starts == "%PDF-") {
            EXPECT_THAT(PdfText(document), HasSubstr("Weighbridge ticket 4711"));
        }
        EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes[0].text;
        ClickTest();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, JobWaitMs));
        form.reset();
    }
}

// Nothing is lost: the job waits in the job folder while the reason is shown.
TEST_F(PrintFormat, PrinterThatTakesNoRenderedDocumentIsBoxedAndTheJobKept)
{
    struct Case {
        std::string formats;
        std::string box;
    } cases[] = {
        {"image/jpeg", "Print jobs cannot be rendered as image/jpeg"},
        {"application/postscript", "Printer refused the job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formats);
        IppEvePrinter printer(c.formats);
        StartPrinting(printer.Uri(), "PRINTFORMAT=pdf\n");
        printerFails = true;
        SendBatch(JobText);
        Tick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs)) << printer.Log();
        EXPECT_THAT(presenter.boxes[0].text, HasSubstr(c.box));
        EXPECT_TRUE(printer.Documents().empty());
        ASSERT_EQ(JobFilesIn(JobFolderPath()).size(), 1u);
        EXPECT_EQ(ReadFileBytes(JobFilesIn(JobFolderPath())[0]), JobText);
        presenter.boxes.clear();
        form.reset();
        fs::remove_all(JobFolderPath());
    }
}

TEST_F(PrintFormat, RawJobsForAPrinterThatCannotPrintThemBringOneWarning)
{
    IppEvePrinter printer("image/pwg-raster,image/urf");
    StartPrinting(printer.Uri(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs));
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, BoxRecord::Warning);
    EXPECT_THAT(presenter.boxes[0].text, HasSubstr("PRINTFORMAT=pdf"));
    EXPECT_THAT(presenter.boxes[0].text, HasSubstr("image/pwg-raster"));
    // The job is sent all the same; what the printer answers is shown.
    printerFails = true;
    SendBatch(JobText);
    Tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.boxes.size() > 1; }, JobWaitMs)) << printer.Log();
    EXPECT_EQ(presenter.boxes[1].kind, BoxRecord::Error);
    EXPECT_THAT(presenter.boxes[1].text, HasSubstr("Printer refused the job"));
    EXPECT_EQ(presenter.boxes.size(), 2u);
}

TEST_F(PrintFormat, NoWarningForAPrinterThatTakesTheJobsLanguage)
{
    IppEvePrinter printer("application/postscript");
    StartPrinting(printer.Uri(), "");
    PrintJob(IppEvePrinter::PostScriptHeader + JobText);
    EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes[0].text;
}

TEST_F(PrintFormat, SkippedCommandsAreNamedOnStandardErrorOnceAJob)
{
    StderrCapture errors;
    StartPrinting(PrinterPath(), "PRINTFORMAT=pdf\n");
    PrintJob("a" + Esc + "~b" + Esc + "~c\r\n");
    PrintJob("plain\r\n");
    const std::string text = errors.Text();
    EXPECT_THAT(text, ::testing::ContainsRegex("velloran: COM2: job [0-9]+: 2 printer commands not understood \\(ESC ~\\)\n"));
    EXPECT_EQ(text.find("not understood"), text.rfind("not understood")) << text;
}

TEST_F(PrintFormat, KeptJobKeepsItsPdfBesideItsBytes)
{
    StartPrinting(PrinterPath(), "PRINTFORMAT=pdf\nKEEPJOBS=7\n");
    PrintJob(JobText);
    const std::optional<std::string> kept = PrinterChannel.Folder()->LastPrinted();
    ASSERT_TRUE(kept);
    EXPECT_EQ(ReadFileBytes(*kept), JobText);
    EXPECT_THAT(TextOf(JobFolder::PdfOf(*kept)), HasSubstr("Weighbridge ticket 4711"));
    // Nothing else of the job is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(JobFolderPath()))
        if (entry.path().filename().string()[0] != '.')
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
}

// Stands in for the desktop: records the files it is asked to show.
class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    DesktopStandIn() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~DesktopStandIn() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<std::string> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

TEST_F(PrintFormat, ShowTheLastJobOpensItsPdf)
{
    DesktopStandIn desktop;
    // A raw job's PDF is made when asked for; printed jobs are not kept.
    StartPrinting(PrinterPath(), "");
    emit form->PopupMenu1->aboutToShow();
    EXPECT_FALSE(form->ShowLastJobItem->isEnabled()); // no job yet
    PrintJob(JobText);
    // "Print Complete" comes once the printer took the job's last byte; the
    // printer writer files the job as the last one just after.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        emit form->PopupMenu1->aboutToShow();
        return form->ShowLastJobItem->isEnabled();
    }, JobWaitMs));
    form->ShowLastJobItem->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.empty(); }, JobWaitMs)) << presenter.boxes.size();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_THAT(desktop.opened[0], StartsWith(JobFolderPath().string() + "/"));
    EXPECT_THAT(TextOf(desktop.opened[0]), HasSubstr("Weighbridge ticket 4711"));
    EXPECT_EQ(ReadFileBytes(PrinterPath()), JobText);
    // The next job replaces it.
    const std::optional<std::string> firstJob = PrinterChannel.Folder()->LastJob();
    PrintJob("next job\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterChannel.Folder()->LastJob() != firstJob; }, JobWaitMs));
    form->ShowLastJobItem->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.opened.size() == 2; }, JobWaitMs));
    EXPECT_THAT(TextOf(desktop.opened[1]), HasSubstr("next job"));
    EXPECT_FALSE(fs::exists(desktop.opened[0]));
}

} // namespace

#include "PrintFormatTest.moc"
