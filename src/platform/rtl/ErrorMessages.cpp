/*
 * Makes message texts out of fixed wording and the values the caller passes in. Nothing is looked
 * up, written or remembered here, so the functions can be called in any order. Each result is a
 * string of its own, which outlives the views it was made from. A few messages are built from
 * others, so a change to the wording of one shows in those that use it. Reasons arrive as finished
 * text; only IoErrorMessage starts from an errno value.
 */
#include "rtl/ErrorMessages.h"

#include <cerrno>

std::string ConvertErrorMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::string IoErrorMessage(int errnoValue)
{
    // Many system errors share a few texts, so the result cannot be turned back into the error. A
    // number without a text of its own is shown as it is: EIO, 5 on Linux, gives "I/O error 5".
    switch (errnoValue) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    // EISDIR comes from opening a folder for writing and ETXTBSY from writing to a program that is
    // running; both read as a refusal.
    case EISDIR:
    case ETXTBSY:
        return "File access denied";
    // Only the number is known here, so ENOSPC is always a full disk. For a printer device, where
    // it means no paper, the caller has to choose PrinterOutOfPaperMessage itself.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(errnoValue);
    }
}

std::string UnsupportedSpeedWarning(int baud)
{
    // The speeds are written out as text, so this list has to change together with the speeds the
    // port supports.
    return "BAUD SPEED NOT SUPPORTED. Change the ini file. "
           "(600,1200,2400,4800,9600,19200,38400,57600,115200) : "
        + std::to_string(baud);
}

std::string PrinterStalledMessage()
{
    return "Printer not responding";
}

std::string PrinterOutOfPaperMessage()
{
    return "Printer out of paper";
}

std::string PrinterOfflineMessage()
{
    return "Printer offline";
}

std::string PrinterFaultMessage()
{
    return "Printer error";
}

std::string PrinterDroppedMessage(std::size_t count)
{
    // For 512 bytes this reads "Printer not responding: 512 bytes of the job were not printed".
    return BytesNotPrintedMessage(PrinterStalledMessage(), count);
}

std::string BytesNotPrintedMessage(std::string_view reason, std::size_t count)
{
    return std::string(reason) + ": " + std::to_string(count) + " bytes of the job were not printed";
}

std::string BytesKeptMessage(std::string_view reason, std::size_t count)
{
    // The text promises that the bytes will still be printed, so it fits only bytes that are in
    // the job folder. For lost ones there is BytesNotPrintedMessage.
    return std::string(reason) + ": " + std::to_string(count)
        + " bytes wait in the job folder for the next START PRINT or start";
}

std::string IniLineTooLongMessage(std::string_view key, std::size_t maxLineBytes)
{
    // The limit is passed in rather than written here, so the text follows the reader's own limit.
    return "The line of " + std::string(key) + " in the configuration file is longer than "
        + std::to_string(maxLineBytes) + " bytes";
}

std::string IniFileUnusableMessage(std::string_view path)
{
    return std::string(path) + ": not read as the configuration file, the defaults are used";
}

std::string ComPortErrorMessage(ComPortFailure failure, int portNumber)
{
    // Made before the switch because several cases and the fallback below it name the port.
    const std::string port = "COM" + std::to_string(portNumber);
    switch (failure) {
    case ComPortFailure::InvalidPortNumber:
        return "Invalid port number (" + port + ")";
    case ComPortFailure::CantOpenDevice:
        return "Can't open device " + port;
    case ComPortFailure::InitializingBuffers:
        return "Error initializing buffers";
    case ComPortFailure::SettingEventMask:
        return " Error setting EventMask";
    case ComPortFailure::SettingParameters:
        return "Error setting parameters from DCB";
    case ComPortFailure::CreatingThreads:
        return "Error creating threads";
    case ComPortFailure::ForeignTerminal:
        return "Device is another program's terminal (" + port + ")";
    case ComPortFailure::AnotherDevice:
        return "Another device took the port's name (" + port + ")";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new failure is left without a text.
    return "Error opening " + port;
}

std::string LineDisconnectedMessage(int portNumber)
{
    return "Line disconnected (COM" + std::to_string(portNumber) + ")";
}

std::string PortAwaitedNote()
{
    return "Velloran is waiting for the port and opens it as soon as it can.";
}

std::string PortGivenUpNote()
{
    return "Mend the cause, then start Velloran again.";
}

std::string JpegErrorMessage(std::string_view reason)
{
    return "Cannot decode picture: " + std::string(reason);
}

std::string PrinterQueueNotFoundMessage(std::string_view queue)
{
    return "Printer queue not found (" + std::string(queue) + ")";
}

std::string NoDefaultPrinterQueueMessage()
{
    return "No default printer queue";
}

std::string PrinterQueueNotAcceptingMessage(std::string_view queue)
{
    return "Printer queue not accepting jobs (" + std::string(queue) + ")";
}

std::string PrinterQueueFailedMessage(std::string_view queue, std::string_view reason)
{
    return "Printer queue " + std::string(queue) + ": " + std::string(reason);
}

std::string PrinterRefusedJobMessage(std::string_view queue, std::string_view reason)
{
    return "Printer refused the job (" + std::string(queue) + "): " + std::string(reason);
}

std::string PrinterQueueAuthenticationMessage(std::string_view queue)
{
    // Keeps the form of the other queue failures: "Printer queue lab: authentication required".
    return PrinterQueueFailedMessage(queue, "authentication required");
}

std::string PrinterNotReachableMessage(std::string_view address)
{
    return "Printer not reachable (" + std::string(address) + ")";
}

std::string PrinterTlsFailedMessage(std::string_view address, std::string_view reason)
{
    return "Secure connection to the printer failed (" + std::string(address) + "): " + std::string(reason);
}

std::string NotAPrintServerMessage(std::string_view address)
{
    return "Not a print server (" + std::string(address) + "): its answer is not IPP";
}

std::string JobFolderNotOwnMessage(std::string_view folder)
{
    // The conditions named here must stay the same as those the folder is checked against, or the
    // user is told to mend the wrong thing.
    return "The job folder " + std::string(folder)
        + " is not used: it must be a folder (not a link) of the user Velloran runs as, that nobody else may"
          " write to. Jobs go straight to the printer";
}

std::string JobFileSkippedMessage(std::string_view path)
{
    return "Not a job file of this program, left alone: " + std::string(path);
}

std::string PrinterIsOwnPortMessage(std::string_view port)
{
    return "Printer device is the program's own serial port (" + std::string(port) + ")";
}

std::string PrinterIsTerminalMessage(std::string_view device)
{
    return "Printer device is another program's terminal (" + std::string(device) + ")";
}

std::string InvalidPrinterAddressMessage(std::string_view text)
{
    // The text is put in unchanged, so a password in the address must be masked before the call.
    return "Invalid printer address (" + std::string(text) + ")";
}

std::string StatusLine(std::string_view port, std::string_view status)
{
    return std::string(port) + ": " + std::string(status);
}

std::string PortOpenAgainMessage(std::string_view port)
{
    return std::string(port) + ": the port is open";
}

std::string PrinterTakingAgainMessage(std::string_view printer)
{
    return "The printer takes data again (" + std::string(printer) + ")";
}

std::string TerminationSignalMessage(std::string_view signalName)
{
    // The prefix is added here: "TERM" gives "SIGTERM", while a full name would get it twice.
    return "SIG" + std::string(signalName) + ": ending as when the window is closed";
}

std::string TerminationSignalsUnwatchedMessage()
{
    // The default action of these three signals ends a process without any closing steps.
    return "SIGTERM, SIGINT and SIGHUP cannot be watched, so they end the program at once";
}

std::string NotStartedMessage()
{
    return "Not started: the serial port cannot be used. Mend the cause, then start Velloran again";
}

std::string ConfigurationUnreadableMessage(std::string_view path)
{
    return "Not started: the configuration file " + std::string(path) + " cannot be read";
}

std::string UsageMessage()
{
    // Has to be kept in step with the options the program accepts.
    return "Usage: velloran [--headless] [--config FOLDER]";
}

std::string LeftoverJobsMessage(std::size_t jobs)
{
    // Only exactly 1 takes the singular; 0 gives "0 jobs".
    return std::to_string(jobs) + (jobs == 1 ? " job" : " jobs") + " from the last run will be printed first";
}

std::string JobFolderInUseMessage(std::string_view folder)
{
    return "The job folder " + std::string(folder)
        + " is in use by another Velloran: jobs go straight to the printer";
}

std::string JobFolderFailedMessage(std::string_view folder)
{
    return "Jobs cannot be kept in " + std::string(folder) + ": they go straight to the printer";
}

std::string ConverterInputUnreadableMessage(std::string_view path, std::string_view reason)
{
    return "Cannot read the print job " + std::string(path) + ": " + std::string(reason);
}

std::string ConverterOutputFailedMessage(std::string_view path, std::string_view reason)
{
    return "Cannot write the PDF " + std::string(path) + ": " + std::string(reason);
}

std::string CommandsNotRenderedMessage(std::uint64_t count, std::string_view names)
{
    // The names come as one finished list and are not counted against the number. A count of 0
    // would still make a message, "0 printer commands not understood ()", so the caller decides
    // whether there is anything to say.
    return std::to_string(count) + (count == 1 ? " printer command" : " printer commands") + " not understood ("
        + std::string(names) + ")";
}

std::string RenderFontMissingMessage(std::string_view wanted, std::string_view used)
{
    return "The font " + std::string(wanted) + " is not installed: the text is set in " + std::string(used);
}

std::string JobCommandsNotRenderedMessage(std::string_view jobSource, int job, std::uint64_t count,
                                          std::string_view names)
{
    // Only the job is put in front; the choice between "command" and "commands" stays in
    // CommandsNotRenderedMessage.
    return std::string(jobSource) + ": job " + std::to_string(job) + ": " + CommandsNotRenderedMessage(count, names);
}

std::string PrintFormatInvalidMessage(std::string_view value)
{
    // The quotes make an empty value or stray spaces visible.
    return "PRINTFORMAT is \"" + std::string(value) + "\": it must be raw or pdf";
}

std::string NoPdfViewerMessage(std::string_view path)
{
    return "No program to show PDF files with was found: the job is in " + std::string(path);
}

std::string RenderedJobWriteFailedMessage(std::string_view document, std::string_view reason)
{
    // The document's name follows "the job's", so it is passed without an article: "Cannot write
    // the job's PDF: Disk full".
    return "Cannot write the job's " + std::string(document) + ": " + std::string(reason);
}

std::string RenderedFormatUnsupportedMessage(std::string_view format)
{
    return "Print jobs cannot be rendered as " + std::string(format);
}

std::string PrinterFolderFailedMessage(std::string_view folder, std::string_view reason)
{
    return "Print jobs cannot be written to the folder " + std::string(folder) + ": " + std::string(reason);
}

std::string RawJobsNotPrintableMessage(std::string_view printer, std::string_view taken)
{
    // The advice names a key and value of the configuration file, which must stay among those
    // PrintFormatInvalidMessage lists.
    return "Printer " + std::string(printer) + " may not print the jobs as they come: it takes " + std::string(taken)
        + ". Set PRINTFORMAT=pdf in the configuration file to send each job as pages it prints";
}
