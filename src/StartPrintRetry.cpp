/*
 * Repeats a start action until it succeeds or is called off. Each try first turns the timer off,
 * and only a failure turns it on again.
 */
#include "StartPrintRetry.h"

#include "rtl/Exceptions.h"
#include "vcl/MessageBoxes.h"

#include <utility>

StartPrintRetry::StartPrintRetry(std::function<void()> startPrint, std::function<bool()> inPrintMode)
    : startPrint_(std::move(startPrint)), inPrintMode_(std::move(inPrintMode))
{
    timer_.OnTimer = [this] { Try(); };
}

void StartPrintRetry::Ask()
{
    asked_ = true;
    Try();
}

void StartPrintRetry::Stop()
{
    asked_ = false;
    timer_.SetEnabled(false);
}

void StartPrintRetry::Try()
{
    timer_.SetEnabled(false);
    if (!asked_ || inPrintMode_())
        return;
    try {
        startPrint_();
    } catch (const EInOutError& failure) {
        Failed(failure.Message(), failure.ErrorCode, failure.Detail);
    }
}

void StartPrintRetry::Failed(const std::string& message, int errorCode, const std::string& detail)
{
    timer_.SetEnabled(true);
    // Only the last boxed message is compared: failures A, A, B, A bring three boxes. Neither Ask
    // nor Stop forgets it.
    if (message == lastBoxed_)
        return; // boxed already: the tries go on quietly
    lastBoxed_ = message;
    ShowErrorBox(message, errorCode, detail);
}
