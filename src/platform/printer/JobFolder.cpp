/*
 * Keeps each print job as a numbered file in one folder, whose suffix tells whether it still has
 * to be printed or is only kept for a while. Open takes an exclusive lock, then scans the folder
 * once to learn the next number, the jobs an earlier run left and the last one printed. NewJob
 * creates a file under the next number, and Printed renames it or, like Dropped, deletes it. The
 * leftover list, next number and last printed path are shared under a mutex, while file calls
 * mostly run outside it.
 */
#include "printer/JobFolder.h"

#include "printer/JobRecord.h"

#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* JobSuffix = ".job";
constexpr const char* PrintedSuffix = ".printed";
constexpr const char* LockName = ".lock";
constexpr int NumberDigits = 9;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The strict comparison means a file named just ".job" does not match.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The job number a file name starts with, or 0.
std::uint64_t NumberOf(const std::string& name)
{
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; digits < name.size() && name[digits] >= '0' && name[digits] <= '9'; ++digits)
        number = number * 10 + static_cast<std::uint64_t>(name[digits] - '0');
    // Exactly nine digits count: "000000042-COM1.job" gives 42, "42.job" gives 0. A longer run of
    // digits may wrap the sum, but it is refused here as well.
    return digits == NumberDigits ? number : 0;
}

std::vector<std::string> NamesIn(const std::string& folder, int& error)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        error = errno;
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    error = 0;
    return names;
}

// Makes `path` and the folders above it that are missing, mode 0700.
int MakeFolders(const std::string& path)
{
    // Starting at 1 skips the empty part before a leading slash; "/a/b" makes "/a", then "/a/b"
    // when the index reaches the size.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    // EEXIST is also what mkdir says when a plain file has the name, so the final type is checked
    // here.
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

[[noreturn]] void Fail(const std::string& folder, int error)
{
    throw EInOutError(JobFolderFailedMessage(folder), error);
}

// Local time, for the file name only. Scan orders jobs by the number in front, so a clock set back
// does not disturb the order.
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
    const std::string lockPath = path + "/" + LockName;
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        Fail(path, errno);
    // The lock lasts as long as the descriptor, which the folder object takes over. The kernel
    // drops it when the process ends, even in a crash, so a lock file left behind blocks nobody.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EInOutError(JobFolderInUseMessage(path), EWOULDBLOCK);
        Fail(path, errno);
    }
    std::shared_ptr<JobFolder> folder(new JobFolder(path, std::move(portName), keepDays, std::move(lock)));
    folder->folderFd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder->folderFd_.valid())
        Fail(path, errno);
    // Scan must come first: RemoveExpired clears the last printed path if it deletes that file.
    // Scan needs no mutex because no one else has the object yet.
    folder->Scan();
    folder->RemoveExpired();
    return folder;
}

void JobFolder::Scan()
{
    int error = 0;
    std::vector<std::string> names = NamesIn(path_, error);
    if (error != 0)
        Fail(path_, error);
    // Numbers have a fixed width, so name order is job order: leftovers come out oldest first and
    // the highest numbered printed job is the last one assigned.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::uint64_t number = NumberOf(name);
        if (number == 0)
            continue;
        // Done before the suffix is looked at, so any numbered file reserves its number; finding
        // 41 makes the next at least 42.
        nextNumber_ = std::max(nextNumber_, number + 1);
        if (EndsWith(name, JobSuffix))
            leftovers_.push_back(path_ + "/" + name);
        else if (EndsWith(name, PrintedSuffix))
            lastPrinted_ = path_ + "/" + name;
    }
}

// Empties the list, so a second call returns nothing unless PutBack has returned paths. Empty
// files and fully taken jobs are handed out too, although LeftoverCount passes over them.
std::vector<JobFolder::File> JobFolder::TakeLeftovers()
{
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        paths.swap(leftovers_);
    }
    std::vector<File> files;
    for (std::string& path : paths) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        struct stat info {};
        if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
            continue; // gone meanwhile: nothing to print
        files.push_back(File{std::move(path), std::move(fd), static_cast<std::uint64_t>(info.st_size)});
    }
    return files;
}

void JobFolder::PutBack(std::vector<std::string> paths)
{
    std::lock_guard lock(mutex_);
    // Returned paths go ahead of those still listed: putting back 3 and 4 while 5 is listed gives
    // 3, 4, 5.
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
        // With 4096 bytes in the file, a record of 4096 taken is not counted, one of 1000 is, and
        // so is a job without a record.
        return !record || record->taken < static_cast<std::uint64_t>(info.st_size);
    }));
}

JobFolder::File JobFolder::NewJob()
{
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        // Taken under the mutex, so concurrent calls get different numbers; a creation that fails
        // leaves a gap.
        number = nextNumber_++;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*llu", NumberDigits, static_cast<unsigned long long>(number));
    std::string path = path_ + "/" + digits + "-" + portName_ + "-" + TimeStamp() + JobSuffix;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        Fail(path_, errno);
    // Syncing the folder makes the new name itself durable; syncing only the file's data might not
    // keep its entry through a power cut.
    while (::fsync(folderFd_.get()) != 0)
        if (errno != EINTR)
            Fail(path_, errno);
    return File{std::move(path), std::move(fd), 0};
}

// The path must end in ".job", since that many characters are cut off unchecked.
void JobFolder::Printed(const std::string& path)
{
    if (keepDays_ <= 0) {
        Dropped(path);
        return;
    }
    const std::string kept = path.substr(0, path.size() - std::string(JobSuffix).size()) + PrintedSuffix;
    if (::rename(path.c_str(), kept.c_str()) != 0) {
        // A printed job left under its old name would be listed as a leftover at the next Open, so
        // it is deleted instead.
        Dropped(path);
        return;
    }
    // Only after the rename: a crash between the two in the other order would leave a job with no
    // sign that it was printed.
    RemoveJobRecord(path);
    ::utimensat(AT_FDCWD, kept.c_str(), nullptr, 0); // its days count from now
    {
        std::lock_guard lock(mutex_);
        lastPrinted_ = kept;
    }
    RemoveExpired();
}

void JobFolder::Dropped(const std::string& path)
{
    ::unlink(path.c_str());
    RemoveJobRecord(path);
}

std::optional<std::string> JobFolder::LastPrinted() const
{
    std::lock_guard lock(mutex_);
    if (lastPrinted_.empty())
        return std::nullopt;
    return lastPrinted_;
}

// Age is the modification time, which Printed resets. With 7 days, a file 167 hours old stays and
// one of 168 goes. Files without a job number are left alone.
void JobFolder::RemoveExpired()
{
    int error = 0;
    const std::vector<std::string> names = NamesIn(path_, error);
    const auto keptFor = std::chrono::hours(24) * std::max(keepDays_, 0);
    const auto now = std::chrono::system_clock::now();
    for (const std::string& name : names) {
        if (!EndsWith(name, PrintedSuffix) || NumberOf(name) == 0)
            continue;
        const std::string path = path_ + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            continue;
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified < keptFor)
            continue;
        ::unlink(path.c_str());
        std::lock_guard lock(mutex_);
        // No older job takes its place, so LastPrinted returns nothing until another job is
        // printed and kept.
        if (lastPrinted_ == path)
            lastPrinted_.clear();
    }
}
