#include "printer/destinations/IppPrinterFormats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace {

std::string Upper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "text/plain; charset=utf-8" is text/plain.
std::string MediaTypeOf(std::string_view format)
{
    return Upper(Trimmed(format.substr(0, format.find(';'))));
}

constexpr std::string_view OctetStream = "APPLICATION/OCTET-STREAM";

bool Takes(const IppPrinterFormats& printer, std::string_view mimeType)
{
    if (!printer.documentFormats)
        return false;
    return std::any_of(printer.documentFormats->begin(), printer.documentFormats->end(),
                       [&](const std::string& format) { return MediaTypeOf(format) == Upper(mimeType); });
}

bool Listed(const std::vector<std::string>& list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// 300 dpi, or the resolution nearest to it (the finer of two as near).
int ChosenResolution(const std::vector<int>& resolutions)
{
    constexpr int wanted = 300;
    int best = resolutions.empty() ? wanted : resolutions.front();
    for (const int dpi : resolutions) {
        const int distance = std::abs(dpi - wanted);
        const int bestDistance = std::abs(best - wanted);
        if (distance < bestDistance || (distance == bestDistance && dpi > best))
            best = dpi;
    }
    return best;
}

// The colour spaces the renderer draws, best first; none when the printer
// lists only others. A printer that lists none is sent sgray_8, the one
// every PWG raster printer takes.
std::optional<std::string> ChosenPwgType(const std::vector<std::string>& types)
{
    if (types.empty())
        return "sgray_8";
    for (const char* type : {"sgray_8", "black_1", "srgb_8"})
        if (Listed(types, type))
            return type;
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

DocumentFormat RenderedFormatFor(const IppPrinterFormats& printer)
{
    if (Takes(printer, "application/pdf"))
        return {DocumentKind::Pdf};
    if (Takes(printer, "image/pwg-raster")) {
        if (const std::optional<std::string> type = ChosenPwgType(printer.pwgTypes))
            return {DocumentKind::PwgRaster, ChosenResolution(printer.pwgResolutions), *type};
    }
    if (Takes(printer, "image/jpeg"))
        return {DocumentKind::Jpeg};
    return {DocumentKind::Pdf};
}

std::vector<std::string> CommandSetsOf(std::string_view deviceId)
{
    std::vector<std::string> sets;
    while (!deviceId.empty()) {
        const std::string_view field = deviceId.substr(0, deviceId.find(';'));
        deviceId.remove_prefix(std::min(deviceId.size(), field.size() + 1));
        const auto colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string key = Upper(Trimmed(field.substr(0, colon)));
        if (key != "CMD" && key != "COMMAND SET")
            continue;
        std::string_view values = field.substr(colon + 1);
        while (!values.empty()) {
            const std::string_view value = values.substr(0, values.find(','));
            values.remove_prefix(std::min(values.size(), value.size() + 1));
            if (!Trimmed(value).empty())
                sets.emplace_back(Trimmed(value));
        }
    }
    return sets;
}

// The document formats that are a serial print stream's language:
//   text/plain              plain text
//   application/vnd.hp-pcl  PCL (up to PCL 5)
//   application/postscript  PostScript
// Not: application/vnd.hp-pclxl (PCL XL is a binary page language of its
// own; a PCL XL interpreter does not read PCL 5), application/PCLm and the
// pictures and page descriptions (PDF, PWG raster, URF, JPEG).
bool IsSerialFormat(std::string_view format)
{
    static constexpr std::array<std::string_view, 3> serial = {"TEXT/PLAIN", "APPLICATION/VND.HP-PCL",
                                                               "APPLICATION/POSTSCRIPT"};
    const std::string type = MediaTypeOf(format);
    return std::find(serial.begin(), serial.end(), type) != serial.end();
}

// The command sets (device ids name them freely; case and the characters
// "/", "-", "_" and spaces are left aside) that are a serial language:
//   ESCP, ESC/P, ESCP2, ESC/P2, ESCPL2, ESCP9, ESCP24, ...  ESC/P and ESC/P2
//   EPSON, EPSONFX, EPSON LQ, ...       Epson emulation of other makers' printers
//   TEXT, ASCII                         plain text
//   PCL, PCL3, PCL4, PCL5, PCL5C, PCL5E PCL with its text and fonts
//   POSTSCRIPT, POSTSCRIPT2, PS, PS2, PS3  PostScript
// Not: ESCPR... (ESC/P-R, Epson's raster-only inkjet language), ESCPAGE...
// (ESC/Page, Epson's laser page language), PCLXL and PCL6 (PCL XL), PCL3GUI
// (HP's raster-only inkjet PCL), PCLM, PJL (a job wrapper, no page language),
// PWG, URF, PDF, JPEG.
bool IsSerialCommandSet(std::string_view commandSet)
{
    std::string name = Upper(commandSet);
    std::erase_if(name, [](char c) { return c == '/' || c == '-' || c == '_' || c == ' '; });
    if (name.starts_with("ESCPR") || name.starts_with("ESCPAGE"))
        return false;
    if (name.starts_with("ESCP") || name.starts_with("EPSON"))
        return true;
    static constexpr std::array<std::string_view, 13> serial = {"TEXT", "ASCII", "PCL",   "PCL3",       "PCL4",
                                                                "PCL5", "PCL5C", "PCL5E", "POSTSCRIPT", "POSTSCRIPT2",
                                                                "PS",   "PS2",   "PS3"};
    return std::find(serial.begin(), serial.end(), name) != serial.end();
}

std::string RawJobsNotPrintableReason(const IppPrinterFormats& printer)
{
    if (!printer.documentFormats)
        return {};
    const std::vector<std::string> commandSets = CommandSetsOf(printer.deviceId);
    if (std::any_of(printer.documentFormats->begin(), printer.documentFormats->end(), IsSerialFormat)
        || std::any_of(commandSets.begin(), commandSets.end(), IsSerialCommandSet))
        return {};
    std::vector<std::string> formats;
    std::copy_if(printer.documentFormats->begin(), printer.documentFormats->end(), std::back_inserter(formats),
                 [](const std::string& format) { return MediaTypeOf(format) != OctetStream; });
    std::string taken = formats.empty() ? "application/octet-stream only" : Joined(formats);
    if (!commandSets.empty())
        taken += "; command sets " + Joined(commandSets);
    return taken;
}
