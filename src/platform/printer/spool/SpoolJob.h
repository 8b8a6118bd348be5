#pragma once
// One remote job on its way to the printer: its bytes in a job file, or, for
// the part no file could take (no job folder, a disk in trouble), in memory.
// The file holds the job's bytes [0, fileBytes); memory holds
// [memoryFrom, size), memoryFrom >= fileBytes (bytes in between were printed
// and are not needed again).
//
// Threads: the fields are guarded by the owning PrinterSession's mutex. The
// spool writer appends to the file and the printer writer reads from it
// outside the lock: a byte below `fileBytes` never changes.
#include "printer/spool/JobFolder.h"
#include "printer/spool/JobRecord.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct SpoolJob {
    std::shared_ptr<JobFolder> folder; // null for a job held in memory only
    JobFolder::File file;              // no path while the job has no file
    std::uint64_t fileBytes = 0;       // readable from the file
    std::string memory;
    std::uint64_t memoryFrom = 0;
    std::uint64_t size = 0;    // bytes of the job so far
    std::uint64_t taken = 0;   // of them, taken by the printer
    bool ended = false;        // no more bytes come; the job ends at the printer once all are taken
    bool fileSynced = true;    // the file's bytes are on the disk for good
    bool recovered = false;    // left by an earlier run
    bool keepFile = false;     // a printed job printed again: its file is not this job's to remove
    // Where a remote job of this session ends, counted as the session's
    // bytes handed over; none for a job left by an earlier run or printed again.
    std::optional<std::uint64_t> endsAt;
    // Its record, as the writer of the device last wrote it (TakenRecord.h).
    std::shared_ptr<JobRecordFile> record = std::make_shared<JobRecordFile>();

    bool HasFile() const { return !file.path.empty(); }
    std::uint64_t Unsent() const { return size - taken; }
    // Bytes not yet taken that live only in memory.
    std::uint64_t UnsentInMemory() const { return memory.empty() ? 0 : size - std::max(taken, memoryFrom); }
    // Bytes not yet taken that wait in the file.
    std::uint64_t UnsentOnDisk() const { return fileBytes > taken ? fileBytes - taken : 0; }
};

// Reads up to `count` bytes of `job` from `offset`; the caller holds the
// session's lock, which is let go around the file read. Throws EInOutError
// with the folder's message when the file cannot be read.
std::string ReadSpoolJob(const SpoolJob& job, std::unique_lock<std::mutex>& lock, std::uint64_t offset,
                         std::size_t count);
