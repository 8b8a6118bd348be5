/*
 * Turns the argument words into a checked RemoteLineOptions by running getopt_long over them.
 * ParseOptions passes each match to Apply, which converts numbers through ParseNumber, while
 * MatchedName and Unusable supply the option's spelling for error messages. getopt keeps its state
 * in process-wide variables (optind, optopt, optarg), so two parses must not run at the same time,
 * and Unusable has to be called before getopt_long runs again. Input that breaks a rule ends in
 * UsageError.
 */
#include "Options.h"

#include <charconv>
#include <getopt.h>

namespace {

constexpr unsigned MinBaud = 50;
constexpr unsigned MaxBaud = 4'000'000;

unsigned ParseNumber(const std::string& option, const std::string& text, unsigned min, unsigned max)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and accepts no sign here, so " 5" and "+5" fail. "12x" parses as
    // 12 but leaves stop short of end, and a number too large for unsigned sets error instead of
    // wrapping round.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < min || value > max)
        throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to "
                         + std::to_string(max) + ", not '" + text + "'");
    return value;
}

constexpr unsigned MaxBytes = 1'000'000'000;

// The leading colon makes getopt_long return ':' for a missing value, apart from '?' for an
// unknown option. The two colons after s make its value optional, and it must then be attached:
// -s3 or --sample=3, not -s 3.
constexpr char ShortOptions[] = ":p:b:f:1w:u:s::qh";
constexpr option LongOptions[] = {
    {"port", required_argument, nullptr, 'p'},
    {"baud", required_argument, nullptr, 'b'},
    {"file", required_argument, nullptr, 'f'},
    {"once", no_argument, nullptr, '1'},
    {"pause", required_argument, nullptr, 'w'},
    {"unplug", required_argument, nullptr, 'u'},
    {"unplugged", required_argument, nullptr, 'U'}, // long form only
    {"sample", optional_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The option that getopt_long just matched, as the user wrote it.
std::string MatchedName(int code, int longIndex)
{
    // The name comes from the table, so an abbreviation such as --po is reported as --port.
    if (longIndex >= 0)
        return std::string("--") + LongOptions[longIndex].name;
    return std::string("-") + static_cast<char>(code);
}

// The option getopt_long could not use, for messages.
std::string Unusable(char** argv)
{
    const std::string written = argv[optind - 1];
    // An unknown long option leaves optopt at 0, so its name is taken from the word itself,
    // without any value: "--bogus=3" becomes "--bogus". For a short option optopt holds the
    // letter.
    if (written.starts_with("--") || optopt == 0)
        return written.substr(0, written.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

// Options are applied in the order given, so when one is repeated with different values the last
// one stands. `value` is empty for an option that came without one.
void Apply(RemoteLineOptions& options, int code, const std::string& name, const std::string& value)
{
    switch (code) {
    case 'p': options.port = ParseNumber(name, value, 1, 65535); break;
    case 'b': options.baud = ParseNumber(name, value, MinBaud, MaxBaud); break;
    case 'f':
        if (value.empty())
            throw UsageError(name + " needs a file name");
        options.file = value;
        break;
    case '1': options.once = true; break;
    case 'w': options.pauseSeconds = ParseNumber(name, value, 0, 86'400); break;
    case 'u': options.unplugAfter = ParseNumber(name, value, 1, MaxBytes); break;
    case 'U': options.unpluggedSeconds = ParseNumber(name, value, 0, 86'400); break;
    case 's':
        options.printSample = true;
        // A bare --sample keeps the default number, 1.
        if (!value.empty())
            options.sampleNumber = ParseNumber(name, value, 1, 1'000'000);
        break;
    case 'q': options.quiet = true; break;
    case 'h': options.help = true; break;
    }
}

} // namespace

RemoteLineOptions ParseOptions(const std::vector<std::string>& arguments)
{
    // getopt_long treats element 0 as the program's name and starts reading at element 1.
    std::vector<std::string> words{"remote-line"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings in `words`, which must therefore stay unchanged in size
    // while argv is in use. getopt_long may reorder the pointers, moving the folder behind the
    // options, so options can also follow it.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The array ends in a null pointer like the argv of main, and argc leaves it out.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    RemoteLineOptions options;
    optind = 0; // a full restart of getopt, so that every call parses afresh
    opterr = 0;
    for (;;) {
        // getopt_long sets the index only when a long option matches. Starting from -1 each time
        // keeps a short option from being reported under the name of an earlier long one.
        int longIndex = -1;
        const int code = getopt_long(argc, argv.data(), ShortOptions, LongOptions, &longIndex);
        if (code == -1)
            break;
        if (code == '?')
            throw UsageError("unknown option '" + Unusable(argv.data()) + "'");
        if (code == ':')
            throw UsageError(Unusable(argv.data()) + " needs a value");
        // optarg is null for an option without a value, and a std::string cannot be built from
        // null.
        Apply(options, code, MatchedName(code, longIndex), optarg ? optarg : "");
    }

    // Neither of these needs a folder, so they return before it is checked and leave
    // options.folder empty. Faulty options have already thrown by now, even beside --help.
    if (options.help || options.printSample)
        return options;
    // After the last option, optind is the index of the first word that is not an option.
    const int folders = argc - optind;
    if (folders != 1)
        throw UsageError(folders == 0 ? "name the folder to make the line's link in"
                                      : "name one folder, not " + std::to_string(folders));
    options.folder = argv[optind];
    if (options.file == "-")
        options.once = true; // standard input can be read only once
    return options;
}

std::string UsageText()
{
    return R"(Usage: remote-line [OPTION]... FOLDER
Plays a remote machine that prints into a serial line. Makes a pseudo-terminal,
links the program's end of it as FOLDER/COM<n> (the name Velloran's COMPORTNO=<n>
opens from its own folder) and, once a program has opened it, sends print jobs
into it at the line's speed: BAUD/10 bytes per second (8 data bits, no parity,
1 stop bit).

  -p, --port N      the link is COM<N> (default 1)
  -b, --baud BAUD   line speed in bits per second (default 9600)
  -f, --file FILE   send FILE as the job instead of the sample job; "-" sends
                    standard input as it arrives (implies --once)
  -1, --once        send one job, then end (default: jobs in a loop)
  -w, --pause SEC   seconds between jobs in a loop (default 15; "Print Complete"
                    shows 5 to 10 s after a job's last byte)
  -u, --unplug BYTES  once BYTES bytes are sent, play an adapter unplugged: hang
                    up the line and leave its link leading nowhere, then come
                    back on a new pseudo-terminal, re-point the link, and go on
                    with the job once the program has opened it again
      --unplugged SEC  how long the line stays unplugged (default 3)
  -s, --sample[=N]  write the sample job (job N of a run, default 1) to standard
                    output and end
  -q, --quiet       say nothing but errors
  -h, --help        show this text

The sample job is plain text in CR LF lines, two pages ended by form feeds, with
a few ESC/P control sequences (reset, bold, underline).
The link is removed when remote-line ends (Ctrl-C, SIGTERM or the end of --once);
closing the line's end hangs up the program's port, as unplugging a cable does.

Exit status: 0 all sent or stopped by a signal; 1 the program closed the line
before a --once job was sent; 2 a wrong command line or the line could not be
set up.

Example, a Velloran folder with COMPORTNO=1 and BAUD=9600 in QUARVEN_PRINT.Ini:
  remote-line --baud 9600 /opt/velloran
)";
}
