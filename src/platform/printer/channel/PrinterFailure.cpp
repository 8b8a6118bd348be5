/*
 * Builds PrinterFailure values from caught exceptions or a detected stall, choosing how each
 * recovers.
 */
#include "printer/channel/PrinterFailure.h"

PrinterFailure PrinterFailure::Of(const EInOutError& failure)
{
    // The pointer form yields null for any other EInOutError; a reference cast would throw.
    const auto* classified = dynamic_cast<const EPrinterFailure*>(&failure);
    return {failure.Message(), failure.ErrorCode, failure.Detail,
            classified ? classified->Recovery : PrinterRecovery::RetryLater};
}

PrinterFailure PrinterFailure::Stall(std::string message, std::string detail)
{
    return {std::move(message), 0, std::move(detail), PrinterRecovery::RetryLater};
}
