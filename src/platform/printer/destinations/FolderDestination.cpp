// A folder as the printer. The folder is opened once and every file is made
// relative to it. A job's bytes go to ".<name>.part" (made anew, never an
// existing file); at the job's end that file is synced, the job's record
// (JobRecord.h) is given the final name, and the file is renamed to it without
// replacing anything, then the folder is synced. A failure (a full disk, a
// folder turned read-only) removes the temporary file; the job is written
// again whole once the folder takes files again (RemoteJobDestination). A job
// whose record names a file the folder has already was written by an earlier
// run that ended before the job's file was removed: it is not written twice.
#include "printer/destinations/FolderDestination.h"

#include "printer/destinations/RemoteJobDestination.h"
#include "printer/destinations/WriteResult.h"
#include "printer/spool/JobRecord.h"
#include "rtl/ErrorMessages.h"
#include "rtl/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* PartSuffix = ".part";
// The counter runs past 999 with more digits, up to this.
constexpr unsigned MaxCounter = 9999;

// "YYYYMMDD-HHMMSS" in local time.
std::string LocalTimeStamp(std::time_t now)
{
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string CounterText(unsigned counter)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03u", counter);
    return text;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool Exists(int folder, const std::string& name)
{
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives `from` in `folder` the name `to`, never replacing a file of that
// name; returns 0 or the errno (EEXIST when the name is taken).
int RenameWithoutReplacing(int folder, const std::string& from, const std::string& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename so: a second name, then the first goes.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

class FolderDestination : public RemoteJobDestination {
public:
    FolderDestination(std::string folder, std::string jobSource, std::string where, const PrinterTimings& timings)
        : RemoteJobDestination(jobSource, std::move(where), timings), shown_(folder),
          folder_(WithoutTrailingSlashes(std::move(folder))), source_(std::move(jobSource))
    {
    }
    ~FolderDestination() override { Disconnect(); }

    bool OpensAtOnce() const override { return true; }
    void SendsAs(const DocumentFormat& format) override { extension_ = format.Extension(); }

protected:
    void Connect() override
    {
        Disconnect();
        UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            FolderFailed(errno, "open");
        if (::faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            FolderFailed(errno, "access");
        folderFd_ = std::move(folder);
        swept_ = false; // at the next job, on the writer's thread
    }

    bool Connected() const override { return folderFd_.valid(); }

    bool PrintedBefore() override
    {
        if (JobFile().empty())
            return false;
        const std::optional<JobRecord> record = ReadJobRecord(JobFile());
        const std::string prefix = folder_ + "/";
        if (!record || !record->folderFile.starts_with(prefix))
            return false;
        const std::string name = record->folderFile.substr(prefix.size());
        struct stat info {};
        return name.find('/') == std::string::npos
            && ::fstatat(folderFd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    }

    void StartJob(const std::string&) override
    {
        if (!swept_)
            RemoveLeftovers();
        swept_ = true;
        stamp_ = source_ + "-" + LocalTimeStamp(std::time(nullptr)) + "-";
        for (counter_ = 1; counter_ <= MaxCounter; ++counter_) {
            final_ = stamp_ + CounterText(counter_) + extension_;
            if (Exists(folderFd_.get(), final_))
                continue;
            const std::string part = "." + final_ + PartSuffix;
            UniqueFd fd(::openat(folderFd_.get(), part.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
            if (fd.valid()) {
                part_ = std::move(fd);
                partName_ = part;
                return;
            }
            if (errno != EEXIST)
                FolderFailed(errno, "create");
        }
        FolderFailed(EEXIST, "create");
    }

    std::size_t Send(std::string_view bytes) override
    {
        const WriteResult result = ResultOfWrite(::write(part_.get(), bytes.data(), bytes.size()));
        if (result.error != 0)
            FolderFailed(result.error, "write");
        return result.taken;
    }

    void FinishJob() override
    {
        while (::fdatasync(part_.get()) != 0)
            if (errno != EINTR)
                FolderFailed(errno, "fdatasync");
        part_.reset();
        for (;;) {
            RecordFinalName();
            const int error = RenameWithoutReplacing(folderFd_.get(), partName_, final_);
            if (error == 0)
                break;
            if (error != EEXIST)
                FolderFailed(error, "rename");
            TakeNextFreeName(); // made meanwhile by someone else
        }
        partName_.clear();
        while (::fsync(folderFd_.get()) != 0)
            if (errno != EINTR)
                FolderFailed(errno, "fsync");
    }

    void Disconnect() override
    {
        part_.reset();
        if (!partName_.empty() && folderFd_.valid())
            ::unlinkat(folderFd_.get(), partName_.c_str(), 0);
        partName_.clear();
        folderFd_.reset();
    }

private:
    [[noreturn]] void FolderFailed(int error, const char* step) const
    {
        Fail(PrinterFolderFailedMessage(shown_, IoErrorMessage(error)), error, step);
    }

    // The job's record learns the name before the file gets it, so that a
    // run ended between the two never writes the job again.
    void RecordFinalName()
    {
        if (JobFile().empty())
            return;
        JobRecord record = ReadJobRecord(JobFile()).value_or(JobRecord{});
        record.folderFile = folder_ + "/" + final_;
        WriteJobRecord(JobFile(), record);
    }

    void TakeNextFreeName()
    {
        do {
            if (++counter_ > MaxCounter)
                FolderFailed(EEXIST, "rename");
            final_ = stamp_ + CounterText(counter_) + extension_;
        } while (Exists(folderFd_.get(), final_));
    }

    // Removes the temporary files an earlier run left (it ended in the middle
    // of a job): only this source's, regular files of this program's user.
    void RemoveLeftovers()
    {
        const int fd = ::dup(folderFd_.get());
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return; // left for the next open
        }
        ::rewinddir(dir);
        const std::string prefix = "." + source_ + "-";
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            struct stat info {};
            if (name.starts_with(prefix) && name.ends_with(PartSuffix)
                && ::fstatat(folderFd_.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
                ::unlinkat(folderFd_.get(), entry->d_name, 0);
        }
        ::closedir(dir);
    }

    std::string shown_;  // the folder as the user named it
    std::string folder_; // the same without a trailing "/"
    std::string source_;
    std::string extension_ = DocumentFormat{}.Extension();
    UniqueFd folderFd_;
    bool swept_ = false;
    // The job being written: its temporary file, and the name it will get.
    UniqueFd part_;
    std::string partName_;
    std::string stamp_;
    unsigned counter_ = 0;
    std::string final_;
};

} // namespace

bool NamesFolder(const std::string& name)
{
    struct stat info {};
    return name.ends_with('/') || (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

std::unique_ptr<PrinterDestination> MakeFolderDestination(std::string folder, std::string jobSource,
                                                          std::string where, const PrinterTimings& timings)
{
    return std::make_unique<FolderDestination>(std::move(folder), std::move(jobSource), std::move(where), timings);
}
