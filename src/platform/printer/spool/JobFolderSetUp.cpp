/*
 * Turns an attempt to open the job folder into an outcome for the caller, keeping the settings
 * after a failure so that a later TryAgain can repeat it.
 */
#include "printer/spool/JobFolderSetUp.h"

#include "printer/spool/JobFolder.h"
#include "rtl/Diagnostics.h"
#include "rtl/Exceptions.h"

JobFolderOutcome JobFolderSetUp::Open(const JobFolderSettings& settings)
{
    awaited_ = settings;
    JobFolderOutcome outcome;
    try {
        channel_.SetJobFolder(JobFolder::Open(settings.path, settings.port, settings.keepDays), settings.limitBytes);
    } catch (const EInOutError& failure) {
        outcome.fault = WithSystemReason(failure.Message(), failure.ErrorCode);
        outcome.detail = failure.Detail;
        outcome.faultIsNew = outcome.fault != lastFault_;
        lastFault_ = outcome.fault;
        return outcome;
    }
    awaited_.reset();
    outcome.opened = true;
    outcome.leftovers = channel_.Folder()->LeftoverCount();
    return outcome;
}

std::optional<JobFolderOutcome> JobFolderSetUp::TryAgain()
{
    if (!awaited_)
        return std::nullopt;
    // A copy, since Open assigns to awaited_ and clears it while still holding its argument by
    // reference.
    const JobFolderSettings settings = *awaited_;
    return Open(settings);
}
