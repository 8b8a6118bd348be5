// velloran-pdf: renders a captured print job as a printer would print it,
// into a PDF with searchable text.
#include "Converter.h"

#include "render/pdf/PagePainter.h"
#include "rtl/ErrorMessages.h"

#include <QGuiApplication>

#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Goes to standard output for --help, and to standard error after a usage error.
const char* const Usage = R"(Usage: velloran-pdf [OPTION]... [FILE|-]
Renders a print job (ESC/P, ESC/P2 or plain text) as a dot-matrix printer
would print it, into a PDF with searchable text. Reads standard input when
FILE is - or missing.
  -p, --paper PAPER   continuous (fanfold, 8.5 in wide; the default), A4 or Letter
      --pins N        9 for a job written for a 9-pin printer, 24 (the default)
                      for a 24-pin or ESC/P2 printer
  -o, --output FILE   write the PDF to FILE (default: standard output)
  -h, --help          show this help and end
)";

// Qt says on standard error that it made a runtime folder of its own when
// XDG_RUNTIME_DIR is unset (a service, a shell without a session): nothing
// for the user of a converter. Everything else Qt says goes through.
void QuietRuntimeFolderNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

// Returns 2 for main to exit with, apart from the 1 of a failed conversion.
int UsageError(const std::string& text)
{
    std::cerr << "velloran-pdf: " << text << "\n" << Usage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    render::RenderOptions options;
    std::string input = "-";
    std::string output = "-";
    bool inputGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop doesn't
        // read it again as a file name. Null means the option came last.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << Usage;
            return 0;
        } else if (arg == "-p" || arg == "--paper" || arg.rfind("--paper=", 0) == 0) {
            // The offset skips "--paper=", 8 characters, so "--paper=A4" leaves "A4". The other
            // long options do the same with their own lengths.
            const char* text = arg.rfind("--paper=", 0) == 0 ? argv[i] + 8 : value("--paper");
            auto paper = text ? render::PaperFromName(text) : std::nullopt;
            if (!paper)
                return UsageError("--paper takes A4, Letter or continuous");
            options.paper = *paper;
        } else if (arg == "--pins" || arg.rfind("--pins=", 0) == 0) {
            const char* text = arg.rfind("--pins=", 0) == 0 ? argv[i] + 7 : value("--pins");
            // The match is exact, so "09" is refused; a missing value falls through to the same
            // error.
            if (text && std::strcmp(text, "9") == 0)
                options.printer = render::PrinterKind::NinePin;
            else if (text && std::strcmp(text, "24") == 0)
                options.printer = render::PrinterKind::TwentyFourPin;
            else
                return UsageError("--pins takes 9 or 24");
        } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            const char* text = arg.rfind("--output=", 0) == 0 ? argv[i] + 9 : value("--output");
            if (!text || !*text)
                return UsageError("--output needs a file name");
            // "-" is accepted here and means standard output, as when the option is left out.
            output = text;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" passes this test by its length and is taken as the input below. Short
            // options take their value only as a separate argument: "-pA4" ends up here.
            return UsageError("unknown option " + arg);
        } else if (inputGiven) {
            return UsageError("one job at a time");
        } else {
            input = arg;
            // Kept apart from `input`, whose default "-" can't be told from a "-" that was given;
            // this way "- job.prn" is refused as two jobs.
            inputGiven = true;
        }
    }
    // Checked after all arguments are read, since -o may come last. An explicit "-o -" on a
    // terminal is refused too, which keeps binary PDF data off the screen.
    if (output == "-" && isatty(STDOUT_FILENO))
        return UsageError("standard output is a terminal: name the PDF with -o");

    // Fonts need a GUI application; no display is needed for a PDF.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, so that messages from its start-up pass through the
    // handler as well. The platform variable above also has to be set by then, as Qt reads it
    // while constructing; a value the user set is kept.
    qInstallMessageHandler(QuietRuntimeFolderNotes);
    QGuiApplication application(argc, argv);

    // Made only once the application exists, because Qt's fonts depend on it. A missing preferred
    // font gives a warning, and the conversion goes on with the font found instead.
    render::PagePainter fontProbe;
    if (!fontProbe.HasPreferredFont())
        std::cerr << "velloran-pdf: "
                  << RenderFontMissingMessage(render::PagePainter::PreferredFamily,
                                              fontProbe.FontFamily().toStdString())
                  << std::endl;

    ConversionResult result = ConvertJob(input, output, options);
    if (!result.ok) {
        std::cerr << "velloran-pdf: " << result.error << std::endl;
        return 1;
    }
    // Skipped commands are only a note on standard error: the PDF is complete by now and the exit
    // code stays 0.
    if (result.skipped.Total() > 0)
        std::cerr << "velloran-pdf: " << (input == "-" ? std::string("(standard input)") : input) << ": "
                  << CommandsNotRenderedMessage(result.skipped.Total(), result.skipped.Names()) << std::endl;
    return 0;
}
