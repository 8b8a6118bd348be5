#include "printer/destinations/PrinterStatus.h"

#include "rtl/ErrorMessages.h"

#include <linux/lp.h>
#include <sys/ioctl.h>

std::optional<std::string> PrinterConditionMessage(int statusByte)
{
    // The error line is active low; with it raised the printer reports no fault.
    if ((statusByte & LP_PERRORP) != 0)
        return std::nullopt;
    if ((statusByte & LP_POUTPA) != 0)
        return PrinterOutOfPaperMessage();
    if ((statusByte & LP_PSELECD) == 0)
        return PrinterOfflineMessage();
    return PrinterFaultMessage();
}

std::optional<std::string> ReadPrinterCondition(int fd)
{
    int status = 0;
    if (::ioctl(fd, LPGETSTATUS, &status) != 0)
        return std::nullopt;
    return PrinterConditionMessage(status);
}
