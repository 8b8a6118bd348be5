#include "rtl/IniFile.h"

#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One physical line, cut at its first NUL byte as a C string would be; longer
// than MaxLineBytes, only its start is kept and it is marked too long.
struct Line {
    std::string text;
    bool tooLong = false;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Where the first of `stops` is, or a ';' after a blank (a comment after the
// text), or the end.
std::size_t StopOrComment(std::string_view text, std::string_view stops)
{
    bool afterBlank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (stops.find(text[i]) != std::string_view::npos || (afterBlank && text[i] == ';'))
            return i;
        afterBlank = IsBlank(text[i]);
    }
    return text.size();
}

std::string WithoutSurroundingQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

std::optional<Line> ReadLine(std::FILE* file)
{
    int c = ::getc_unlocked(file);
    if (c == EOF)
        return std::nullopt;
    Line line;
    bool cut = false; // a NUL byte ended the text
    std::size_t length = 0;
    for (; c != EOF && c != '\n'; c = ::getc_unlocked(file), ++length) {
        if (c == '\0')
            cut = true;
        if (length == TIniFile::MaxLineBytes)
            line.tooLong = true;
        if (!cut && !line.tooLong)
            line.text.push_back(static_cast<char>(c));
    }
    return line;
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// The key and value of a "key=value" (or "key:value") line, without an
// end-of-line comment.
std::optional<Entry> EntryOf(std::string_view line)
{
    const std::size_t separator = StopOrComment(line, "=:");
    if (separator == line.size() || line[separator] == ';')
        return std::nullopt;
    std::string_view value = line.substr(separator + 1);
    value = value.substr(0, StopOrComment(value, {}));
    return Entry{Trimmed(line.substr(0, separator)), Trimmed(value)};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A profile name without any '/' lives in the system configuration folder,
// as the old toolkit looked for it in the system folder; any other name is
// used as it is.
std::string ProfilePath(const std::string& fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    return "/etc/" + fileName;
}

// Opens `path` for reading only when it is a regular file. The open never
// waits (a FIFO without a writer would block it for ever) and the check comes
// before any read (a device such as /dev/zero never ends). Returns nullptr
// with `systemError` set when the open fails (ENOENT: no such file), or with
// `systemError` 0 when the path names something other than a regular file.
std::unique_ptr<std::FILE, FileCloser> OpenRegularFile(const std::string& path, int& systemError)
{
    systemError = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        systemError = errno;
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        systemError = errno;
    if (systemError != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        systemError = errno;
        ::close(fd);
    }
    return file;
}

} // namespace

TIniFile::TIniFile(const std::string& fileName) : fileName_(ProfilePath(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    int systemError = 0;
    const auto file = OpenRegularFile(fileName_, systemError);
    if (!file) {
        // A missing file means the defaults; anything else is said once.
        if (systemError != ENOENT && !unusableReported_) {
            unusableReported_ = true;
            WriteDiagnostic(IniFileUnusableMessage(fileName_), systemError);
        }
        return defaultValue;
    }
    std::string currentSection;
    bool firstLine = true;
    while (const std::optional<Line> line = ReadLine(file.get())) {
        std::string_view text = Trimmed(line->text);
        if (firstLine && text.starts_with("\xEF\xBB\xBF")) // a UTF-8 byte order mark
            text.remove_prefix(3);
        firstLine = false;
        if (text.empty() || text.front() == ';' || text.front() == '#')
            continue;
        if (text.front() == '[') {
            const std::size_t end = StopOrComment(text.substr(1), "]") + 1;
            if (end < text.size() && text[end] == ']')
                currentSection = text.substr(1, end - 1);
            continue;
        }
        const std::optional<Entry> entry = EntryOf(text);
        if (!entry || !EqualIgnoringAsciiCase(currentSection, section) || !EqualIgnoringAsciiCase(entry->key, key))
            continue;
        if (line->tooLong)
            throw EIniFileError(IniLineTooLongMessage(key, MaxLineBytes));
        return WithoutSurroundingQuotes(entry->value);
    }
    return defaultValue;
}
