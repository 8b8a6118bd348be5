// remote-line: a simulated remote machine printing into a serial line (see
// UsageText in Options.cpp).
#include "JobSource.h"
#include "LinePacer.h"
#include "Options.h"
#include "SampleJob.h"
#include "SimulatedLine.h"
#include "StopSignal.h"

#include "rtl/DeviceNames.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = LinePacer::Clock;

// Exit codes for main to return. A stop signal ends with Done, even in the middle of a job;
// LineClosed comes up only with --once, because without it SendJobs goes on to the next job.
enum ExitCode { Done = 0, LineClosed = 1, SetupFailed = 2 };

// The pause after a program opens the line, so its flush of the port at open
// cannot swallow the first bytes.
constexpr auto OpenSettleTime = 500ms;

class Reporter {
public:
    // With `quiet` set, progress notes are dropped. The error texts in main go to std::cerr
    // directly, so they still show.
    explicit Reporter(bool quiet) : quiet_(quiet) {}
    void Say(const std::string& text) const
    {
        if (!quiet_)
            std::cerr << "remote-line: " << text << std::endl;
    }

private:
    bool quiet_;
};

// Sleeps until `when`, waking for a stop signal; false when one came.
bool SleepUntil(Clock::time_point when)
{
    // Each sleep lasts 100 ms at most, so a stop is noticed soon even if the signal lands just
    // after the check or the library resumes its sleep. A 250 ms wait sleeps about 100, 100 and 50
    // ms.
    while (!StopRequested() && Clock::now() < when)
        std::this_thread::sleep_until(std::min(when, Clock::now() + 100ms));
    // A time already past skips the loop, which leaves a plain check for a stop.
    return !StopRequested();
}

// Polls every 100 ms until another program has the line open; false means a stop signal came. A
// line that is already open returns at once, without the settling pause.
bool WaitForProgram(const SimulatedLine& line, const Reporter& reporter)
{
    if (line.IsOpenElsewhere())
        return true;
    reporter.Say("waiting for a program to open " + line.LinkPath());
    while (!line.IsOpenElsewhere())
        if (!SleepUntil(Clock::now() + 100ms))
            return false;
    reporter.Say("the line is open");
    return SleepUntil(Clock::now() + OpenSettleTime);
}

// What one job came to. `bytes` counts only chunks whose Send reported Sent, and `took` runs over
// the whole job, an unplugged spell and the wait for a program to reopen the line included, so the
// rate shown drops after an unplug.
struct JobResult {
    SimulatedLine::SendResult outcome;
    std::size_t bytes;
    Clock::duration took;
};

// The one unplug asked for with --unplug: how many bytes go before it (0:
// none asked for, or done already; --unplug takes 1 at least).
struct Unplug {
    std::size_t bytesBefore;
    std::chrono::seconds duration;
};

// Pulls the line out for a while and plugs it in again; false when a stop
// signal came meanwhile.
bool PlayUnplug(SimulatedLine& line, const Unplug& unplug, const Reporter& reporter)
{
    line.Unplug();
    reporter.Say("unplugged; back in " + std::to_string(unplug.duration.count()) + " s");
    if (!SleepUntil(Clock::now() + unplug.duration))
        return false;
    line.PlugIn();
    reporter.Say("plugged in again: " + line.LinkPath() + " -> " + line.DevicePath());
    return WaitForProgram(line, reporter);
}

// Repeats wait, fetch, send and account until the job runs dry, the line closes or a stop comes.
// `unplug` is a reference because its countdown runs on across jobs and must not start again with
// each one.
JobResult SendJob(JobSource& job, SimulatedLine& line, unsigned baud, Unplug& unplug, const Reporter& reporter)
{
    LinePacer pace(baud);
    const Clock::time_point start = Clock::now();
    std::size_t sent = 0;
    for (;;) {
        if (!SleepUntil(pace.NextSendTime(Clock::now())))
            return {SimulatedLine::SendResult::Stopped, sent, Clock::now() - start};
        // The cap makes the countdown land exactly on zero: with 100 bytes left and chunks of 64,
        // the sends are 64 and 36. A larger chunk would wrap the unsigned subtraction below and
        // the unplug would be missed.
        const std::size_t most = unplug.bytesBefore > 0 ? std::min(pace.ChunkSize(), unplug.bytesBefore) : pace.ChunkSize();
        const std::string_view chunk = job.Next(most);
        if (chunk.empty())
            break;
        const auto outcome = line.Send(chunk);
        if (outcome != SimulatedLine::SendResult::Sent)
            return {outcome, sent, Clock::now() - start};
        pace.Sent(chunk.size(), Clock::now());
        sent += chunk.size();
        // The count drops inside the condition, and only while it is above zero. Once it reaches 0
        // the unplug is played, and this test then fails for all later chunks and jobs.
        if (unplug.bytesBefore > 0 && (unplug.bytesBefore -= chunk.size()) == 0) {
            if (!PlayUnplug(line, unplug, reporter))
                return {SimulatedLine::SendResult::Stopped, sent, Clock::now() - start};
        }
    }
    // An empty chunk ends the loop, but a stop signal may have come by then, so the flag decides
    // whether the job counts as sent.
    return {StopRequested() ? SimulatedLine::SendResult::Stopped : SimulatedLine::SendResult::Sent, sent,
            Clock::now() - start};
}

std::string Describe(unsigned number, const JobResult& result)
{
    const double seconds = std::chrono::duration<double>(result.took).count();
    char text[160];
    // The test for zero seconds avoids a division by zero. 4800 bytes in 5 seconds reads "4800
    // bytes in 5.0 s (960 bytes/s)".
    std::snprintf(text, sizeof text, "job %u: %zu bytes in %.1f s (%.0f bytes/s)", number, result.bytes,
                  seconds, seconds > 0 ? result.bytes / seconds : 0.0);
    return text;
}

// Opens a new job for each round, and only once a program has the line open. A job cut off by a
// closed line is not resumed: `continue` still raises the number, so the next round opens the next
// job.
int SendJobs(const RemoteLineOptions& options, SimulatedLine& line, const Reporter& reporter)
{
    Unplug unplug{options.unplugAfter.value_or(0), std::chrono::seconds(options.unpluggedSeconds)};
    for (unsigned number = 1;; ++number) {
        if (!WaitForProgram(line, reporter))
            return Done;
        const auto job = OpenJob(options.file, number, options.port, options.baud);
        reporter.Say("job " + std::to_string(number) + ": sending");
        const JobResult result = SendJob(*job, line, options.baud, unplug, reporter);
        if (result.outcome == SimulatedLine::SendResult::Stopped)
            return Done;
        if (result.outcome == SimulatedLine::SendResult::Closed) {
            reporter.Say(Describe(number, result) + ", then the program closed the line");
            if (options.once)
                return LineClosed;
            continue;
        }
        reporter.Say(Describe(number, result) + ", all sent");
        if (options.once)
            return Done;
        reporter.Say("next job in " + std::to_string(options.pauseSeconds) + " s");
        if (!SleepUntil(Clock::now() + std::chrono::seconds(options.pauseSeconds)))
            return Done;
    }
}

int Run(const RemoteLineOptions& options)
{
    const Reporter reporter(options.quiet);
    if (options.file && *options.file != "-")
        CheckJobFile(*options.file); // fails before the line is made
    // Must come before the line is made: from here on a signal only sets off a normal return,
    // which lets the destructor of `line` run.
    CatchStopSignals();
    SimulatedLine line(ComPortLinkPath(options.port, options.folder));
    // 8N1 puts a start and a stop bit around 8 data bits, 10 bits a byte, so 9600 bits/s gives 960
    // bytes/s.
    reporter.Say(line.LinkPath() + " -> " + line.DevicePath() + ", " + std::to_string(options.baud)
                 + " bits/s 8N1 (" + std::to_string(options.baud / 10) + " bytes/s)");
    return SendJobs(options, line, reporter);
}

} // namespace

int main(int argc, char** argv)
{
    RemoteLineOptions options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "remote-line: " << error.what() << "\nTry 'remote-line --help'.\n";
        return SetupFailed;
    }
    if (options.help) {
        std::cout << UsageText();
        return Done;
    }
    if (options.printSample) {
        std::cout << SampleJob(options.sampleNumber, options.port, options.baud) << std::flush;
        return Done;
    }
    try {
        return Run(options);
    } catch (const LineError& error) {
        // A LineError after a stop signal is taken as part of stopping and ends quietly with Done.
        if (StopRequested())
            return Done;
        std::cerr << "remote-line: " << error.what() << '\n';
        return SetupFailed;
    }
}
