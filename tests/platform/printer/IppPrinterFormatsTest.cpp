// The choices made from what an IPP printer says it prints, for answers no
// test printer gives: resolutions and colour spaces of PWG raster, device ids
// as printers write them, and the names of the languages.
#include "printer/destinations/IppPrinterFormats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how the format, resolution and colour space sent to an IPP printer are chosen, from
// IppPrinterFormats values filled in by hand. The first two tests hand such a value to
// RenderedFormatFor, which must name a format even when the lists are empty or hold nothing
// usable. The next two give device ids, command set names and MIME types straight to the functions
// that read them, and the last joins both sides in the reason why raw jobs cannot be printed.
// Describe flattens a chosen format into one string, so that one comparison covers MIME type,
// resolution and colour space.
std::string Describe(const DocumentFormat& format)
{
    return format.MimeType() + " " + std::to_string(format.dotsPerInch) + " " + format.pwgType;
}

// PDF is left out of the formats, so PWG raster is the best one on offer and a PDF result can only
// be the fallback.
IppPrinterFormats PwgPrinter(std::vector<int> resolutions, std::vector<std::string> types)
{
    IppPrinterFormats printer;
    printer.documentFormats = std::vector<std::string>{"image/pwg-raster", "image/urf"};
    printer.pwgResolutions = std::move(resolutions);
    printer.pwgTypes = std::move(types);
    return printer;
}

TEST(IppPrinterFormatsTest, PwgRasterIsSentAtAResolutionAndInAColourSpaceThePrinterLists)
{
    struct Case {
        std::vector<int> resolutions;
        std::vector<std::string> types;
        std::string expected;
    };
    // The resolution nearest 300 wins: of 150 and 600, 150 is 150 away and 600 is 300 away. 200
    // and 400 are both 100 away, which the finer one decides. Grey is taken even when listed after
    // colour.
    const std::vector<Case> cases = {
        {{600, 300}, {"srgb_8", "sgray_8", "black_1"}, "image/pwg-raster 300 sgray_8"},
        {{600, 1200}, {"black_1", "srgb_8"}, "image/pwg-raster 600 black_1"},
        {{150, 600}, {"srgb_8"}, "image/pwg-raster 150 srgb_8"},
        {{200, 400}, {"sgray_8"}, "image/pwg-raster 400 sgray_8"}, // as near: the finer
        {{}, {}, "image/pwg-raster 300 sgray_8"},                  // not said: what every one takes
        {{300}, {"cmyk_8"}, "application/pdf 300 sgray_8"},        // none the renderer draws
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Describe(RenderedFormatFor(PwgPrinter(c.resolutions, c.types))), c.expected);
    }
}

TEST(IppPrinterFormatsTest, PdfComesFirstThenPwgRasterThenJpeg)
{
    struct Case {
        std::vector<std::string> formats;
        DocumentKind expected;
    };
    // The order of the printer's list does not count, nor does the case of a name. A list with
    // only image/urf ends at PDF, just as an empty one does.
    const std::vector<Case> cases = {
        {{"image/jpeg", "image/pwg-raster", "application/pdf"}, DocumentKind::Pdf},
        {{"image/jpeg", "image/pwg-raster"}, DocumentKind::PwgRaster},
        {{"image/urf", "IMAGE/JPEG"}, DocumentKind::Jpeg},
        {{"image/urf"}, DocumentKind::Pdf},
        {{}, DocumentKind::Pdf},
    };
    for (const Case& c : cases) {
        IppPrinterFormats printer;
        printer.documentFormats = c.formats;
        EXPECT_EQ(RenderedFormatFor(printer).kind, c.expected) << ::testing::PrintToString(c.formats);
    }
}

TEST(IppPrinterFormatsTest, CommandSetsAreReadFromEitherKeyOfTheDeviceId)
{
    EXPECT_EQ(CommandSetsOf("MFG:EPSON;CMD:ESCPL2,BDC,D4;MDL:LQ-590;CLS:PRINTER;"),
              (std::vector<std::string>{"ESCPL2", "BDC", "D4"}));
    // The long key holds a space, the names have blanks around them that must be trimmed, and no
    // semicolon ends the id.
    EXPECT_EQ(CommandSetsOf("MANUFACTURER:Hewlett-Packard;COMMAND SET: PJL, PCL , POSTSCRIPT;MODEL:LaserJet"),
              (std::vector<std::string>{"PJL", "PCL", "POSTSCRIPT"}));
    EXPECT_EQ(CommandSetsOf("mfg:Example;cmd:PWG,URF"), (std::vector<std::string>{"PWG", "URF"}));
    EXPECT_EQ(CommandSetsOf("MFG:Example;MDL:Printer;;"), std::vector<std::string>{});
    EXPECT_EQ(CommandSetsOf(""), std::vector<std::string>{});
}

TEST(IppPrinterFormatsTest, SerialLanguagesAreToldFromPageLanguagesByName)
{
    for (const char* name :
         {"ESCP", "ESC/P", "ESCP2", "ESC/P2", "escpl2", "ESCP9", "ESCP24",     "EPSON",       "EPSONFX", "Epson LQ",
          "TEXT", "ASCII", "PCL",   "PCL3",   "PCL5e",  "PCL5C", "POSTSCRIPT", "PostScript2", "PS",      "PS3"})
        EXPECT_TRUE(IsSerialCommandSet(name)) << name;
    // A matching beginning is not enough: PCL3 is serial, but PCL3GUI is not.
    for (const char* name : {"ESCPR1", "ESC/P-R", "ESCPAGE", "ESC/Page-Color", "PCLXL", "PCL6", "PCL3GUI", "PCLM",
                             "PJL", "PWG", "URF", "PDF", "JPEG", "BDC", ""})
        EXPECT_FALSE(IsSerialCommandSet(name)) << name;
    for (const char* format :
         {"text/plain", "text/plain; charset=utf-8", "application/vnd.hp-PCL", "application/postscript"})
        EXPECT_TRUE(IsSerialFormat(format)) << format;
    for (const char* format : {"application/octet-stream", "application/vnd.hp-pclxl", "application/PCLm",
                               "application/pdf", "image/pwg-raster", "image/urf", "image/jpeg"})
        EXPECT_FALSE(IsSerialFormat(format)) << format;
}

TEST(IppPrinterFormatsTest, APrinterThatListsNoFormatsBringsNoWarning)
{
    IppPrinterFormats printer;
    printer.deviceId = "MFG:Example;CMD:PWG,URF;";
    // With documentFormats not set, the command sets alone give no reason, though neither PWG nor
    // URF is a serial language.
    EXPECT_EQ(RawJobsNotPrintableReason(printer), "");
    printer.documentFormats = std::vector<std::string>{"image/urf"};
    EXPECT_EQ(RawJobsNotPrintableReason(printer), "image/urf; command sets PWG, URF");
}

} // namespace
