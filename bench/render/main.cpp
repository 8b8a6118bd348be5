// The renderer's benchmark (tools/bench runs it after the relay's): pages a
// second for a text job and for a job of full-page 24-pin ESC * graphics,
// the peak memory of velloran-pdf on a 1,000-page job, and velloran-pdf's
// speed on plain text against CUPS's own texttopdf on the same text, both
// run as programs in the same run. Prints a table and one "BENCH {json}"
// line per figure.
//   render_bench [--short]   --short: fewer pages, no texttopdf comparison
#include "render/EscpInterpreter.h"
#include "render/pdf/PdfWriter.h"

#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* TextToPdf = "/usr/lib/cups/filter/texttopdf";

// A page of 60 lines of 80 characters, then a form feed (66 lines would fill
// the 11 in form, and the form feed would then eject a blank page, as on paper).
std::string TextJob(int pages)
{
    std::string job;
    char line[128];
    for (int page = 0; page < pages; ++page) {
        for (int row = 0; row < 60; ++row) {
            std::snprintf(line, sizeof line,
                          "%05d %02d  Weighbridge ticket %08d  gross %7d kg  tare %7d kg  net %6d\r\n", page, row,
                          page * 60 + row, 10000 + row * 37, 5000 + row * 11, 5000 + row * 26);
            job += line;
        }
        job += '\f';
    }
    return job;
}

// A page of 24-pin graphics at 180 x 180 dpi, 8 in wide, 10.6 in down: 57
// bands of 24 rows, a pattern that changes along the page.
std::string GraphicsJob(int pages)
{
    std::string job = "\x1b@\x1b"
                      "3"
                      "\x18"; // line spacing 24/180 in
    const int columns = 1440;
    for (int page = 0; page < pages; ++page) {
        for (int band = 0; band < 57; ++band) {
            job += "\x1b*\x27";
            job += char(columns & 0xFF);
            job += char(columns >> 8);
            for (int c = 0; c < columns; ++c)
                for (int b = 0; b < 3; ++b)
                    job += char((c * 7 + band * 13 + b * 29 + page) & 0xFF);
            job += "\r\n";
        }
        job += '\f';
    }
    return job;
}

// Pages a second rendering `job` of `pages` pages to a PDF on disk, in this process.
double PagesPerSecond(const std::string& job, int pages, const std::filesystem::path& output)
{
    QFile file(QString::fromStdString(output.string()));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + output.string());
    const auto start = Clock::now();
    render::PdfWriter pdf(file, QStringLiteral("bench"));
    render::EscpInterpreter interpreter(pdf);
    const auto* data = reinterpret_cast<const std::uint8_t*>(job.data());
    for (std::size_t at = 0; at < job.size(); at += 4096)
        interpreter.Feed({data + at, std::min<std::size_t>(4096, job.size() - at)});
    interpreter.Finish();
    pdf.Finish();
    file.close();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (interpreter.PagesDone() != std::uint64_t(pages))
        throw std::runtime_error("rendered " + std::to_string(interpreter.PagesDone()) + " pages, not "
                                 + std::to_string(pages));
    return pages / seconds;
}

struct ProgramRun {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs argv with standard input from `input` and standard output to `output`.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& input,
                      const std::filesystem::path& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    // The peak as the kernel keeps it for the program's own memory (VmHWM),
    // read until it ends: wait4's ru_maxrss would also count this process's
    // memory, which the child shared until it started the program.
    ProgramRun run;
    for (;;) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                run.peakKiB = std::max(run.peakKiB, std::stol(line.substr(6)));
        const pid_t ended = waitpid(pid, &run.status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0)
            throw std::runtime_error("waitpid failed");
        usleep(5000);
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

struct Figure {
    std::string name, unit;
    double value;
    std::string target;
    bool met;
};

void Report(const std::vector<Figure>& figures)
{
    std::printf("| %-46s | %12s | %-22s | %-4s |\n", "renderer figure", "value", "target", "met");
    std::printf("|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(14, '-').c_str(),
                std::string(24, '-').c_str(), std::string(6, '-').c_str());
    for (const Figure& f : figures)
        std::printf("| %-46s | %12.2f | %-22s | %-4s |\n", (f.name + " (" + f.unit + ")").c_str(), f.value,
                    f.target.c_str(), f.met ? "met" : "NOT MET");
    for (const Figure& f : figures)
        std::printf("BENCH {\"figure\":\"%s\",\"unit\":\"%s\",\"value\":%.4f,\"met\":%s}\n", f.name.c_str(),
                    f.unit.c_str(), f.value, f.met ? "true" : "false");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const bool brief = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const auto folder = std::filesystem::temp_directory_path() / ("velloran-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Figure> figures;
    int status = 0;
    try {
        const int textPages = brief ? 100 : 1000;
        const int graphicsPages = brief ? 4 : 40;
        const std::string text = TextJob(textPages);
        const double textRate = PagesPerSecond(text, textPages, folder / "text.pdf");
        figures.push_back(
            {"text pages rendered, " + std::to_string(textPages), "pages/s", textRate, ">= 200", textRate >= 200});
        const double graphicsRate = PagesPerSecond(GraphicsJob(graphicsPages), graphicsPages, folder / "graphics.pdf");
        figures.push_back({"24-pin ESC * graphics pages, " + std::to_string(graphicsPages), "pages/s", graphicsRate,
                           ">= 20", graphicsRate >= 20});

        // velloran-pdf on the same text as a program: its peak memory, and its time against texttopdf's.
        const auto textFile = folder / "text.prn";
        std::ofstream(textFile, std::ios::binary) << text;
        ProgramRun ours = RunProgram({VELLORAN_PDF_PATH}, textFile, folder / "velloran-pdf.pdf");
        if (!WIFEXITED(ours.status) || WEXITSTATUS(ours.status) != 0)
            throw std::runtime_error("velloran-pdf failed");
        figures.push_back({"velloran-pdf peak memory, " + std::to_string(textPages) + " text pages", "MB",
                           ours.peakKiB / 1024.0, "< 80", ours.peakKiB / 1024.0 < 80});
        if (!brief) {
            if (access(TextToPdf, X_OK) == 0) {
                ProgramRun cups =
                    RunProgram({TextToPdf, "1", "bench", "bench", "1", ""}, textFile, folder / "texttopdf.pdf");
                if (!WIFEXITED(cups.status) || WEXITSTATUS(cups.status) != 0)
                    throw std::runtime_error("texttopdf failed");
                const double ratio = cups.seconds / ours.seconds;
                figures.push_back({"texttopdf time / velloran-pdf time, same text", "x", ratio, "> 1", ratio > 1});
                std::printf("velloran-pdf %.2f s, texttopdf %.2f s for %d pages of text\n", ours.seconds, cups.seconds,
                            textPages);
            } else
                std::printf("%s is not installed (cups-filters): no comparison\n", TextToPdf);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "render_bench: %s\n", error.what());
        status = 1;
    }
    Report(figures);
    std::filesystem::remove_all(folder);
    return status;
}
