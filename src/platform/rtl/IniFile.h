#pragma once
// Threads: one thread at a time (the window's, in the program): ReadString
// notes that an unusable file was reported.
#include <cstddef>
#include <string>

// A read-only view of an INI profile file. The file is read afresh at every
// ReadString, so a change made by another program is seen at the next call.
class TIniFile {
public:
    // Lines up to this many bytes (line end excluded) are read whole: room for
    // a value as long as the longest path (PATH_MAX) and its key.
    static constexpr std::size_t MaxLineBytes = 8192;

    // A name without any '/' is looked for in the system configuration folder.
    // The file need not exist.
    explicit TIniFile(const std::string& fileName);

    // Only a regular file is read: anything else at the path (a FIFO, a
    // device, a folder) counts as missing, and standard error gets one line
    // saying so, as it does for a file that cannot be opened.
    //
    // The value of `key` in `section` (both matched ignoring ASCII case, the
    // first occurrence wins), trimmed and without one pair of surrounding
    // quotes; `defaultValue` when the file, the section or the key is missing.
    // Throws EIniFileError when the key's line is longer than MaxLineBytes:
    // such a value is never cut.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    mutable bool unusableReported_ = false;
};
