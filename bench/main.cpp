// The relay benchmark: the program's window and serial component against
// socat on the same kind of serial line and printer, in one run.
//   relay_bench [--short]
// Exits 1 when bytes did not arrive identical, 2 when the run could not be made.
#include "Measures.h"
#include "Relays.h"
#include "Report.h"
#include "StartUp.h"

#include "vcl/Application.h"

#include <QApplication>
#include <QMetaObject>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Plan {
    std::size_t bytes;
    int samples;
    std::chrono::milliseconds idle;
    int startUps;
};

constexpr Plan FullPlan{64u << 20, 2000, 10s, 5};
constexpr Plan ShortPlan{4u << 20, 300, 1s, 1};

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

double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 0.5);
}

struct Outcome {
    std::vector<Figure> figures;
    bool identical = false;
};

Outcome Run(const Plan& plan, ProgramRelay& program)
{
    const double printIdle = IdleCpuPercent(plan.idle);

    SocatRelay socat;
    WarmUp(program.input(), program.output());
    WarmUp(socat.input(), socat.output());
    const std::string payload = TestPayload(plan.bytes);
    const Throughput ours = MeasureThroughput(program.input(), program.output(), payload, 10s);
    const Throughput theirs = MeasureThroughput(socat.input(), socat.output(), payload, 10s);
    const auto ourLatency = MeasureLatency(program.input(), program.output(), plan.samples);
    const auto theirLatency = MeasureLatency(socat.input(), socat.output(), plan.samples);

    OnGuiThread([&] { program.form().Button2->click(); });
    const double testIdle = IdleCpuPercent(plan.idle);
    OnGuiThread([&] { program.CheckNoBoxes(); });

    std::vector<double> startUpMs;
    long peakKiB = 0;
    for (int i = 0; i < plan.startUps; ++i) {
        const StartUp run = MeasureStartUp(QUARVEN_PRINT_PATH);
        startUpMs.push_back(run.milliseconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }

    const double mib = static_cast<double>(plan.bytes) / (1 << 20);
    const double ourRate = mib / ours.seconds, theirRate = mib / theirs.seconds;
    const double p50 = Percentile(ourLatency, 0.5), socatP50 = Percentile(theirLatency, 0.5);
    const double p99 = Percentile(ourLatency, 0.99), socatP99 = Percentile(theirLatency, 0.99);
    Outcome outcome;
    outcome.identical = ours.identical && theirs.identical;
    outcome.figures = {
        {"bytes identical", "1=yes", double(ours.identical), double(theirs.identical), "both 1", outcome.identical},
        {"throughput", "MiB/s", ourRate, theirRate, ">= socat", ours.identical && ourRate >= theirRate},
        {"latency p50", "us", p50, socatP50, "<= 2x socat and < 87", p50 <= 2 * socatP50 && p50 < 87},
        {"latency p99", "us", p99, socatP99, "< 1000", p99 < 1000},
        {"idle CPU, print mode", "% core", printIdle, std::nullopt, "< 0.1", printIdle < 0.1},
        {"idle CPU, test mode", "% core", testIdle, std::nullopt, "< 0.1", testIdle < 0.1},
        {"start-up, median", "ms", Median(startUpMs), std::nullopt, "< 300", Median(startUpMs) < 300},
        {"peak RSS", "MB", peakKiB / 1024.0, std::nullopt, "< 60", peakKiB < 60 * 1024},
    };
    return outcome;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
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
            try {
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
        PrintReport(outcome.figures);
        exitCode = outcome.identical ? 0 : 1;
        if (!outcome.identical)
            std::fprintf(stderr, "relay_bench: the bytes relayed were not the bytes sent\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "relay_bench: %s\n", error.what());
    }
    return exitCode;
}
