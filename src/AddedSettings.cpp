/*
 * Turns configuration text into typed values, with the numeric keys all going through Number, and
 * keeps no value between calls.
 */
#include "AddedSettings.h"

#include "rtl/ConfigPath.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "rtl/StrToInt.h"

#include <cstdint>
#include <strings.h>

namespace {

// Text, because Number parses a default just as it does a configured value.
constexpr const char* DefaultSpoolLimitMiB = "1024";
constexpr std::uint64_t MiB = 1024 * 1024;

} // namespace

std::optional<JobFolderSettings> AddedSettings::JobFolder(const std::string& exePath, const std::string& port) const
{
    std::string path = file_.ReadString(ConfigSection, "SPOOL", "");
    // An empty SPOOL counts as a missing one.
    if (path.empty())
        path = JobFolderFromEnvironment();
    if (path.empty())
        path = DefaultJobFolder(exePath, port);
    const int limitMiB = Number("SPOOLLIMIT", DefaultSpoolLimitMiB);
    const int keepDays = Number("KEEPJOBS", "0");
    // Both numbers are parsed before this test, so a malformed KEEPJOBS throws even when
    // SPOOLLIMIT is 0.
    if (limitMiB <= 0)
        return std::nullopt;
    // The limit is above 0 here, so the unsigned cast can't wrap; 1024 gives 1073741824 bytes.
    return JobFolderSettings{path, port, keepDays, static_cast<std::uint64_t>(limitMiB) * MiB};
}

bool AddedSettings::StartPrint() const
{
    return Number("STARTPRINT", "0") != 0;
}

PrintFormat AddedSettings::PrintFormatSetting() const
{
    const std::string value = file_.ReadString(ConfigSection, "PRINTFORMAT", "raw");
    if (::strcasecmp(value.c_str(), "raw") == 0)
        return PrintFormat::Raw;
    if (::strcasecmp(value.c_str(), "pdf") == 0)
        return PrintFormat::Pdf;
    throw EConvertError(PrintFormatInvalidMessage(value));
}

int AddedSettings::Number(const char* key, const char* defaultValue) const
{
    return StrToInt(file_.ReadString(ConfigSection, key, defaultValue));
}
