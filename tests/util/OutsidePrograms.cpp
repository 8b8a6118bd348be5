/*
 * Runs command-line tools and collects their exit code and output, with PDF helpers for pdftotext
 * and qpdf built on top. Output goes to files in a temporary folder and is read after the program
 * ends, so a large output cannot block it as a full pipe would.
 */
#include "util/OutsidePrograms.h"

#include "util/Process.h"
#include "util/TempDir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& input)
{
    TempDir folder;
    const auto outPath = folder / "out", errPath = folder / "err";
    UniqueFd out(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    UniqueFd err(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    std::vector<std::string> command = argv;
    // The path travels in the environment, so the shell script needs no quoting of its characters;
    // exec makes the exit status the program's own.
    if (!input.empty())
        command = {"sh", "-c", "exec \"$0\" \"$@\" < \"$VELLORAN_TEST_INPUT\""};
    if (!input.empty())
        command.insert(command.end(), argv.begin(), argv.end());
    // sh -c 'exec "$0" "$@"' takes the program as $0.
    std::vector<std::string> environment = EnvironmentWith({"VELLORAN_TEST_INPUT=" + input.string()});
    Process process(command, environment, out.get(), err.get());
    auto status = process.WaitForExit(std::chrono::seconds(60));
    if (!status)
        throw std::runtime_error("still running after 60 s: " + argv[0]);
    RunResult result;
    // A program ended by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    result.out = ReadFileBytes(outPath);
    result.err = ReadFileBytes(errPath);
    return result;
}

std::string TextOf(const std::filesystem::path& pdf, double fixedPitchPoints)
{
    std::vector<std::string> argv{"pdftotext", "-layout"};
    if (fixedPitchPoints > 0)
        argv.insert(argv.end(), {"-fixed", std::to_string(fixedPitchPoints)});
    argv.insert(argv.end(), {pdf.string(), "-"});
    RunResult result = RunProgram(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("pdftotext: " + result.err);
    return result.out;
}

int PageCountOf(const std::filesystem::path& pdf)
{
    RunResult result = RunProgram({"qpdf", "--show-npages", pdf.string()});
    if (result.exitCode != 0)
        throw std::runtime_error("qpdf --show-npages: " + result.err);
    // std::stoi ignores the trailing newline: "12\n" gives 12.
    return std::stoi(result.out);
}

std::string QpdfProblems(const std::filesystem::path& pdf)
{
    RunResult result = RunProgram({"qpdf", "--check", pdf.string()});
    // Any nonzero exit counts, including the one qpdf uses for mere warnings.
    return result.exitCode == 0 ? std::string() : result.out + result.err;
}
