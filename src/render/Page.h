#pragma once
// The page model: what one sheet of a job looks like once interpreted, in
// inches from the sheet's top-left corner. Text stays text (runs of characters
// with their attributes) and graphics stay images (bit maps at their dot
// density), so a painter can make searchable text and sharp images of them.
// Plain data: any thread may use a Page it owns.

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Print colours of a colour ribbon or ink set (ESC r).
enum class InkColour : std::uint8_t { Black, Magenta, Cyan, Violet, Yellow, Red, Green };

struct TextStyle {
    bool bold = false; // emphasized or double-strike
    bool italic = false;
    bool underline = false;
    bool superscript = false;
    bool subscript = false;
    InkColour colour = InkColour::Black;

    bool operator==(const TextStyle&) const = default;
};

// Characters printed side by side at one pitch, from (xIn, topIn) to the right.
struct TextRun {
    double xIn = 0;            // left edge of the first character's cell
    double topIn = 0;          // top of the character cell (the print head's top pin)
    double advanceIn = 0.1;    // from one character's left edge to the next one's
    double glyphWidthIn = 0.1; // width of a character's shape: the pitch, twice it when double-width
    double heightIn = 1.0 / 6; // height of the character cell: 1/6 in, twice it when double-height
    TextStyle style;
    std::u16string text;
};

// A bit map: row-major, one bit a dot, most significant bit leftmost, each row
// padded to whole bytes; a set bit is a dot of ink.
struct BitImage {
    double xIn = 0;           // left edge of the first column
    double topIn = 0;         // top of the first row
    double dotsPerInchX = 60; // column pitch
    double dotsPerInchY = 72; // row pitch
    // Height of one dot: the row pitch, or less when passes on the page are
    // interleaved between each other's rows (a high-density print made of several passes).
    double dotHeightIn = 1.0 / 72;
    int widthDots = 0;
    int heightDots = 0;
    InkColour colour = InkColour::Black;
    std::vector<std::uint8_t> bits;

    int BytesPerRow() const { return (widthDots + 7) / 8; }
    bool Dot(int x, int y) const { return (bits[std::size_t(y) * BytesPerRow() + x / 8] >> (7 - x % 8)) & 1; }
};

struct Page {
    double widthIn = 8.5;
    double heightIn = 11;
    std::vector<TextRun> text;
    std::vector<BitImage> images;
    // What did not fit within the page's bounds on memory (see EscpInterpreter's
    // limits) and was left off this page.
    std::uint64_t droppedCharacters = 0;
    std::uint64_t droppedDots = 0;

    bool Empty() const { return text.empty() && images.empty(); }
};

} // namespace render
