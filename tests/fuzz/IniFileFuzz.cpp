// The INI reader fed any bytes as its file (NUL, binary, long lines, no final
// newline): it must end, give a value that fits a line or the default (or
// refuse a key whose line is too long, with its message), give the same value
// when asked again, and a value that is no number must be refused by StrToInt
// with the exact message.
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"
#include "rtl/StrToInt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr const char* Default = "\x01" "default";

// The input as a file in memory, named by a path the reader can open.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("ini", MFD_CLOEXEC))
    {
        for (std::size_t done = 0; fd_ >= 0 && done < size;) {
            const ssize_t count = ::write(fd_, data + done, size - done);
            if (count <= 0)
                std::abort();
            done += static_cast<std::size_t>(count);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "INI reader: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file(data, size);
    const TIniFile ini(file.Path());
    for (const char* key : {"COMPORTNO", "BAUD", "PRINTDEVICE"}) {
        std::string value;
        try {
            value = ini.ReadString("QUARVEN", key, Default);
        } catch (const EIniFileError& error) {
            Check(error.Message() == IniLineTooLongMessage(key, TIniFile::MaxLineBytes), "another message");
            continue;
        }
        Check(value == Default || value.size() <= TIniFile::MaxLineBytes, "a value longer than a line");
        Check(value.find('\n') == std::string::npos, "a line end inside a value");
        Check(ini.ReadString("QUARVEN", key, Default) == value, "a second read differs");
        try {
            (void)StrToInt(value);
        } catch (const EConvertError& error) {
            Check(error.Message() == ConvertErrorMessage(value), "a conversion error with another message");
        }
    }
    return 0;
}
