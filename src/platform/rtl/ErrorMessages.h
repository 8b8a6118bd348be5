#pragma once
// Every user-facing message of the platform layer, in one place.
//
// Threads: any; each function only makes a text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "'<text>' is not a valid integer value"
std::string ConvertErrorMessage(std::string_view text);

// BAUD in the configuration is none of the speeds the port supports.
std::string UnsupportedSpeedWarning(int baud);

// The run-time library's text for a failed file or device operation.
std::string IoErrorMessage(int errnoValue);

// A printer that stays open but has taken no data for a long while.
std::string PrinterStalledMessage();

// A configuration line holding `key` that is too long to be read whole.
std::string IniLineTooLongMessage(std::string_view key, std::size_t maxLineBytes);

// A configuration file that is there but is not a regular file (a FIFO, a
// device), or cannot be opened: it is read as missing.
std::string IniFileUnusableMessage(std::string_view path);

// What a printer reports about itself (LPGETSTATUS), or an ENOSPC from a
// printer device.
std::string PrinterOutOfPaperMessage();
std::string PrinterOfflineMessage();
std::string PrinterFaultMessage();

// Leaving print mode gave up on `count` bytes the printer did not take.
std::string PrinterDroppedMessage(std::size_t count);
// A printer given up on for `reason` before it took `count` bytes handed over.
std::string BytesNotPrintedMessage(std::string_view reason, std::size_t count);
// Leaving print mode while the printer fails for `reason`: `count` bytes it
// did not have wait in the job folder for the next START PRINT or start.
std::string BytesKeptMessage(std::string_view reason, std::size_t count);

// The steps of opening a serial port that can fail, each with its own message.
enum class ComPortFailure {
    InvalidPortNumber,   // port 0, or no such device
    CantOpenDevice,      // the device exists but cannot be opened or is held elsewhere
    InitializingBuffers, // the driver's buffers could not be cleared
    SettingEventMask,    // the watcher's wake-up channel could not be made
    SettingParameters,   // the line settings could not be applied
    CreatingThreads,     // the watcher thread could not be started
    ForeignTerminal,     // the device is a process's controlling terminal
    AnotherDevice,       // the name now leads to another device than the port's line
};
std::string ComPortErrorMessage(ComPortFailure failure, int portNumber);

// An open port whose line hung up: an adapter unplugged, the peer gone.
std::string LineDisconnectedMessage(int portNumber);

// Said under the reason a port is not open: whether it is waited for.
std::string PortAwaitedNote();
std::string PortGivenUpNote();

// A background picture that cannot be decoded, with the decoder's reason.
std::string JpegErrorMessage(std::string_view reason);

// Print queues (CUPS) and network printers.
std::string PrinterQueueNotFoundMessage(std::string_view queue);
std::string NoDefaultPrinterQueueMessage();
std::string PrinterQueueNotAcceptingMessage(std::string_view queue);
// What the print server said, for a failure it gives a reason for.
std::string PrinterQueueFailedMessage(std::string_view queue, std::string_view reason);
// The printer refused the job's document (its format, most often) and said
// why; the job it had made for it was cancelled there.
std::string PrinterRefusedJobMessage(std::string_view queue, std::string_view reason);
// The server asks for a user and password the address does not give, or
// refuses those it gives.
std::string PrinterQueueAuthenticationMessage(std::string_view queue);
// `address` is "host:port", or the print server's socket path.
std::string PrinterNotReachableMessage(std::string_view address);
// The TLS handshake with an ipps:// server (or the upgrade a server asked for)
// failed; `reason` is the TLS library's text.
std::string PrinterTlsFailedMessage(std::string_view address, std::string_view reason);
// The server at `address` answered HTTP, but not with IPP (a web page, another service).
std::string NotAPrintServerMessage(std::string_view address);
// A PRINTDEVICE of the form scheme://... that names no printer, or carries a
// user and password where they cannot be used; `text` is shown as it may be
// (MaskedPrinterAddress).
std::string InvalidPrinterAddressMessage(std::string_view text);

// A run without a window (velloran --headless, the service). Lines on
// standard error only, and the service manager's status.
// The relay's status as the window would show it, e.g. "COM1: Printing....".
std::string StatusLine(std::string_view port, std::string_view status);
std::string PortOpenAgainMessage(std::string_view port);
std::string PrinterTakingAgainMessage(std::string_view printer);
// `signalName` as "TERM", "INT" or "HUP".
std::string TerminationSignalMessage(std::string_view signalName);
std::string TerminationSignalsUnwatchedMessage();
// The start-up stopped before the port: there is nothing to run.
std::string NotStartedMessage();
// The configuration file named with --config cannot be read.
std::string ConfigurationUnreadableMessage(std::string_view path);
std::string UsageMessage();

// The job folder that keeps print jobs on disk.
// Jobs an earlier run left there, printed first once print mode is entered.
std::string LeftoverJobsMessage(std::size_t jobs);
// Another running Velloran holds the folder: this one keeps no jobs there.
std::string JobFolderInUseMessage(std::string_view folder);
// The folder cannot be made, locked or written: jobs go straight to the printer.
std::string JobFolderFailedMessage(std::string_view folder);
// The folder is a link, or another user's, or others may write to it: it is
// not used, and jobs go straight to the printer.
std::string JobFolderNotOwnMessage(std::string_view folder);
// A file in the job folder named as a job that this program did not make (a
// link, another user's file, one with a second name): neither printed nor
// removed. Standard error only.
std::string JobFileSkippedMessage(std::string_view path);
// PRINTDEVICE leads back to the serial port the job comes in on ("COM2").
std::string PrinterIsOwnPortMessage(std::string_view port);
// The printer device is a session's controlling terminal (a login, a terminal
// window, another program's pseudo-terminal): it is left alone.
std::string PrinterIsTerminalMessage(std::string_view device);

// velloran-pdf, the converter of captured print jobs to PDF.
// The job cannot be read (`reason` as IoErrorMessage gives it).
std::string ConverterInputUnreadableMessage(std::string_view path, std::string_view reason);
// The PDF cannot be written.
std::string ConverterOutputFailedMessage(std::string_view path, std::string_view reason);
// The job held printer commands that left no mark on its pages.
std::string CommandsNotRenderedMessage(std::uint64_t count, std::string_view names);
// The monospaced font the text is set in is not installed.
std::string RenderFontMissingMessage(std::string_view wanted, std::string_view used);
// Standard error, once per job printed as a document: the printer commands
// its renderer skipped ("COM1: job 12: 3 printer commands not understood (ESC i, ESC U)").
std::string JobCommandsNotRenderedMessage(std::string_view jobSource, int job, std::uint64_t count,
                                          std::string_view names);
// PRINTFORMAT holds neither "raw" nor "pdf".
std::string PrintFormatInvalidMessage(std::string_view value);
// The desktop has no program to show the PDF at `path` with.
std::string NoPdfViewerMessage(std::string_view path);

// A job rendered for the printer (PRINTFORMAT=pdf).
// Its document cannot be written (`document` "PDF" or "PWG raster", `reason`
// as IoErrorMessage gives it).
std::string RenderedJobWriteFailedMessage(std::string_view document, std::string_view reason);
// The printer takes no document the renderer makes (`format` its MIME type).
std::string RenderedFormatUnsupportedMessage(std::string_view format);

// A folder as the printer (PRINTDEVICE naming a folder): it is missing, is no
// folder, or its job files cannot be written (`reason` as IoErrorMessage gives
// it: a full disk, a read-only file system, no permission).
std::string PrinterFolderFailedMessage(std::string_view folder, std::string_view reason);

// PRINTFORMAT=raw to an IPP printer that names no language the jobs are
// written in (ESC/P, plain text, PCL, PostScript): what it takes (`taken`),
// and the setting that prints the jobs on it. A warning; the jobs still go.
std::string RawJobsNotPrintableMessage(std::string_view printer, std::string_view taken);
