/*
 * Prints the figures twice, as an aligned table and as one JSON object per line, with the notes in
 * between. Both forms take their numbers from Ratio and Fixed, but show a missing value
 * differently.
 */
#include "Report.h"

#include <cstdio>

namespace {

std::optional<double> Ratio(const Figure& figure)
{
    // No ratio without a socat value, nor for zero, which cannot be divided by.
    if (!figure.socat || *figure.socat == 0)
        return std::nullopt;
    return figure.program / *figure.socat;
}

std::string Fixed(std::optional<double> value, int decimals)
{
    if (!value)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

} // namespace

void PrintReport(const std::vector<Figure>& figures, const std::vector<std::string>& notes)
{
    std::printf("| %-34s | %12s | %12s | %6s | %-28s | %-7s |\n", "figure", "QUARVEN_PRINT", "socat", "ratio",
                "target", "met");
    // Each rule is its column's width plus two spaces. The second is 15 because the 13-character
    // heading outgrows its field of 12.
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(15, '-').c_str(),
                std::string(14, '-').c_str(), std::string(8, '-').c_str(), std::string(30, '-').c_str(),
                std::string(9, '-').c_str());
    for (const Figure& f : figures)
        std::printf("| %-34s | %13s | %12s | %6s | %-28s | %-7s |\n", (f.name + " (" + f.unit + ")").c_str(),
                    Fixed(f.program, 3).c_str(), Fixed(f.socat, 3).c_str(), Fixed(Ratio(f), 2).c_str(),
                    f.target.c_str(), f.met ? "met" : "not met");
    for (const std::string& note : notes)
        std::printf("%s\n", note.c_str());
    // A missing value becomes null here, since "-" is not valid JSON. Names and units are inserted
    // unescaped, so they must hold no quotes or backslashes.
    for (const Figure& f : figures)
        std::printf("BENCH {\"figure\":\"%s\",\"unit\":\"%s\",\"program\":%s,\"socat\":%s,\"ratio\":%s,"
                    "\"met\":%s}\n",
                    f.name.c_str(), f.unit.c_str(), Fixed(f.program, 6).c_str(), f.socat ? Fixed(f.socat, 6).c_str() : "null",
                    Ratio(f) ? Fixed(Ratio(f), 4).c_str() : "null", f.met ? "true" : "false");
    std::fflush(stdout);
}
