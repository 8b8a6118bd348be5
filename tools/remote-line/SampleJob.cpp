/*
 * Builds the sample job as one string of printer text and control sequences. SampleJob puts a
 * heading, two pages and a closing line together; Page adds the column titles and footer around
 * its rows, and Row works out an item's fields from its number alone. The same arguments therefore
 * give the same bytes.
 */
#include "SampleJob.h"

#include <array>
#include <cstdio>

namespace {

constexpr char Esc = '\x1b';
constexpr char FormFeed = '\f';
constexpr const char* LineEnd = "\r\n";
constexpr unsigned RowsPerPage = 28;

// The braces make a string of the listed characters, here the two bytes ESC and @.
const std::string Reset = {Esc, '@'};
const std::string BoldOn = {Esc, 'E'};
const std::string BoldOff = {Esc, 'F'};
const std::string UnderlineOn = {Esc, '-', '1'};
const std::string UnderlineOff = {Esc, '-', '0'};

constexpr std::array<const char*, 9> Descriptions = {
    "Bearing housing, machined", "Drive shaft 40 mm",   "Gasket set, nitrile",
    "Coupling half, steel",      "Sensor bracket",      "Hex bolt M8x30 (box)",
    "Cover plate, anodised",     "Spindle nut M24",     "Cable gland PG11",
};

std::string Line(const std::string& text)
{
    return text + LineEnd;
}

std::string Row(unsigned item)
{
    char row[80];
    // Item 1 gives part VL-01037, description 1 (the drive shaft) and quantity 1 + 7 % 40 = 8.
    // Descriptions repeat after nine items and quantities stay within 1 to 40. The field widths
    // match the titles in Page, so change them together.
    std::snprintf(row, sizeof row, "%4u  VL-%05u  %-26s %4u", item, 1000 + item * 37,
                  Descriptions[item % Descriptions.size()], 1 + (item * 7) % 40);
    return Line(row);
}

std::string Page(unsigned page, unsigned firstItem)
{
    std::string text = Line("Item  Part no.  Description                 Qty");
    text += Line("----  --------  --------------------------  ---");
    for (unsigned item = firstItem; item < firstItem + RowsPerPage; ++item)
        text += Row(item);
    text += Line("") + Line("Page " + std::to_string(page) + " of 2");
    return text + FormFeed;
}

} // namespace

std::string SampleJob(unsigned number, unsigned port, unsigned baud)
{
    std::string job = Reset;
    job += BoldOn + Line("VELLORAN DEMO PRINT JOB " + std::to_string(number)) + BoldOff;
    job += Line("Sent by remote-line on COM" + std::to_string(port) + " at " + std::to_string(baud)
                + " bits/s, 8N1");
    job += Line("");
    job += Page(1, 1);
    job += UnderlineOn + Line("Parts list, continued") + UnderlineOff + Line("");
    // Page 1 lists items 1 to 28, so this one starts at 29 and ends at 56, the total printed
    // below.
    job += Page(2, 1 + RowsPerPage);
    // The closing line follows the form feed of page 2 and gets one of its own.
    job += BoldOn + Line("Items: " + std::to_string(2 * RowsPerPage) + "   End of job " + std::to_string(number))
           + BoldOff + FormFeed;
    return job;
}
