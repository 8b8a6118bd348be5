#pragma once
// What is known of a job file's way to the printer, kept beside it on disk
// ("<job file>.state") so that it survives a crash: how many of its bytes a
// file or device took, and the job a print server made for it. A job is sent
// again only after its record was read: a device goes on where it stopped, a
// print server is asked what became of its job.
//
// The record is written whole or not at all (a temporary file, synced, then
// renamed over the old one), so a crash leaves the old record or the new one;
// a record written only against a crash skips the syncs, and is written over
// the old one in place when that is no longer (one pwrite, which a crash
// does not cut short).
//
// Threads: any; the caller keeps one job's record to one thread at a time.
#include "rtl/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>

struct JobRecord {
    std::uint64_t taken = 0;  // bytes of the job the printer took, from the start
    std::string printerUri;   // the print server's address the job was made on, empty for none
    int printerJobId = 0;     // the job's id there, 0 for none
    // The file a folder printer keeps the job as, once whole (the path it is
    // renamed to); empty for none. Written before the rename.
    std::string folderFile;

    bool operator==(const JobRecord&) const = default;
};

// The record path of the job file at `jobPath`.
std::string JobRecordPath(const std::string& jobPath);

// The job's record, or nothing when it has none or it cannot be read (a
// record that is not ours, or cut short, is taken as none: the job is then
// printed whole, as before records existed). Never follows a link.
std::optional<JobRecord> ReadJobRecord(const std::string& jobPath);

// Whether a record is written for good (synced: it survives a power cut) or
// only so that it survives the program's crash (renamed over the old one
// without a sync: cheap enough after every write to a device).
enum class RecordSync { ForGood, UntilPowerCut };

// Replaces the job's record. Throws EInOutError with the folder's message and
// the errno when it cannot be written (for good, unless `sync` says otherwise).
void WriteJobRecord(const std::string& jobPath, const JobRecord& record, RecordSync sync = RecordSync::ForGood);

// The same for one job written again and again (after every write to a
// device): the record written in place stays open between writes, so that
// each costs a check and a pwrite instead of an open, a check and a close.
//
// Threads: one at a time.
class JobRecordFile {
public:
    void Write(const std::string& jobPath, const JobRecord& record, RecordSync sync);

private:
    bool OverwrittenInPlace(const std::string& path, const std::string& text);
    UniqueFd fd_;
};

// Removes the job's record, if any.
void RemoveJobRecord(const std::string& jobPath);
