// What a real IPP printer (ippeveprinter) says it prints decides the
// document a rendered job is sent as, and whether a raw job brings a warning;
// a job sent as a document reaches the printer named as that document.
#include "printer/destinations/RemoteDestinations.h"
#include "rtl/ErrorMessages.h"
#include "util/IppEvePrinter.h"
#include "util/Process.h"
#include "util/TempDir.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<PrinterDestination> OpenedDestination(const std::string& uri)
{
    std::unique_ptr<PrinterDestination> destination = MakeRemoteDestination(uri, "COM1", PrinterTimings{});
    destination->Open();
    return destination;
}

std::string Describe(const DocumentFormat& format)
{
    return format.MimeType() + " " + std::to_string(format.dotsPerInch) + " " + format.pwgType;
}

struct PrinterCase {
    std::string formats; // ippeveprinter's -f; empty for its own (PWG raster, Apple raster)
    std::string model;   // its -m, which may carry a command set into its device id
    DocumentFormat rendered;
    std::string taken; // what the raw job's warning says it takes; empty: no warning
};

const DocumentFormat Pdf{DocumentKind::Pdf};
const DocumentFormat Pwg300Gray{DocumentKind::PwgRaster, 300, "sgray_8"};
const DocumentFormat Jpeg{DocumentKind::Jpeg};

TEST(IppDocumentFormatTest, WhatThePrinterTakesDecidesTheDocumentAndTheRawJobsWarning)
{
    const std::vector<PrinterCase> cases = {
        // Driverless: PWG raster (300 and 600 dpi, black_1 and sgray_8) and
        // Apple raster; its device id says CMD:PWG,URF.
        {"", "", Pwg300Gray, "image/pwg-raster, image/urf; command sets PWG, URF"},
        {"", "LQ-590;COMMAND SET:ESCPL2", Pwg300Gray, ""},
        {"application/pdf,image/pwg-raster", "", Pdf, "application/pdf, image/pwg-raster; command sets PDF, PWG"},
        {"application/postscript", "", Pdf, ""},
        {"text/plain", "", Pdf, ""},
        {"application/vnd.hp-pcl,image/jpeg", "", Jpeg, ""},
        {"image/jpeg", "", Jpeg, "image/jpeg; command sets JPEG"},
        // "Guess" alone says nothing; the device id may.
        {"application/octet-stream", "", Pdf, "application/octet-stream only"},
        {"application/octet-stream", "LQ-590;CMD:ESC/P2", Pdf, ""},
        {"application/octet-stream", "LQ-590;CMD:PWG,URF", Pdf, "application/octet-stream only; command sets PWG, URF"},
    };
    for (const PrinterCase& c : cases) {
        SCOPED_TRACE("formats \"" + c.formats + "\", model \"" + c.model + "\"");
        const IppEvePrinter printer(c.formats, c.model);
        const auto destination = OpenedDestination(printer.Uri());
        EXPECT_EQ(Describe(destination->RenderedFormat()), Describe(c.rendered));
        const std::string warning = destination->FormatWarning(DocumentFormat{DocumentKind::Raw});
        EXPECT_EQ(warning, c.taken.empty() ? "" : RawJobsNotPrintableMessage(printer.Uri(), c.taken));
        EXPECT_EQ(destination->FormatWarning(destination->RenderedFormat()), "") << "a rendered job prints";
        destination->Close();
    }
}

// A small real document made by ghostscript: a page of text as PDF, or as
// PWG raster at 300 dpi in 8-bit grey.
std::string GhostscriptDocument(const std::string& device)
{
    const TempDir dir;
    OutputOf({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r300", "-g600x300",
              "-sOutputFile=" + (dir / "out").string(), "-c",
              "/Courier findfont 12 scalefont setfont 10 10 moveto (Velloran job 1) show showpage"},
             EnvironmentWith({}));
    return ReadFileBytes(dir / "out");
}

void SendJob(PrinterDestination& destination, const std::string& document)
{
    std::string_view rest = document;
    while (!rest.empty())
        rest.remove_prefix(destination.Write(rest));
    destination.EndJob();
}

// Waits until the printer has one job, and it is completed.
bool OneJobCompleted(const IppEvePrinter& printer)
{
    return WaitUntil(
        [&] {
            const std::vector<IppEvePrinter::Job> jobs = printer.Jobs();
            return jobs.size() == 1 && jobs[0].state == "completed";
        },
        20s);
}

TEST(IppDocumentFormatTest, AJobSentAsADocumentReachesThePrinterAsThatDocument)
{
    struct JobCase {
        DocumentFormat format;
        std::string device; // ghostscript's, that makes such a document
    };
    for (const JobCase& c : {JobCase{Pdf, "pdfwrite"}, JobCase{Pwg300Gray, "pwgraster"}}) {
        SCOPED_TRACE(c.format.MimeType());
        const std::string document = GhostscriptDocument(c.device);
        const IppEvePrinter printer("application/pdf,image/pwg-raster");
        const auto destination = OpenedDestination(printer.Uri());
        destination->SendsAs(c.format);
        SendJob(*destination, document);
        ASSERT_TRUE(OneJobCompleted(printer)) << printer.Log();
        EXPECT_EQ(printer.Jobs()[0].format, c.format.MimeType());
        ASSERT_EQ(printer.Documents().size(), 1u);
        EXPECT_TRUE(printer.Documents()[0] == document) << "the document arrives byte for byte";
        destination->Close();
    }
}

// Raw jobs keep going as they did: a printer is left to recognise its
// language.
TEST(IppDocumentFormatTest, ARawJobIsSentForThePrinterToRecognise)
{
    const IppEvePrinter printer("application/postscript");
    const auto destination = OpenedDestination(printer.Uri());
    destination->SendsAs(DocumentFormat{DocumentKind::Raw});
    SendJob(*destination, std::string(IppEvePrinter::PostScriptHeader) + "showpage\n");
    ASSERT_TRUE(OneJobCompleted(printer)) << printer.Log();
    EXPECT_EQ(printer.Jobs()[0].format, "application/octet-stream");
    destination->Close();
}

} // namespace
