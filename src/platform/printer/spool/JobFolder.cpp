#include "printer/spool/JobFolder.h"

#include "printer/spool/JobRecord.h"

#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* JobSuffix = ".job";
constexpr const char* PrintedSuffix = ".printed";
// The last job printed, kept for a look at it when printed jobs are not kept.
constexpr const char* LastSuffix = ".last";
// Documents rendered from a job, kept beside it as "<job file><extension>".
constexpr const char* DocumentExtensions[] = {".pdf", ".pwg", ".jpg"};
constexpr const char* KeptDocument = ".pdf";
constexpr const char* PartSuffix = ".part";
constexpr const char* LockName = ".lock";
// Job numbers are written with 9 digits at least, and more once they need them.
constexpr int NumberDigits = 9;
// Any more would not fit the number.
constexpr int MaxNumberDigits = std::numeric_limits<std::uint64_t>::digits10;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The job number a file name starts with (9 digits or more, then '-'), or 0.
std::uint64_t NumberOf(const std::string& name)
{
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9'; ++digits)
        number = number * 10 + static_cast<std::uint64_t>(name[digits] - '0');
    const bool numbered =
        digits >= NumberDigits && digits <= MaxNumberDigits && digits < name.size() && name[digits] == '-';
    return numbered ? number : 0;
}

// The names in the folder open as `folderFd`, read through a descriptor of
// their own.
std::vector<std::string> NamesIn(int folderFd, int& error)
{
    std::vector<std::string> names;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        error = errno;
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    error = 0;
    return names;
}

// A job file this program made: a regular file of the program's user with
// no other name. Anything else in the folder (a link, a FIFO, a hard link to
// another user's file) is neither read nor removed.
bool IsOwnJobFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
}

// A folder only the program's user may change: the user's own, with no write
// permission for its group or others (a sticky world-writable folder such as
// /tmp lets others add files too).
bool IsOwnFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder at `path` itself, not where a link there leads, when it is the
// program's own; throws JobFolderNotOwnMessage otherwise.
UniqueFd OpenOwnFolder(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // A link, refused by O_NOFOLLOW (with O_DIRECTORY as ENOTDIR, which
        // would not tell the user why).
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode))
            throw EInOutError(JobFolderNotOwnMessage(path), 0, 0, path + ": a link");
        throw EInOutError(JobFolderFailedMessage(path), error);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw EInOutError(JobFolderFailedMessage(path), errno);
    if (!IsOwnFolder(info)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        throw EInOutError(JobFolderNotOwnMessage(path), 0, 0,
                          path + ": owner " + std::to_string(info.st_uid) + ", mode " + mode);
    }
    return fd;
}

// Makes `path` and the folders above it that are missing, mode 0700.
int MakeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    // A link is left to OpenOwnFolder, which refuses it as such.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode) ? 0 : ENOTDIR;
}

[[noreturn]] void Fail(const std::string& folder, int error)
{
    throw EInOutError(JobFolderFailedMessage(folder), error);
}

std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

JobFolder::JobFolder(std::string path, std::string portName, int keepDays, UniqueFd lock)
    : path_(std::move(path)), portName_(std::move(portName)), keepDays_(keepDays), lock_(std::move(lock))
{
}

std::shared_ptr<JobFolder> JobFolder::Open(const std::string& path, std::string portName, int keepDays)
{
    if (path.empty())
        Fail(path, ENOENT);
    if (const int error = MakeFolders(path))
        Fail(path, error);
    UniqueFd folderFd = OpenOwnFolder(path);
    UniqueFd lock(::openat(folderFd.get(), LockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        Fail(path, errno);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EInOutError(JobFolderInUseMessage(path), EWOULDBLOCK);
        Fail(path, errno);
    }
    std::shared_ptr<JobFolder> folder(new JobFolder(path, std::move(portName), keepDays, std::move(lock)));
    folder->folderFd_ = std::move(folderFd);
    folder->Scan();
    folder->RemoveExpired();
    return folder;
}

void JobFolder::Scan()
{
    int error = 0;
    const std::vector<std::string> names = NamesIn(folderFd_.get(), error);
    if (error != 0)
        Fail(path_, error);
    std::vector<std::pair<std::uint64_t, std::string>> numbered;
    for (const std::string& name : names)
        if (const std::uint64_t number = NumberOf(name))
            numbered.emplace_back(number, name);
    std::sort(numbered.begin(), numbered.end()); // by number: 999999999 before 1000000000
    for (const auto& [number, name] : numbered) {
        nextNumber_ = std::max(nextNumber_, number + 1);
        const bool job = EndsWith(name, JobSuffix);
        const bool last = EndsWith(name, LastSuffix);
        if (!job && !last && !EndsWith(name, PrintedSuffix))
            continue;
        struct stat info {};
        if (::fstatat(folderFd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnJobFile(info)) {
            WriteDiagnostic(JobFileSkippedMessage(path_ + "/" + name));
            continue;
        }
        if (job)
            leftovers_.push_back(path_ + "/" + name);
        else if (last)
            KeepAsLast(path_ + "/" + name);
        else
            lastPrinted_ = path_ + "/" + name;
    }
}

// Of the last jobs an earlier run left, only the newest stays, and none when
// printed jobs are kept (the last of those is the last job).
void JobFolder::KeepAsLast(const std::string& path)
{
    if (!lastUnkept_.empty())
        RemoveWithDocuments(lastUnkept_);
    lastUnkept_ = path;
    if (keepDays_ > 0) {
        RemoveWithDocuments(lastUnkept_);
        lastUnkept_.clear();
    }
}

std::vector<JobFolder::File> JobFolder::TakeLeftovers()
{
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths.swap(leftovers_);
    }
    std::vector<File> files;
    for (std::string& path : paths) {
        const std::string name = path.substr(path_.size() + 1);
        // Non-blocking: a FIFO put in its place meanwhile must not hold the open.
        UniqueFd fd(::openat(folderFd_.get(), name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
        struct stat info {};
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
            continue; // gone meanwhile: nothing to print
        if (!IsOwnJobFile(info)) {
            WriteDiagnostic(JobFileSkippedMessage(path));
            continue;
        }
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        files.push_back(File{std::move(path), std::move(fd), static_cast<std::uint64_t>(info.st_size)});
    }
    return files;
}

void JobFolder::PutBack(std::vector<std::string> paths)
{
    std::lock_guard lock(mutex_);
    paths.insert(paths.end(), leftovers_.begin(), leftovers_.end());
    leftovers_ = std::move(paths);
}

std::size_t JobFolder::LeftoverCount() const
{
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths = leftovers_;
    }
    // Neither a file made just before a crash, with nothing in it, nor a job
    // its record shows the printer took whole prints again.
    return static_cast<std::size_t>(std::count_if(paths.begin(), paths.end(), [](const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || info.st_size <= 0)
            return false;
        const std::optional<JobRecord> record = ReadJobRecord(path);
        return !record || record->taken < static_cast<std::uint64_t>(info.st_size);
    }));
}

JobFolder::File JobFolder::NewJob()
{
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = nextNumber_++;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*llu", NumberDigits, static_cast<unsigned long long>(number));
    std::string path = path_ + "/" + digits + "-" + portName_ + "-" + TimeStamp() + JobSuffix;
    UniqueFd fd(::openat(folderFd_.get(), path.substr(path_.size() + 1).c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        Fail(path_, errno);
    while (::fsync(folderFd_.get()) != 0)
        if (errno != EINTR)
            Fail(path_, errno);
    return File{std::move(path), std::move(fd), 0};
}

void JobFolder::Printed(const std::string& path)
{
    const bool keep = keepDays_ > 0;
    const std::string kept =
        path.substr(0, path.size() - std::string(JobSuffix).size()) + (keep ? PrintedSuffix : LastSuffix);
    if (::rename(path.c_str(), kept.c_str()) != 0) {
        Dropped(path);
        return;
    }
    RemoveJobRecord(path);
    // Its PDF stays with it; the rest (a document made for one printer) goes.
    const std::string document = path + KeptDocument;
    if (::rename(document.c_str(), (kept + KeptDocument).c_str()) != 0)
        ::unlink((kept + KeptDocument).c_str()); // an older one of that name would show another job
    RemoveDocuments(path);
    ::utimensat(AT_FDCWD, kept.c_str(), nullptr, 0); // its days count from now
    std::string replaced;
    {
        std::lock_guard lock(mutex_);
        (keep ? lastPrinted_ : lastUnkept_).swap(replaced);
        (keep ? lastPrinted_ : lastUnkept_) = kept;
    }
    if (!keep && !replaced.empty() && replaced != kept)
        RemoveWithDocuments(replaced);
    if (keep)
        RemoveExpired();
}

void JobFolder::Dropped(const std::string& path)
{
    RemoveWithDocuments(path);
    RemoveJobRecord(path);
}

void JobFolder::RemoveWithDocuments(const std::string& path)
{
    ::unlink(path.c_str());
    ::unlink((path + KeptDocument).c_str());
    RemoveDocuments(path);
}

void JobFolder::RemoveDocuments(const std::string& path)
{
    for (const char* extension : DocumentExtensions) {
        const std::string document = path + extension;
        if (extension != std::string_view(KeptDocument))
            ::unlink(document.c_str());
        ::unlink((document + PartSuffix).c_str());
        RemoveJobRecord(document);
    }
}

std::optional<std::string> JobFolder::LastJob() const
{
    std::lock_guard lock(mutex_);
    const std::string& last = keepDays_ > 0 ? lastPrinted_ : lastUnkept_;
    if (last.empty())
        return std::nullopt;
    return last;
}

std::string JobFolder::PdfOf(const std::string& path)
{
    return path + KeptDocument;
}

std::optional<std::string> JobFolder::LastPrinted() const
{
    std::lock_guard lock(mutex_);
    if (lastPrinted_.empty())
        return std::nullopt;
    return lastPrinted_;
}

void JobFolder::RemoveExpired()
{
    int error = 0;
    const std::vector<std::string> names = NamesIn(folderFd_.get(), error);
    // In seconds of time_t: days as many as an int holds fit, where a
    // clock's nanoseconds would overflow (and remove every printed job).
    constexpr std::int64_t SecondsPerDay = 24 * 60 * 60;
    const std::int64_t keptForSeconds = static_cast<std::int64_t>(std::max(keepDays_, 0)) * SecondsPerDay;
    const std::int64_t now = std::time(nullptr);
    for (const std::string& name : names) {
        if (!EndsWith(name, PrintedSuffix) || NumberOf(name) == 0)
            continue;
        struct stat info {};
        if (::fstatat(folderFd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnJobFile(info))
            continue; // not ours: left alone (Scan said so)
        if (static_cast<std::int64_t>(info.st_mtim.tv_sec) > now - keptForSeconds)
            continue;
        ::unlinkat(folderFd_.get(), name.c_str(), 0);
        ::unlinkat(folderFd_.get(), (name + KeptDocument).c_str(), 0);
        std::lock_guard lock(mutex_);
        if (lastPrinted_ == path_ + "/" + name)
            lastPrinted_.clear();
    }
}
