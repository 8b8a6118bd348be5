#pragma once
// How a job is to be rendered: the paper it is printed on and the kind of
// printer it was written for. Plain data: any thread.

#include <optional>
#include <string_view>

namespace render {

enum class Paper {
    Continuous, // fanfold paper 8.5 in wide; a page is as long as the form length (11 in at power-on)
    A4,         // cut sheets of 210 x 297 mm
    Letter,     // cut sheets of 8.5 x 11 in
};

// The printer a job was written for: units of some commands differ.
enum class PrinterKind {
    NinePin,       // ESC 3 and ESC J in 1/216 in, 8-dot graphics rows 1/72 in apart
    TwentyFourPin, // ESC/P on 24 pins and ESC/P2: 1/180 in, 8-dot graphics rows 1/60 in apart
};

struct RenderOptions {
    Paper paper = Paper::Continuous;
    PrinterKind printer = PrinterKind::TwentyFourPin;
};

// "A4", "Letter" or "continuous" (any case); nothing for anything else.
std::optional<Paper> PaperFromName(std::string_view name);

} // namespace render
