#pragma once
// The printer's character tables (ESC t, ESC ( t) and international
// character sets (ESC R) mapped to Unicode. Plain functions of their
// arguments: any thread.

#include <cstdint>

namespace render {

enum class CharacterTable : std::uint8_t {
    Italic, // the upper half repeats the lower half in italics
    Pc437,
    Pc437Greek,
    Pc850,
    Pc852,
    Pc855,
    Pc857,
    Pc858,
    Pc860,
    Pc863,
    Pc865,
    Pc866,
    Pc869,
    Latin1,
    Latin9,
    Greek8859,
    Unsupported, // an assignment we have no mapping for: the upper half prints as PC437
};

// The table that ESC ( t's registration numbers d2 d3 name.
CharacterTable TableFromRegistration(std::uint8_t d2, std::uint8_t d3);

// The character a code prints in table `table` under international set
// `international` (ESC R n), or 0 for a code that prints nothing. `italic`
// is set when the italic table draws the code in italics.
char16_t MapCharacter(std::uint8_t code, CharacterTable table, std::uint8_t international, bool& italic);

} // namespace render
