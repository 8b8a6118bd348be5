#include "printer/channel/TakenRecord.h"

#include "rtl/Exceptions.h"

std::optional<TakenRecord> TakenRecordOf(const SpoolJob& job)
{
    if (!job.HasFile() || job.keepFile)
        return std::nullopt;
    TakenRecord taken;
    taken.jobPath = job.file.path;
    taken.record.taken = job.taken;
    taken.sync = job.Unsent() == 0 ? RecordSync::ForGood : RecordSync::UntilPowerCut;
    return taken;
}

void WriteTakenRecord(const TakenRecord& taken)
{
    try {
        WriteJobRecord(taken.jobPath, taken.record, taken.sync);
    } catch (const EInOutError&) {
    }
}
