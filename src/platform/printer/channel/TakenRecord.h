#pragma once
// How far a device took a job, kept in the job file's record (JobRecord.h)
// after every write that took bytes, so that a crash neither loses nor
// repeats what the device had. Written by whichever thread wrote the device:
// the printer writer, or the spool writer or port watcher when it wrote a
// FIFO at once; the session's state keeps them from writing at the same
// time. The port watcher leaves a sync that is due to the spool writer.
//
// Threads: TakenRecordOf under the session's lock; WriteTakenRecord outside it.
#include "printer/spool/JobRecord.h"
#include "printer/spool/SpoolJob.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

struct TakenRecord {
    std::shared_ptr<JobRecordFile> file; // the job's
    std::string jobPath;
    JobRecord record;
    RecordSync sync = RecordSync::UntilPowerCut;
};

// The record a job's file needs after the device took bytes of it: none for
// a job without a file of its own. Once the device has caught up with the
// job, that much is on paper for good, and the record is synced; at most
// once a second (`lastSynced`, the session's, kept here), as the job files
// are: a sync waits for the disk, and a FIFO or device that keeps up with a
// stream catches up with every batch. A power cut can then print the last
// second's bytes twice; a crash of the program repeats nothing.
std::optional<TakenRecord> TakenRecordOf(const SpoolJob& job, std::chrono::steady_clock::time_point& lastSynced);

// Writes it; one that cannot be written leaves the job to be printed whole
// again after a crash, as before records were kept, and printing goes on.
void WriteTakenRecord(const TakenRecord& taken);
