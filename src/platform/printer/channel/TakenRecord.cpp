/*
 * Snapshots a job's progress first, then writes it from that copy alone, without touching the job
 * or session again.
 */
#include "printer/channel/TakenRecord.h"

#include "rtl/Exceptions.h"

namespace {

constexpr std::chrono::seconds SyncEvery{1};

} // namespace

std::optional<TakenRecord> TakenRecordOf(const SpoolJob& job, std::chrono::steady_clock::time_point& lastSynced)
{
    if (!job.HasFile() || job.keepFile)
        return std::nullopt;
    TakenRecord taken;
    taken.file = job.record;
    taken.jobPath = job.file.path;
    taken.record.taken = job.taken;
    const auto now = std::chrono::steady_clock::now();
    // After a sync at 0 s, catching up at 0.4 s leaves `lastSynced` alone, so catching up at 1 s
    // syncs again.
    if (job.Unsent() == 0 && now - lastSynced >= SyncEvery) {
        taken.sync = RecordSync::ForGood;
        lastSynced = now;
    }
    return taken;
}

void WriteTakenRecord(const TakenRecord& taken)
{
    try {
        taken.file->Write(taken.jobPath, taken.record, taken.sync);
    } catch (const EInOutError&) {
    }
}
