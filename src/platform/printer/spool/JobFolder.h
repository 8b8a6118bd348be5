#pragma once
// The folder that keeps print jobs on disk until the printer has them: one
// file per job, "<number>-<port>-<date>-<time>.job" (9 digits or more),
// created mode 0600 (jobs may hold private data). A job printed in full is
// removed, or, when jobs are kept for a number of days, renamed to
// "....printed" and removed once older than that. The folder is locked (flock on ".lock") while this object
// lives, so two programs never share it. Only a folder of the program's user
// that nobody else may write to is used, opened once without following a
// link; the files in it are looked up from that descriptor.
//
// Threads: Open on the window's thread (a few local file operations at
// start). NewJob (spool writer), Printed and Dropped (printer writer) and
// LastPrinted (window's thread) may be called from any thread.
//
// A job file may have a record beside it (printer/spool/JobRecord.h), and
// documents rendered from it ("<job file>.pdf", see RenderedJobDestination.h):
// they go with the job when the job is printed or dropped, but for its PDF,
// which stays with a printed job that is kept. When printed jobs are not
// kept, the last one printed stays all the same ("....last", replaced by the
// next), so that the user can look at it.
#include "rtl/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class JobFolder {
public:
    // A job file open for reading and writing.
    struct File {
        std::string path;
        UniqueFd fd;
        std::uint64_t size = 0;
    };

    // Makes the folder (0700) when missing, locks it and finds the jobs an
    // earlier run left: regular files of the program's user with one name;
    // anything else named as a job is left alone, with a line on standard
    // error. Throws EInOutError: JobFolderNotOwnMessage for a folder that is a
    // link, another user's or writable by others (the detail says which),
    // JobFolderInUseMessage when another program holds it,
    // JobFolderFailedMessage with the errno otherwise. `keepDays` 0 removes
    // printed jobs at once; any positive number of days is kept that long.
    static std::shared_ptr<JobFolder> Open(const std::string& path, std::string portName, int keepDays);

    const std::string& Path() const { return path_; }

    // The jobs left unprinted, oldest first, each opened; handed out once.
    std::vector<File> TakeLeftovers();
    // Of the leftovers not handed out, those with something left to print.
    std::size_t LeftoverCount() const;
    // Leftovers taken but not printed, to be handed out again first.
    void PutBack(std::vector<std::string> paths);

    // A new, empty job file, its name on the disk for good (the folder is
    // synced); throws EInOutError with the errno.
    File NewJob();
    // The job at `path` was printed whole: kept or removed; archived jobs
    // past their days are removed too.
    void Printed(const std::string& path);
    // The job at `path` was given up on: removed.
    void Dropped(const std::string& path);
    // The last job printed and kept, if any is still there.
    std::optional<std::string> LastPrinted() const;
    // The last job printed, kept or not, if any is still there.
    std::optional<std::string> LastJob() const;
    // Where the PDF of the job file at `path` is kept.
    static std::string PdfOf(const std::string& path);

private:
    JobFolder(std::string path, std::string portName, int keepDays, UniqueFd lock);
    void Scan();
    void RemoveExpired();
    void KeepAsLast(const std::string& path);
    // Removes the file at `path` with every document beside it.
    void RemoveWithDocuments(const std::string& path);
    // Removes the documents beside the job file at `path`, but for its PDF.
    static void RemoveDocuments(const std::string& path);

    const std::string path_;
    const std::string portName_;
    const int keepDays_;
    UniqueFd lock_;
    UniqueFd folderFd_; // synced after a job file is made, so its name survives a power cut
    mutable std::mutex mutex_;
    std::uint64_t nextNumber_ = 1;
    std::vector<std::string> leftovers_;
    std::string lastPrinted_;
    std::string lastUnkept_; // the last job printed when printed jobs are not kept
};
