/*
 * Streams a captured print job through an ESC/P interpreter into a PDF. Input bytes come from a
 * raw descriptor in blocks, the interpreter turns them into pages on the PDF writer, and the
 * writer puts its output on a Qt device, either a save file or standard output. Both ends are
 * opened before any conversion starts, and each failure returns early with a message in the
 * result. The interpreter has to finish before the writer, and the output is committed last.
 */
#include "Converter.h"

#include "render/EscpInterpreter.h"
#include "render/pdf/PdfWriter.h"
#include "rtl/ErrorMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Closes a descriptor it opened.
struct InputFile {
    // Standard input is used with `owned` false, so the destructor leaves it open for the rest of
    // the process.
    int fd = -1;
    bool owned = false;
    ~InputFile()
    {
        if (owned && fd >= 0)
            ::close(fd);
    }
};

} // namespace

ConversionResult ConvertJob(const std::string& input, const std::string& output, const render::RenderOptions& options)
{
    ConversionResult result;
    const std::string inputName = input == "-" ? "(standard input)" : input;
    const std::string outputName = output == "-" ? "(standard output)" : output;

    InputFile in;
    if (input == "-")
        in.fd = STDIN_FILENO;
    else {
        // O_NOCTTY keeps a terminal device named as input from becoming the controlling terminal.
        in.fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        in.owned = true;
        if (in.fd < 0) {
            result.error = ConverterInputUnreadableMessage(inputName, std::strerror(errno));
            return result;
        }
    }

    // A file goes through QSaveFile (a temporary beside it, renamed at
    // commit); standard output is written as it comes.
    QSaveFile saveFile;
    QFile stdoutFile;
    QIODevice* device = nullptr;
    if (output == "-") {
        if (!stdoutFile.open(STDOUT_FILENO, QIODevice::WriteOnly)) {
            result.error = ConverterOutputFailedMessage(outputName, stdoutFile.errorString().toStdString());
            return result;
        }
        device = &stdoutFile;
    } else {
        saveFile.setFileName(QString::fromStdString(output));
        if (!saveFile.open(QIODevice::WriteOnly)) {
            result.error = ConverterOutputFailedMessage(outputName, saveFile.errorString().toStdString());
            return result;
        }
        device = &saveFile;
    }

    const QString title =
        input == "-" ? QStringLiteral("Print job") : QFileInfo(QString::fromStdString(input)).fileName();
    // Declared after the files, so the writer and interpreter are destroyed before the device they
    // write to, on early returns too.
    render::PdfWriter pdf(*device, title);
    render::EscpInterpreter interpreter(pdf, options);
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        // A read may return less than a full buffer, as from a pipe; only 0 means the end. One
        // interrupted by a signal is simply tried again.
        ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = ConverterInputUnreadableMessage(inputName, std::strerror(errno));
            return result; // QSaveFile drops its temporary
        }
        if (got == 0)
            break;
        interpreter.Feed({buffer.data(), std::size_t(got)});
    }
    interpreter.Finish();
    pdf.Finish();
    result.skipped = interpreter.Skipped();
    result.pages = interpreter.PagesDone();

    // Until commit succeeds, a file of that name keeps its old content. Standard output has to be
    // flushed first, since buffered bytes can still fail to be written.
    bool written = output == "-" ? stdoutFile.flush() && stdoutFile.error() == QFileDevice::NoError : saveFile.commit();
    if (!written) {
        QString reason = output == "-" ? stdoutFile.errorString() : saveFile.errorString();
        result.error = ConverterOutputFailedMessage(outputName, reason.toStdString());
        return result;
    }
    result.ok = true;
    return result;
}
