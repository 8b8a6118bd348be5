/*
 * Turns a printed byte into a Unicode character. MapCharacter drops codes that print nothing,
 * sends the lower half through the international set and looks the upper half up in the chosen
 * table. The italic table has no upper half of its own and goes back to the lower-half mapping.
 * TableFromRegistration supplies the table value beforehand, and nothing here keeps state between
 * calls.
 */
#include "render/CharacterTables.h"

#include <array>

namespace render {
namespace {

#include "CharacterTableData.inc"

// MapCharacter indexes the result with 0 to 127, so each table needs 128 entries. Unsupported
// falls to the default and prints as PC437; Italic is handled before this is called.
const char16_t* UpperHalf(CharacterTable table)
{
    switch (table) {
    case CharacterTable::Pc437Greek:
        return Pc437GreekUpper;
    case CharacterTable::Pc850:
        return Pc850Upper;
    case CharacterTable::Pc852:
        return Pc852Upper;
    case CharacterTable::Pc855:
        return Pc855Upper;
    case CharacterTable::Pc857:
        return Pc857Upper;
    case CharacterTable::Pc858:
        return Pc858Upper;
    case CharacterTable::Pc860:
        return Pc860Upper;
    case CharacterTable::Pc863:
        return Pc863Upper;
    case CharacterTable::Pc865:
        return Pc865Upper;
    case CharacterTable::Pc866:
        return Pc866Upper;
    case CharacterTable::Pc869:
        return Pc869Upper;
    case CharacterTable::Latin1:
        return Latin1Upper;
    case CharacterTable::Latin9:
        return Latin9Upper;
    case CharacterTable::Greek8859:
        return Greek8859Upper;
    default:
        return Pc437Upper;
    }
}

// The twelve codes an international set replaces, and what each set puts there.
constexpr std::array<std::uint8_t, 12> NationalCodes = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                                        0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
// The characters stand in the order of NationalCodes: for France, 0x5B has index 3 there and so
// prints as the degree sign.
struct NationalSet {
    std::uint8_t number;
    std::array<char16_t, 12> characters;
};
constexpr NationalSet NationalSets[] = {
    {1, {u'#', u'$', u'à', u'°', u'ç', u'§', u'^', u'`', u'é', u'ù', u'è', u'¨'}},   // France
    {2, {u'#', u'$', u'§', u'Ä', u'Ö', u'Ü', u'^', u'`', u'ä', u'ö', u'ü', u'ß'}},   // Germany
    {3, {u'£', u'$', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},  // United Kingdom
    {4, {u'#', u'$', u'@', u'Æ', u'Ø', u'Å', u'^', u'`', u'æ', u'ø', u'å', u'~'}},   // Denmark I
    {5, {u'#', u'¤', u'É', u'Ä', u'Ö', u'Å', u'Ü', u'é', u'ä', u'ö', u'å', u'ü'}},   // Sweden
    {6, {u'#', u'$', u'@', u'°', u'\\', u'é', u'^', u'ù', u'à', u'ò', u'è', u'ì'}},  // Italy
    {7, {u'₧', u'$', u'@', u'¡', u'Ñ', u'¿', u'^', u'`', u'¨', u'ñ', u'}', u'~'}},   // Spain I
    {8, {u'#', u'$', u'@', u'[', u'¥', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},   // Japan
    {9, {u'#', u'¤', u'É', u'Æ', u'Ø', u'Å', u'Ü', u'é', u'æ', u'ø', u'å', u'ü'}},   // Norway
    {10, {u'#', u'$', u'É', u'Æ', u'Ø', u'Å', u'Ü', u'é', u'æ', u'ø', u'å', u'ü'}},  // Denmark II
    {11, {u'#', u'$', u'á', u'¡', u'Ñ', u'¿', u'é', u'`', u'í', u'ñ', u'ó', u'ú'}},  // Spain II
    {12, {u'#', u'$', u'á', u'¡', u'Ñ', u'¿', u'é', u'ü', u'í', u'ñ', u'ó', u'ú'}},  // Latin America
    {13, {u'#', u'$', u'@', u'[', u'₩', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},  // Korea
    {64, {u'#', u'$', u'§', u'°', u'\'', u'"', u'¶', u'`', u'©', u'®', u'†', u'™'}}, // Legal
};

// Expects a code from 0x20 to 0x7E. A set number with no entry, such as 0, and a code the set does
// not replace both return the code itself, as ASCII and Unicode agree there.
char16_t MapLowerHalf(std::uint8_t code, std::uint8_t international)
{
    for (const NationalSet& set : NationalSets) {
        if (set.number != international)
            continue;
        for (std::size_t i = 0; i < NationalCodes.size(); ++i)
            if (NationalCodes[i] == code)
                return set.characters[i];
    }
    return code;
}

} // namespace

// Both numbers must match: 1, 0 is Pc437 but 1, 16 is Pc437Greek. Two pairs name Latin1. A pair
// that is not listed gives Unsupported, not an error.
CharacterTable TableFromRegistration(std::uint8_t d2, std::uint8_t d3)
{
    struct Registration {
        std::uint8_t d2, d3;
        CharacterTable table;
    };
    static constexpr Registration Registrations[] = {
        {0, 0, CharacterTable::Italic},   {1, 0, CharacterTable::Pc437},      {1, 16, CharacterTable::Pc437Greek},
        {3, 0, CharacterTable::Pc850},    {10, 0, CharacterTable::Pc852},     {6, 0, CharacterTable::Pc855},
        {11, 0, CharacterTable::Pc857},   {44, 0, CharacterTable::Pc858},     {7, 0, CharacterTable::Pc860},
        {8, 0, CharacterTable::Pc863},    {9, 0, CharacterTable::Pc865},      {14, 0, CharacterTable::Pc866},
        {15, 0, CharacterTable::Pc869},   {29, 16, CharacterTable::Latin1},   {127, 1, CharacterTable::Latin1},
        {29, 15, CharacterTable::Latin9}, {29, 7, CharacterTable::Greek8859},
    };
    for (const Registration& r : Registrations)
        if (r.d2 == d2 && r.d3 == d3)
            return r.table;
    return CharacterTable::Unsupported;
}

char16_t MapCharacter(std::uint8_t code, CharacterTable table, std::uint8_t international, bool& italic)
{
    // Cleared first, so that every early return leaves a defined value.
    italic = false;
    if (code < 0x20 || code == 0x7F)
        return 0;
    if (code < 0x80)
        return MapLowerHalf(code, international);
    if (table == CharacterTable::Italic) {
        // 0xC1 becomes 0x41, an italic A. 0x80 to 0x9F and 0xFF fall on control codes and print
        // nothing. The international set applies to this half too.
        std::uint8_t lower = code & 0x7F;
        if (lower < 0x20 || lower == 0x7F)
            return 0;
        italic = true;
        return MapLowerHalf(lower, international);
    }
    return UpperHalf(table)[code - 0x80];
}

} // namespace render
