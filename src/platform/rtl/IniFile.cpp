#include "rtl/IniFile.h"

#include "rtl/ConfigPath.h"

#include <ini.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct Lookup {
    std::string_view section;
    std::string_view key;
    std::optional<std::string> value;
};

// What the line reader needs: the file, and the lookup so that it can stop
// reading once the value is found.
struct LineSource {
    std::FILE* file;
    const Lookup* lookup;
};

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

// Blanks inih would skip at the start of a line (its isspace), except the
// line end itself.
bool IsLeadingBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string WithoutSurroundingQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

// inih's reader, fgets-like, with two differences that keep every physical
// line a line of its own. Leading blanks are dropped, as inih would otherwise
// append an indented line to the previous value. A line longer than the buffer
// is cut, and its rest skipped, as inih would otherwise parse the rest as a
// new line.
char* ReadLine(char* buffer, int size, void* stream)
{
    auto* source = static_cast<LineSource*>(stream);
    if (source->lookup->value || size < 1)
        return nullptr;
    std::FILE* file = source->file;
    int c = std::getc(file);
    while (IsLeadingBlank(c))
        c = std::getc(file);
    if (c == EOF)
        return nullptr;
    int length = 0;
    while (c != EOF && length < size - 1) {
        buffer[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
        c = std::getc(file);
    }
    while (c != EOF && c != '\n')
        c = std::getc(file);
    buffer[length] = '\0';
    return buffer;
}

int TakeMatchingValue(void* user, const char* section, const char* name, const char* value)
{
    auto* lookup = static_cast<Lookup*>(user);
    if (!lookup->value && EqualIgnoringAsciiCase(section, lookup->section)
        && EqualIgnoringAsciiCase(name, lookup->key))
        lookup->value = WithoutSurroundingQuotes(value);
    return 1;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

TIniFile::TIniFile(const std::string& fileName) : fileName_(ResolveProfilePath(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName_.c_str(), "rbe"));
    if (!file)
        return defaultValue;
    Lookup lookup{section, key, std::nullopt};
    LineSource source{file.get(), &lookup};
    // inih's result only counts malformed lines, which are skipped as a profile
    // reader should.
    ini_parse_stream(ReadLine, &source, TakeMatchingValue, &lookup);
    return lookup.value.value_or(defaultValue);
}
