#pragma once
// The configuration keys beyond the window's own three (COMPORTNO, BAUD and
// PRINTDEVICE, which the show handler reads itself), read in one place: each
// key's name, default and meaning are here. A key is read when a handler asks
// for it, so a value that is no number fails in that handler
// (EConvertError), as the window's own keys do. A new key is one more member
// here, returning what the key means rather than its text.
//
// Threads: the window's thread, where the handlers run (every read reads the
// configuration file afresh, as TIniFile does).
#include "printer/destinations/DocumentFormat.h"
#include "printer/spool/JobFolderSetUp.h"
#include "rtl/IniFile.h"

#include <optional>
#include <string>

// The configuration file's section, which holds every key.
inline constexpr const char* ConfigSection = "QUARVEN";

class AddedSettings {
public:
    // `file` must outlive this reader.
    explicit AddedSettings(const TIniFile& file) : file_(file) {}

    // The job folder of serial port `port` ("COM1"): SPOOL, else the
    // environment's VELLORAN_SPOOL, else the default folder of a program run
    // from `exePath` (see DefaultJobFolder); SPOOLLIMIT MiB may wait there
    // (1024 when missing), and printed jobs are kept KEEPJOBS days (0: none).
    // Nothing when SPOOLLIMIT is 0 or less: no jobs on disk, printing goes
    // straight to the printer.
    std::optional<JobFolderSettings> JobFolder(const std::string& exePath, const std::string& port) const;

    // STARTPRINT: whether print mode is entered at start (any number but 0).
    bool StartPrint() const;

    // PRINTFORMAT: "raw" (the default: each job byte for byte) or "pdf" (each
    // job rendered and printed as a document), in any letter case; anything
    // else throws EConvertError.
    PrintFormat PrintFormatSetting() const;

private:
    int Number(const char* key, const char* defaultValue) const;

    const TIniFile& file_;
};
