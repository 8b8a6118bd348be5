#include "printer/channel/HandOver.h"

#include "printer/channel/PrinterOutput.h"
#include "printer/channel/PrinterSession.h"
#include "printer/spool/SpoolWriter.h"

#include <mutex>

std::uint64_t UnsentBytesLocked(const PrinterSession& session, std::uint64_t (SpoolJob::*jobPart)() const)
{
    std::uint64_t count = session.pending.Size();
    for (const auto& job : session.jobs)
        count += ((*job).*jobPart)();
    return count;
}

bool SpoolFullLocked(const PrinterSession& session, std::uint64_t spoolLimit)
{
    if (!session.folder || session.spoolFailed)
        return false; // what waits is in memory, where BackloggedLocked counts it
    // Bytes on their way to the folder count too, so the limit holds to a batch.
    std::uint64_t waiting = session.pending.Size();
    for (const auto& job : session.jobs)
        waiting += job->UnsentOnDisk();
    // A nearly full disk holds the port back only while the printer has
    // something to take, so that its jobs can end and free the space.
    return waiting > spoolLimit || (waiting > 0 && session.diskLow);
}

bool BackloggedLocked(const PrinterSession& session, std::uint64_t spoolLimit)
{
    return UnsentBytesLocked(session, &SpoolJob::UnsentInMemory) > PrinterOutput::MaxUnwrittenBytes
        || SpoolFullLocked(session, spoolLimit);
}

bool HandOverFromPort(PrinterSession& session, SpoolWriter& spooler, std::uint64_t spoolLimit,
                      std::string_view bytes)
{
    std::unique_lock lock(session.mutex);
    if (session.closing || session.abandoned || session.writerDone || BackloggedLocked(session, spoolLimit))
        return false;
    if (bytes.empty())
        return true;
    session.pending.Append(bytes);
    session.handedOver += bytes.size();
    const bool spoolerNeeded = SpoolAtOnce(session, lock);
    lock.unlock();
    if (spoolerNeeded)
        spooler.Wake();
    return true;
}
