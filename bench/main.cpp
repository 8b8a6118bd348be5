// The relay benchmark: the program's window and serial component against
// socat on the same kind of serial line and printer, in one run.
//   relay_bench [--short | --pace | --throughput]
//   (--pace: only the line-pace figures, 20 s each; --throughput: only the throughput)
// Exits 1 when bytes did not arrive identical, 2 when the run could not be made.
#include "LinePaceCpu.h"
#include "Measures.h"
#include "Relays.h"
#include "Report.h"
#include "StartUp.h"

#include "rtl/ProcessSignals.h"

#include "vcl/Application.h"

#include <QApplication>
#include <QMetaObject>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Plan {
    std::size_t bytes;
    int samples;
    std::chrono::milliseconds idle;
    int startUps;
    std::chrono::milliseconds linePace;
};

// The pause before each latency sample: twice the program's gathering
// interval (10 ms), so the byte is the first after a quiet spell, which is
// handed on at once.
constexpr std::chrono::milliseconds LatencyQuiet{20};

// The line-pace CPU goals, as multiples of socat's.
constexpr double PrintModeCpuGoal = 0.8;
constexpr double TestModeCpuGoal = 0.7;

constexpr Plan FullPlan{64u << 20, 2000, 10s, 5, 20s};
constexpr Plan ShortPlan{4u << 20, 300, 1s, 1, 2s};

void OnGuiThread(const std::function<void()>& task)
{
    QMetaObject::invokeMethod(qApp, task, Qt::BlockingQueuedConnection);
}

// Percent of one core used by the rest of the process while this thread sleeps.
double IdleCpuPercent(std::chrono::milliseconds span)
{
    const double before = OtherThreadsCpuSeconds();
    std::this_thread::sleep_for(span);
    const double used = std::max(0.0, OtherThreadsCpuSeconds() - before); // rusage rounds per thread
    return used / std::chrono::duration<double>(span).count() * 100;
}

struct Outcome {
    std::vector<Figure> figures;
    std::vector<std::string> notes;
    bool identical = false;
};

// A figure whose goal is a multiple of socat's in the same run: at most
// `factor` times socat's, or at least that with `atLeast`.
Figure AgainstSocat(const std::string& name, const std::string& unit, double ours, double socat, double factor,
                    bool atLeast = false)
{
    char target[48];
    std::snprintf(target, sizeof target, "%s %.1fx socat", atLeast ? ">=" : "<=", factor);
    const bool met = atLeast ? ours >= factor * socat : ours <= factor * socat;
    return {name, unit, ours, socat, target, met};
}

// Where the program's CPU went, by thread, e.g. "port watcher 1.75 % (1.0 wake-ups a piece)".
std::string ByThread(const std::string& figure, const std::vector<ThreadCpu>& threads, const char* unit)
{
    std::string note = figure + ", by thread:";
    char share[64];
    for (const ThreadCpu& thread : threads) {
        std::snprintf(share, sizeof share, " %.2f %% (%.1f wake-ups a %s)", thread.percent, thread.wakeUpsPerUnit, unit);
        note += (note.back() == ':' ? " " : "; ") + thread.name + share;
    }
    return note;
}

// The throughput rounds, the two relays in turn: one round takes under a
// second, so a single one says more about what else ran meanwhile than
// about the relay. The figure is each relay's median round.
constexpr int ThroughputRounds = 5;

// Both relays carry the same payload; the figures count only when both
// delivered it unchanged in every round.
Outcome ThroughputFigures(const Plan& plan, int ourInput, int ourOutput, int socatInput, int socatOutput)
{
    const std::string payload = TestPayload(plan.bytes);
    const double mib = static_cast<double>(plan.bytes) / (1 << 20);
    std::vector<Throughput> ours;
    std::vector<double> ourRates, theirRates;
    bool oursIdentical = true, theirsIdentical = true;
    for (int round = 0; round < ThroughputRounds; ++round) {
        ours.push_back(MeasureThroughput(ourInput, ourOutput, payload, 10s));
        const Throughput theirs = MeasureThroughput(socatInput, socatOutput, payload, 10s);
        oursIdentical = oursIdentical && ours.back().identical;
        theirsIdentical = theirsIdentical && theirs.identical;
        ourRates.push_back(mib / ours.back().seconds);
        theirRates.push_back(mib / theirs.seconds);
    }
    const double ourRate = Percentile(ourRates, 0.5), theirRate = Percentile(theirRates, 0.5);
    const auto median = std::find(ourRates.begin(), ourRates.end(), ourRate) - ourRates.begin();
    Outcome outcome;
    outcome.identical = oursIdentical && theirsIdentical;
    outcome.figures = {
        {"bytes identical", "1=yes", double(oursIdentical), double(theirsIdentical), "both 1", outcome.identical},
        AgainstSocat("throughput", "MiB/s", ourRate, theirRate, 1.5, true),
    };
    outcome.figures.back().met = outcome.figures.back().met && oursIdentical;
    outcome.notes.push_back(ByThread("throughput", ours[static_cast<std::size_t>(median)].threads, "4 KiB"));
    std::string rounds = "throughput rounds (MiB/s, ours/socat):";
    char round[48];
    for (std::size_t i = 0; i < ourRates.size(); ++i) {
        std::snprintf(round, sizeof round, " %.1f/%.1f", ourRates[i], theirRates[i]);
        rounds += round;
    }
    outcome.notes.push_back(rounds);
    return outcome;
}

std::vector<Figure> LatencyFigures(const std::vector<double>& ours, const std::vector<double>& theirs)
{
    const double p50 = Percentile(ours, 0.5), socatP50 = Percentile(theirs, 0.5);
    const double p99 = Percentile(ours, 0.99), socatP99 = Percentile(theirs, 0.99);
    return {
        AgainstSocat("first byte p50", "us", p50, socatP50, 1.1),
        AgainstSocat("first byte p99", "us", p99, socatP99, 1.5),
    };
}

std::vector<Figure> StartUpFigures(int runs)
{
    std::vector<double> milliseconds;
    long peakKiB = 0;
    for (int i = 0; i < runs; ++i) {
        const StartUp run = MeasureStartUp(QUARVEN_PRINT_PATH);
        milliseconds.push_back(run.milliseconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
    const double median = Percentile(milliseconds, 0.5);
    return {
        {"start-up, median", "ms", median, std::nullopt, "< 300", median < 300},
        {"peak RSS", "MB", peakKiB / 1024.0, std::nullopt, "< 60", peakKiB < 60 * 1024},
    };
}

// The program in its current mode against socat, fed side by side; `goal`
// is the most CPU it may use, as a multiple of socat's.
Figure LinePaceFigure(const std::string& mode, double goal, const Plan& plan, ProgramRelay& program,
                      const SocatRelay& socat, std::vector<std::string>& notes)
{
    const LinePaceCpu cpu = MeasureLinePace(program.input(), program.output(), socat.input(), socat.output(),
                                            socat.pid(), plan.linePace);
    const std::string name = "line-pace CPU, " + mode;
    notes.push_back(ByThread(name, cpu.threads, "piece"));
    return AgainstSocat(name, "% core", cpu.programPercent, cpu.socatPercent, goal);
}

// Measured once the window has repainted what the last click changed.
Figure IdleFigure(const std::string& mode, std::chrono::milliseconds span)
{
    std::this_thread::sleep_for(1s);
    const double percent = IdleCpuPercent(span);
    return {"idle CPU, " + mode, "% core", percent, std::nullopt, "< 0.1", percent < 0.1};
}

// Only the throughput: for trying a change quickly.
Outcome RunThroughputOnly(const Plan& plan, ProgramRelay& program)
{
    SocatRelay socat;
    WarmUp(program.input(), program.output());
    WarmUp(socat.input(), socat.output());
    return ThroughputFigures(plan, program.input(), program.output(), socat.input(), socat.output());
}

// Only the CPU at the line pace, in both modes: for trying a change quickly.
Outcome RunLinePaceOnly(const Plan& plan, ProgramRelay& program)
{
    SocatRelay socat;
    WarmUp(program.input(), program.output());
    WarmUp(socat.input(), socat.output());
    Outcome outcome;
    outcome.identical = true; // not compared here; the full and short runs do
    outcome.figures.push_back(LinePaceFigure("print mode", PrintModeCpuGoal, plan, program, socat, outcome.notes));
    OnGuiThread([&] { program.form().Button2->click(); });
    std::this_thread::sleep_for(1s);
    outcome.figures.push_back(LinePaceFigure("test mode", TestModeCpuGoal, plan, program, socat, outcome.notes));
    OnGuiThread([&] { program.CheckNoBoxes(); });
    return outcome;
}

Outcome Run(const Plan& plan, ProgramRelay& program)
{
    const Figure printIdle = IdleFigure("print mode", plan.idle);
    SocatRelay socat;
    WarmUp(program.input(), program.output());
    WarmUp(socat.input(), socat.output());
    Outcome outcome = ThroughputFigures(plan, program.input(), program.output(), socat.input(), socat.output());
    if (!outcome.identical)
        return outcome; // the figures of a relay that alters bytes mean nothing

    const Latencies latencies = MeasureLatency({program.input(), program.output()}, {socat.input(), socat.output()},
                                               plan.samples, LatencyQuiet);
    const Figure printPace = LinePaceFigure("print mode", PrintModeCpuGoal, plan, program, socat, outcome.notes);
    OnGuiThread([&] { program.form().Button2->click(); });
    const Figure testIdle = IdleFigure("test mode", plan.idle);
    const Figure testPace = LinePaceFigure("test mode", TestModeCpuGoal, plan, program, socat, outcome.notes);
    OnGuiThread([&] { program.CheckNoBoxes(); });

    for (const Figure& figure : LatencyFigures(latencies.ours, latencies.theirs))
        outcome.figures.push_back(figure);
    outcome.figures.push_back(printPace);
    outcome.figures.push_back(testPace);
    outcome.figures.push_back(printIdle);
    outcome.figures.push_back(testIdle);
    for (const Figure& figure : StartUpFigures(plan.startUps))
        outcome.figures.push_back(figure);
    return outcome;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const bool paceOnly = argc > 1 && std::strcmp(argv[1], "--pace") == 0;
    const bool throughputOnly = argc > 1 && std::strcmp(argv[1], "--throughput") == 0;
    SetUpProcessSignals(); // as the program's entry does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetApplicationTitle("VELLORAN");

    int exitCode = 2;
    try {
        ProgramRelay program;
        Outcome outcome;
        std::string failure;
        std::thread measurer([&] {
            NameBenchmarkThread("measurer");
            try {
                if (paceOnly)
                    outcome = RunLinePaceOnly(FullPlan, program);
                else if (throughputOnly)
                    outcome = RunThroughputOnly(FullPlan, program);
                else
                    outcome = Run(shortRun ? ShortPlan : FullPlan, program);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        measurer.join();
        if (!failure.empty())
            throw std::runtime_error(failure);
        PrintReport(outcome.figures, outcome.notes);
        exitCode = outcome.identical ? 0 : 1;
        if (!outcome.identical)
            std::fprintf(stderr, "relay_bench: the bytes relayed were not the bytes sent\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "relay_bench: %s\n", error.what());
    }
    return exitCode;
}
