#include "printer/spool/JobRecord.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/FileSync.h"
#include "rtl/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* RecordSuffix = ".state";
constexpr const char* RecordHeader = "velloran-job-record 1";
constexpr std::size_t MaxRecordBytes = 4096;

[[noreturn]] void Fail(const std::string& jobPath, int error)
{
    throw EInOutError(JobFolderFailedMessage(FolderOf(jobPath)), error);
}

void WriteAll(int fd, const std::string& text, const std::string& jobPath)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(jobPath, errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

void Sync(int fd, const std::string& jobPath)
{
    if (const int error = SyncAll(fd))
        Fail(jobPath, error);
}

std::optional<std::uint64_t> Number(const std::string& text)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0)
        return std::nullopt;
    return value;
}

// Whether `fd` is a record this program may write over: a plain file of
// ours with one name, `length` long at most.
bool OursToOverwrite(int fd, std::size_t length)
{
    static const uid_t us = ::geteuid();
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == us && info.st_nlink == 1
        && static_cast<std::size_t>(info.st_size) <= length;
}

} // namespace

// A record kept only against a crash is written over the one there, in one
// pwrite, when that is ours and no longer than the new text (a count that
// only grows): no new file and no rename after every write to a device. A
// crash cannot cut one pwrite of a few bytes short; a power cut may leave
// anything, which such a record does not promise to survive. False when the
// record must be made anew. The file stays open for the next write; a
// record renamed over it meanwhile (its name then leads to another file)
// shows as a link count of 0, and it is opened again.
bool JobRecordFile::OverwrittenInPlace(const std::string& path, const std::string& text)
{
    if (fd_.valid() && !OursToOverwrite(fd_.get(), text.size()))
        fd_.reset();
    if (!fd_.valid()) {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid() || !OursToOverwrite(fd.get(), text.size()))
            return false;
        fd_ = std::move(fd);
    }
    ssize_t written = 0;
    do
        written = ::pwrite(fd_.get(), text.data(), text.size(), 0);
    while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(text.size()))
        return true;
    fd_.reset();
    return false;
}

std::string JobRecordPath(const std::string& jobPath)
{
    return jobPath + RecordSuffix;
}

std::optional<JobRecord> ReadJobRecord(const std::string& jobPath)
{
    UniqueFd fd(::open(JobRecordPath(jobPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_nlink != 1 || info.st_size <= 0 || static_cast<std::size_t>(info.st_size) > MaxRecordBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return std::nullopt;

    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != RecordHeader)
        return std::nullopt;
    JobRecord record;
    bool ended = false;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (key == "end") {
            ended = true;
            break;
        }
        if (key == "taken") {
            const auto taken = Number(value);
            if (!taken)
                return std::nullopt;
            record.taken = *taken;
        } else if (key == "printer-uri") {
            record.printerUri = value;
        } else if (key == "printer-job-id") {
            const auto id = Number(value);
            if (!id || *id > 0x7fffffff)
                return std::nullopt;
            record.printerJobId = static_cast<int>(*id);
        } else if (key == "folder-file") {
            record.folderFile = value;
        }
    }
    if (!ended) // cut short: not a record this program finished writing
        return std::nullopt;
    return record;
}

void JobRecordFile::Write(const std::string& jobPath, const JobRecord& record, RecordSync sync)
{
    std::ostringstream text;
    text << RecordHeader << '\n' << "taken=" << record.taken << '\n';
    if (!record.printerUri.empty() && record.printerUri.find('\n') == std::string::npos)
        text << "printer-uri=" << record.printerUri << '\n' << "printer-job-id=" << record.printerJobId << '\n';
    if (!record.folderFile.empty() && record.folderFile.find('\n') == std::string::npos)
        text << "folder-file=" << record.folderFile << '\n';
    text << "end\n";

    const std::string path = JobRecordPath(jobPath);
    if (sync == RecordSync::UntilPowerCut && OverwrittenInPlace(path, text.str()))
        return;
    fd_.reset(); // made anew: the file it held is replaced
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        Fail(jobPath, errno);
    WriteAll(fd.get(), text.str(), jobPath);
    if (sync == RecordSync::ForGood)
        Sync(fd.get(), jobPath);
    fd.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail(jobPath, error);
    }
    if (sync != RecordSync::ForGood)
        return;
    UniqueFd folder(::open(FolderOf(jobPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        Sync(folder.get(), jobPath);
}

void WriteJobRecord(const std::string& jobPath, const JobRecord& record, RecordSync sync)
{
    JobRecordFile().Write(jobPath, record, sync);
}

void RemoveJobRecord(const std::string& jobPath)
{
    ::unlink(JobRecordPath(jobPath).c_str());
}
