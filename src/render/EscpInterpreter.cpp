/*
 * Turns a printer's ESC/P byte stream into pages of text runs and bit images. Feed passes each
 * byte to Byte, a state machine whose state survives between calls, so a command may be split
 * anywhere. Commands change font_, layout_ and the position x_, y_, all lengths in inches;
 * characters and finished images go into page_. A move past the bottom limit or a form feed hands
 * page_ to the sink, and Finish must come last to hand over what remains. Settings carry over from
 * page to page, while page_ and its counters start afresh.
 */
#include "render/EscpInterpreter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace render {
namespace {

constexpr std::uint8_t Esc = 0x1B;
// Slack in inches for comparing sums of fractions: 66 steps of 1/6 in may come out a hair under
// 11, and the page would then end one line late.
constexpr double Epsilon = 1e-9;

// The parameters a command takes after its letter, for the commands with a
// fixed count. -1: a command handled on its own (lists, graphics, ESC ( ...).
int FixedParameters(std::uint8_t letter)
{
    // D, B and b are not listed because StartCommand reads them as lists before it asks here.
    switch (letter) {
    case 0x0E:
    case 0x0F:
    case '#':
    case '0':
    case '1':
    case '2':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '<':
    case '=':
    case '>':
    case '@':
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'M':
    case 'O':
    case 'P':
    case 'T':
    case 'g':
        return 0;
    case 0x19:
    case ' ':
    case '!':
    case '%':
    case '+':
    case '-':
    case '/':
    case '3':
    case 'A':
    case 'C':
    case 'I':
    case 'J':
    case 'N':
    case 'Q':
    case 'R':
    case 'S':
    case 'U':
    case 'W':
    case 'a':
    case 'i':
    case 'j':
    case 'k':
    case 'l':
    case 'm':
    case 'p':
    case 'q':
    case 'r':
    case 's':
    case 't':
    case 'w':
    case 'x':
        return 1;
    // For K, L, Y and Z, as for *, ^, & and . below, the count covers the header alone; RunCommand
    // then switches to the state that takes the data.
    case '$':
    case '?':
    case '\\':
    case 'c':
    case 'e':
    case 'f':
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
        return 2;
    case '*':
    case ':':
    case 'X':
    case '^':
    case '&':
        return 3;
    case '.':
        return 6;
    case '(':
        return 3; // letter, nL, nH
    default:
        return -2; // unknown
    }
}

// A printable letter appears as itself, any other byte in hex: 0x19 gives "ESC 0x19". RunExtended
// cuts off the first four characters, so the prefix must keep its length.
std::string CommandName(std::uint8_t letter)
{
    std::string name = "ESC ";
    if (letter >= 0x21 && letter < 0x7F)
        name += char(letter);
    else {
        static const char Hex[] = "0123456789ABCDEF";
        name += "0x";
        name += Hex[letter >> 4];
        name += Hex[letter & 15];
    }
    return name;
}

// rows / 8 is also the number of bytes per column, except for the 9-row modes of ESC ^, which
// StartColumnGraphics fills in itself.
struct GraphicsMode {
    int mode;
    double dotsPerInchX;
    int rows; // 8, 24 or 48
};

// ESC * modes. The vertical pitch of 8-dot modes depends on the printer.
bool FindGraphicsMode(int mode, GraphicsMode& found)
{
    static constexpr GraphicsMode Modes[] = {
        {0, 60, 8},    {1, 120, 8},  {2, 120, 8},   {3, 240, 8},   {4, 80, 8},    {5, 72, 8},    {6, 90, 8},
        {7, 144, 8},   {32, 60, 24}, {33, 120, 24}, {38, 90, 24},  {39, 180, 24}, {40, 360, 24}, {64, 60, 48},
        {65, 120, 48}, {70, 90, 48}, {71, 180, 48}, {72, 360, 48}, {73, 360, 48},
    };
    for (const GraphicsMode& m : Modes)
        if (m.mode == mode) {
            found = m;
            return true;
        }
    return false;
}

// Low byte first: 0x2C 0x01 gives 300.
std::uint32_t Word(const std::uint8_t* p)
{
    return p[0] | (std::uint32_t(p[1]) << 8);
}
// The cast to 16 bits brings out the sign: 0xF6 0xFF gives -10, a move left or up.
std::int32_t SignedWord(const std::uint8_t* p)
{
    return std::int16_t(Word(p));
}

} // namespace

EscpInterpreter::EscpInterpreter(PageSink& sink, RenderOptions options) : sink_(sink), options_(options)
{
    // The layout must be reset before the page size is read, because the height of continuous
    // paper is layout_.pageLengthIn.
    ResetSettings();
    ResetPageLayout();
    page_.widthIn = PaperWidth();
    page_.heightIn = PaperHeight();
    y_ = layout_.topMarginIn;
    x_ = layout_.leftMarginIn;
}

// --- Settings --------------------------------------------------------------

void EscpInterpreter::ResetSettings()
{
    // The position and the page's content stay as they are, so ESC @ in the middle of a page goes
    // on from the same place with default settings.
    font_ = Font{};
    layout_.lineSpacingIn = 1.0 / 6;
    layout_.leftMarginIn = 0;
    layout_.rightMarginIn = PaperWidth();
    layout_.tabsIn.clear();
    // A tab every 8 columns of 0.1 in: 0.8, 1.6 and so on. On A4, 8.27 in wide, that makes ten,
    // the last at 8.0.
    for (int column = 8; column * 0.1 < PaperWidth() + Epsilon; column += 8)
        layout_.tabsIn.push_back(column * 0.1);
    layout_.verticalTabsIn.clear();
    layout_.unitIn = layout_.horizontalUnitIn = layout_.verticalUnitIn = 0;
}

void EscpInterpreter::ResetPageLayout()
{
    // Letter and continuous paper both start at 11 in. On continuous paper PaperHeight returns
    // this value, so a new page length changes the sheet itself.
    layout_.pageLengthIn = options_.paper == Paper::A4 ? 297 / 25.4 : 11;
    layout_.topMarginIn = 0;
    layout_.bottomMarginIn = 0;
    layout_.skipPerforationIn = 0;
}

double EscpInterpreter::PaperWidth() const
{
    return options_.paper == Paper::A4 ? 210 / 25.4 : 8.5;
}

double EscpInterpreter::PaperHeight() const
{
    switch (options_.paper) {
    case Paper::A4:
        return 297 / 25.4;
    case Paper::Letter:
        return 11;
    case Paper::Continuous:
        break;
    }
    return layout_.pageLengthIn;
}

// The y at which a page ends: the least of the page length, the sheet height and the bottom
// margin, which is measured from the top. The perforation skip counts only when no bottom margin
// is set. With an 11 in page, ESC N 6 at 1/6 in a line gives a limit of 10 in.
double EscpInterpreter::BottomLimit() const
{
    double limit = std::min(layout_.pageLengthIn, PaperHeight());
    if (layout_.bottomMarginIn > 0)
        limit = std::min(limit, layout_.bottomMarginIn);
    else if (layout_.skipPerforationIn > 0)
        limit = std::min(limit, layout_.pageLengthIn - layout_.skipPerforationIn);
    return limit;
}

// The unit for this direction wins over the general one; both come from ESC ( U.
double EscpInterpreter::VerticalUnit() const
{
    if (layout_.verticalUnitIn > 0)
        return layout_.verticalUnitIn;
    return layout_.unitIn > 0 ? layout_.unitIn : 1.0 / 360;
}

double EscpInterpreter::HorizontalUnit() const
{
    if (layout_.horizontalUnitIn > 0)
        return layout_.horizontalUnitIn;
    return layout_.unitIn > 0 ? layout_.unitIn : 1.0 / 360;
}

// A width set by ESC c or ESC X overrides both pitch and condensed print. The thresholds lie just
// under 0.1 and 1/12, so that rounding cannot miss them; 15 cpi lies below both and is not
// narrowed by condensed print.
double EscpInterpreter::CharacterPitch() const
{
    if (font_.hmiIn > 0)
        return font_.hmiIn;
    if (font_.condensed) {
        if (font_.pitchIn > 0.099)
            return 1.0 / (120.0 / 7); // 10 cpi condensed: 17.14 cpi
        if (font_.pitchIn > 0.08)
            return 1.0 / 20; // 12 cpi condensed: 20 cpi
    }
    return font_.pitchIn;
}

// Double width doubles the added space too: a pitch of 0.1 with 0.05 extra advances 0.3 in.
double EscpInterpreter::CharacterAdvance() const
{
    double advance = CharacterPitch() + font_.extraIn;
    return font_.doubleWidth || font_.doubleWidthLine ? advance * 2 : advance;
}

// --- Bytes -----------------------------------------------------------------

void EscpInterpreter::Feed(std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes)
        Byte(byte);
}

void EscpInterpreter::Byte(std::uint8_t byte)
{
    switch (state_) {
    case State::Text:
        // The high-bit setting and the control codes apply to text only. The other states take
        // bytes raw, so a 0x1B inside graphics data does not start a command.
        if (font_.msb == 0)
            byte &= 0x7F;
        else if (font_.msb == 1)
            byte |= 0x80;
        // With upperControls on, 0x80 to 0x9F repeat the controls 0x00 to 0x1F: 0x9B acts as ESC
        // and 0x8A as a line feed. With it off they are printed from the character table.
        if (byte == Esc || (font_.upperControls && byte == (Esc | 0x80))) {
            state_ = State::Escape;
            commandLength_ = 0;
        } else if (byte < 0x20 || (font_.upperControls && byte >= 0x80 && byte < 0xA0))
            Control(byte & 0x7F);
        else if (byte == 0x7F)
            ; // DEL prints nothing
        else
            PrintCharacter(byte);
        return;
    case State::Escape:
        StartCommand(byte);
        return;
    case State::Parameters:
        command_[commandLength_++] = byte;
        // Length 2 means that the first parameter has just arrived. The need must be raised before
        // the test below, which would otherwise run the command one byte early.
        if (commandLength_ == 2 && command_[0] == 'C' && command_[1] == 0)
            commandNeeds_ = 3; // ESC C NUL n: the length in inches
        if (commandLength_ >= commandNeeds_)
            RunCommand();
        return;
    case State::ExtendedHeader:
        command_[commandLength_++] = byte;
        if (commandLength_ == 4) {
            // command_ now holds the parenthesis, the letter and the two length bytes, so the data
            // will start at index 4.
            extendedLeft_ = Word(&command_[2]);
            const std::uint8_t letter = command_[1];
            // These are the commands RunExtended carries out. Their data is collected only if it
            // fits in what is left of command_; longer data is counted off without being stored,
            // so a large length cannot overrun the buffer.
            const bool rendered = letter == 'C' || letter == 'c' || letter == 'U' || letter == 'V' || letter == 'v'
                || letter == 't' || letter == '-' || letter == '$' || letter == '/';
            if (letter == '^')
                extendedUse_ = ExtendedUse::PrintAsText;
            else if (rendered && extendedLeft_ <= command_.size() - commandLength_)
                extendedUse_ = ExtendedUse::Collect;
            else
                extendedUse_ = ExtendedUse::Skip;
            // Without data the command must run now: ExtendedData subtracts before it tests for
            // zero, and the count would wrap round.
            if (extendedLeft_ == 0) {
                state_ = State::Text;
                RunExtended();
            } else
                state_ = State::ExtendedData;
        }
        return;
    case State::ExtendedData:
        // Data of ESC ( ^ goes straight to PrintCharacter, so 0x80 to 0x9F are not controls here,
        // whatever upperControls says; bytes below 0x20 do nothing.
        if (extendedUse_ == ExtendedUse::Collect)
            command_[commandLength_++] = byte;
        else if (extendedUse_ == ExtendedUse::PrintAsText && byte >= 0x20)
            PrintCharacter(byte);
        if (--extendedLeft_ == 0) {
            state_ = State::Text;
            RunExtended();
        }
        return;
    case State::List:
        if (byte == 0) {
            EndList();
            return;
        }
        command_[commandLength_++] = byte;
        // listMax_ counts the letter too, so ESC D ends by itself after 32 tabs, without waiting
        // for a NUL.
        if (commandLength_ >= listMax_)
            EndList();
        return;
    case State::ColumnGraphics:
        GraphicsByte(byte);
        return;
    case State::RasterData:
    case State::RasterRun:
    case State::RasterRepeat:
        RasterByte(byte);
        return;
    case State::UserCharacters:
        UserCharacterByte(byte);
        return;
    }
}

void EscpInterpreter::Skip(const std::string& name, bool known)
{
    skipped_.Add(name, known);
}

// Chooses by the letter how the rest of the command is read: as a list, an ESC ( header, a fixed
// number of bytes, or nothing more. The letter stays in command_[0], so the first parameter is
// command_[1] and each length counts one more than the parameters.
void EscpInterpreter::StartCommand(std::uint8_t letter)
{
    command_[0] = letter;
    commandLength_ = 1;
    if (letter == 'D' || letter == 'B') {
        state_ = State::List;
        listMax_ = 1 + (letter == 'D' ? 32 : 16);
        return;
    }
    if (letter == 'b') {
        state_ = State::List; // the channel, then up to 16 tabs
        listMax_ = 1 + 1 + 16;
        return;
    }
    int parameters = FixedParameters(letter);
    if (parameters == -2) {
        // Unknown: the printer ignores ESC and the letter.
        Skip(CommandName(letter), false);
        state_ = State::Text;
        return;
    }
    if (letter == '(') {
        state_ = State::ExtendedHeader;
        return;
    }
    commandNeeds_ = 1 + std::size_t(parameters);
    if (parameters == 0) {
        state_ = State::Text;
        RunCommand();
        return;
    }
    state_ = State::Parameters;
}

void EscpInterpreter::EndList()
{
    state_ = State::Text;
    const std::uint8_t letter = command_[0];
    const std::uint8_t* values = &command_[1];
    std::size_t count = commandLength_ - 1;
    if (letter == 'D') {
        // Horizontal tabs at columns of the current pitch, ascending.
        layout_.tabsIn.clear();
        // The column width is taken now, so a later change of pitch leaves the tabs where they
        // are. At 10 cpi, the values 8 and 16 set tabs 0.8 and 1.6 in from the left margin.
        double column = CharacterPitch() + font_.extraIn;
        for (std::size_t i = 0; i < count; ++i) {
            double at = layout_.leftMarginIn + values[i] * column;
            // The first value that does not rise ends the list. This keeps tabsIn ascending, as
            // the search for HT needs. An empty list leaves no tabs at all.
            if (!layout_.tabsIn.empty() && at <= layout_.tabsIn.back())
                break;
            layout_.tabsIn.push_back(at);
        }
    } else if (letter == 'B') {
        layout_.verticalTabsIn.clear();
        for (std::size_t i = 0; i < count; ++i) {
            // Lines of the current spacing, counted from the top margin: at 1/6 in, the value 12
            // lies 2 in below it.
            double at = layout_.topMarginIn + values[i] * layout_.lineSpacingIn;
            if (!layout_.verticalTabsIn.empty() && at <= layout_.verticalTabsIn.back())
                break;
            layout_.verticalTabsIn.push_back(at);
        }
    } else {
        Skip("ESC b", true); // vertical tab channels
    }
}

// Carries out a command whose fixed parameters are complete. The state goes back to Text first, so
// that the graphics commands and ESC & can replace it with the state for their data.
void EscpInterpreter::RunCommand()
{
    state_ = State::Text;
    const std::uint8_t letter = command_[0];
    const std::uint8_t n = commandLength_ > 1 ? command_[1] : 0;
    const bool ninePin = options_.printer == PrinterKind::NinePin;
    switch (letter) {
    // Pitch and character size.
    case 'P':
        // Naming a pitch must clear hmiIn, which would otherwise go on overriding it in
        // CharacterPitch.
        font_.pitchIn = 0.1;
        font_.hmiIn = 0;
        break;
    case 'M':
        font_.pitchIn = 1.0 / 12;
        font_.hmiIn = 0;
        break;
    case 'g':
        font_.pitchIn = 1.0 / 15;
        font_.hmiIn = 0;
        break;
    case 0x0F:
        font_.condensed = true;
        break;
    case 0x0E:
        font_.doubleWidthLine = true;
        break;
    case 'W':
        // Only the low bit counts, so 0 and 1 work as well as the digits '0' (0x30) and '1'
        // (0x31). Switching off also ends a double width set for one line.
        font_.doubleWidth = (n & 1) != 0;
        if (!font_.doubleWidth)
            font_.doubleWidthLine = false;
        break;
    case 'w':
        font_.doubleHeight = (n & 1) != 0;
        break;
    case 'p':
        font_.proportional = (n & 1) != 0;
        break;
    case ' ':
        // For n = 12 this adds 0.1 in on a 9-pin printer and 1/15 in on the others.
        font_.extraIn = n / (ninePin ? 120.0 : 180.0);
        break;
    case 'c': {
        // In 1/360 in: 36 gives 0.1 in. More than 1080, 3 in, is ignored, and 0 hands the width
        // back to the pitch.
        std::uint32_t hmi = Word(&command_[1]);
        if (hmi <= 1080)
            font_.hmiIn = hmi / 360.0;
        break;
    }
    case 'X': {
        std::uint8_t m = command_[1];
        // The first byte is the width: 1 means proportional, 5 and more a fixed width in 1/360 in,
        // and the rest leave it alone. The size follows in half points: 21 gives a scale of 1 and
        // 42 a scale of 2, while 0 or more than 128 keeps the old size.
        std::uint32_t halfPoints = Word(&command_[2]);
        if (m == 1)
            font_.proportional = true;
        else if (m >= 5) {
            font_.proportional = false;
            font_.hmiIn = m / 360.0;
        }
        if (halfPoints > 0 && halfPoints <= 2 * 64)
            font_.heightScale = halfPoints / 21.0; // 10.5 point is the usual size
        break;
    }
    case '!':
        // One byte sets all of these, and a clear bit switches its feature off: 0x28 (8 + 32)
        // gives emphasized, double-width 10 cpi text and ends italics and underlining.
        font_.pitchIn = (n & 1) ? 1.0 / 12 : 0.1;
        font_.hmiIn = 0;
        font_.proportional = (n & 2) != 0;
        font_.condensed = (n & 4) != 0;
        font_.emphasized = (n & 8) != 0;
        font_.doubleStrike = (n & 16) != 0;
        font_.doubleWidth = (n & 32) != 0;
        font_.style.italic = (n & 64) != 0;
        font_.style.underline = (n & 128) != 0;
        break;
    // Style.
    case 'E':
        font_.emphasized = true;
        break;
    case 'F':
        font_.emphasized = false;
        break;
    case 'G':
        font_.doubleStrike = true;
        break;
    case 'H':
        font_.doubleStrike = false;
        break;
    case '4':
        font_.style.italic = true;
        break;
    case '5':
        font_.style.italic = false;
        break;
    case '-':
        font_.style.underline = (n & 1) != 0;
        break;
    case 'S':
        // An even n raises the text, an odd one lowers it, and each clears the other.
        font_.style.superscript = (n & 1) == 0;
        font_.style.subscript = (n & 1) != 0;
        break;
    case 'T':
        font_.style.superscript = font_.style.subscript = false;
        break;
    case 'r': {
        int colour = n >= '0' ? n - '0' : n; // 0 to 6, or their digits
        if (colour >= 0 && colour <= 6)
            font_.style.colour = InkColour(colour);
        break;
    }
    // Line spacing and vertical moves.
    case '0':
        layout_.lineSpacingIn = 1.0 / 8;
        break;
    case '1':
        layout_.lineSpacingIn = 7.0 / 72;
        break;
    case '2':
        layout_.lineSpacingIn = 1.0 / 6;
        break;
    case '3':
        layout_.lineSpacingIn = n / (ninePin ? 216.0 : 180.0);
        break;
    case 'A':
        // 12 on a 9-pin printer and 10 on the others both give 1/6 in.
        layout_.lineSpacingIn = n / (ninePin ? 72.0 : 60.0);
        break;
    case '+':
        layout_.lineSpacingIn = n / 360.0;
        break;
    case 'J':
        // Unlike a line feed this keeps x_ and a double width set for one line.
        MoveDown(n / (ninePin ? 216.0 : 180.0));
        break;
    case 'j': {
        // A move that would pass the top margin is left out altogether, not cut short; the page
        // before has already been handed over.
        double up = n / 216.0;
        if (y_ - up >= LineTop() - Epsilon) {
            y_ -= up;
            MarkLineStart();
        }
        break;
    }
    // Page length and margins.
    case 'C':
        if (n > 0) {
            // Lines become inches at the spacing in force now: 66 lines of 1/6 in give 11 in, and
            // a later change of spacing does not alter that. A length of zero or over 22 in is
            // ignored. An accepted one clears the margins and the skip, which belonged to the old
            // length.
            if (n <= 127 && n * layout_.lineSpacingIn <= 22 + Epsilon && n * layout_.lineSpacingIn > Epsilon) {
                layout_.pageLengthIn = n * layout_.lineSpacingIn;
                layout_.topMarginIn = layout_.bottomMarginIn = layout_.skipPerforationIn = 0;
            }
        } else if (commandLength_ == 3 && command_[2] >= 1 && command_[2] <= 22) {
            layout_.pageLengthIn = command_[2];
            layout_.topMarginIn = layout_.bottomMarginIn = layout_.skipPerforationIn = 0;
        }
        break;
    case 'N':
        // The skip must be shorter than the page; otherwise BottomLimit would be zero or less and
        // each line feed would start a new page.
        if (n >= 1 && n <= 127 && n * layout_.lineSpacingIn < layout_.pageLengthIn - Epsilon)
            layout_.skipPerforationIn = n * layout_.lineSpacingIn;
        break;
    case 'O':
        layout_.skipPerforationIn = 0;
        layout_.bottomMarginIn = 0;
        break;
    case 'l': {
        // Columns count from the paper's edge. The margin is taken only if a character still fits
        // before the right margin, and x_ moves only when it would lie outside.
        double left = n * (CharacterPitch() + font_.extraIn);
        if (left < layout_.rightMarginIn - CharacterPitch() + Epsilon) {
            layout_.leftMarginIn = left;
            if (x_ < left)
                x_ = left;
        }
        break;
    }
    case 'Q': {
        // Cut to the paper: 100 columns of 0.1 in would be 10 in, which on A4 becomes 8.27. At
        // least one character must fit after the left margin.
        double right = std::min(n * (CharacterPitch() + font_.extraIn), PaperWidth());
        if (right > layout_.leftMarginIn + CharacterPitch() - Epsilon)
            layout_.rightMarginIn = right;
        break;
    }
    // Horizontal moves.
    case '$': {
        // Without ESC ( U the unit is 1/60 in, so 60 means 1 in from the left margin. A target
        // past the right margin is ignored.
        double unit = layout_.unitIn > 0 ? HorizontalUnit() : 1.0 / 60;
        double at = layout_.leftMarginIn + Word(&command_[1]) * unit;
        if (at <= layout_.rightMarginIn + Epsilon)
            x_ = at;
        break;
    }
    case '\\': {
        // The default unit depends on the printer: -12 moves back 0.1 in on a 9-pin one. A target
        // outside the margins is ignored.
        double unit = layout_.unitIn > 0 ? HorizontalUnit() : (ninePin ? 1.0 / 120 : 1.0 / 180);
        double at = x_ + SignedWord(&command_[1]) * unit;
        if (at >= layout_.leftMarginIn - Epsilon && at <= layout_.rightMarginIn + Epsilon)
            x_ = at;
        break;
    }
    // Character tables.
    case 't': {
        // Picks one of the slots 0 to 3 that ESC ( t fills; the digits '0' to '3' work as well.
        int table = n >= '0' ? n - '0' : n;
        if (table >= 0 && table <= 3)
            font_.table = table;
        break;
    }
    case 'R':
        // The numbers in NationalSets, and 0 for plain ASCII. Others keep the current set.
        if (n <= 13 || n == 64)
            font_.international = n;
        break;
    case '6':
        font_.upperControls = false;
        break;
    case '7':
        font_.upperControls = true;
        break;
    case '#':
        font_.msb = -1;
        break;
    case '=':
        font_.msb = 0;
        break;
    case '>':
        font_.msb = 1;
        break;
    // Graphics.
    case 'K':
    case 'L':
    case 'Y':
    case 'Z': {
        // graphicsModes holds the ESC * mode that each letter stands for, and ESC ? replaces an
        // entry. The order here must match the string "KLYZ" used there.
        int which = letter == 'K' ? 0 : letter == 'L' ? 1 : letter == 'Y' ? 2 : 3;
        StartColumnGraphics(font_.graphicsModes[which], Word(&command_[1]));
        break;
    }
    case '*':
        StartColumnGraphics(command_[1], Word(&command_[2]));
        break;
    case '^':
        // ESC * passes a mode of one byte, so 1000 and 1001 cannot clash with it.
        StartColumnGraphics(command_[1] == 0 ? 1000 : 1001, Word(&command_[2]));
        break;
    case '?': {
        const char* letters = "KLYZ";
        for (int i = 0; i < 4; ++i)
            if (n == letters[i])
                font_.graphicsModes[i] = command_[2];
        break;
    }
    case '.':
        StartRaster();
        break;
    case '@':
        ResetSettings();
        ResetPageLayout();
        break;
    // Known commands with no mark on the page: the ones a page would show
    // differently are counted, the others (speed, direction, quality, sheet
    // feeders, paper-out sensing, typeface) change nothing a PDF shows.
    case 'U':
    case '<':
    case 's':
    case 'x':
    case 'k':
    case '8':
    case '9':
    case 0x19:
    case 'i':
    case '/':
        break;
    case '&': {
        // ESC & NUL n m, then each character: three header bytes (a 24-pin
        // printer) or one (9-pin), then its columns.
        std::uint32_t first = command_[2], last = command_[3];
        Skip("ESC &", true);
        // A reversed range defines no characters, so the state stays Text and no data is expected.
        // Otherwise both ends count: 65 to 67 makes three.
        if (last < first)
            return;
        userCharactersLeft_ = last - first + 1;
        userHeaderLeft_ = ninePin ? 1 : 3;
        userBytesLeft_ = 0;
        commandLength_ = 0;
        state_ = State::UserCharacters;
        return;
    }
    default:
        // StartCommand has already dropped the letters FixedParameters does not list, so what
        // arrives here is reported as known.
        Skip(CommandName(letter), true);
        break;
    }
}

// Counts off the downloaded characters without keeping their shapes. The count must be exact,
// because the byte after the last one is read as text. Each character's header is written to
// command_ from index 0, so on a 24-pin printer command_[1] is the body width: 36 means 108 data
// bytes. With a width of 0 the character is finished as soon as its header is.
void EscpInterpreter::UserCharacterByte(std::uint8_t byte)
{
    const bool ninePin = options_.printer == PrinterKind::NinePin;
    if (userHeaderLeft_ > 0) {
        command_[commandLength_++] = byte;
        if (--userHeaderLeft_ == 0) {
            // 9-pin: 11 columns of one byte; 24-pin: the body width in columns of 3 bytes.
            userBytesLeft_ = ninePin ? 11 : std::uint32_t(command_[1]) * 3;
            if (userBytesLeft_ == 0)
                goto characterDone;
        }
        return;
    }
    if (--userBytesLeft_ > 0)
        return;
characterDone:
    commandLength_ = 0;
    if (--userCharactersLeft_ == 0)
        state_ = State::Text;
    else
        userHeaderLeft_ = ninePin ? 1 : 3;
}

// Runs once the data of an ESC ( command is complete. Text has been printed by then, a skipped
// command is at most reported, and a collected one is carried out. A case must check the length
// before it reads data, because command_ still holds bytes of earlier commands beyond it.
void EscpInterpreter::RunExtended()
{
    const std::uint8_t letter = command_[1];
    const std::uint8_t* data = &command_[4];
    const std::uint32_t length = Word(&command_[2]);
    if (extendedUse_ == ExtendedUse::PrintAsText)
        return;
    if (extendedUse_ == ExtendedUse::Skip) {
        switch (letter) {
        case 'G':
        case 'i':
        case 'K':
        case 'e':
        case 'D':
            return; // graphics mode, microweave, colour mode, dot size, raster unit: nothing a page shows
        case 'B':
        case 'A':
        case 'r':
        case 'R':
        case 'd':
        case 'J':
        case 'S':
        case 'M':
            Skip("ESC ( " + CommandName(letter).substr(4), true); // bar codes and the like, not rendered
            return;
        default:
            Skip("ESC ( " + CommandName(letter).substr(4), false);
            return;
        }
    }
    auto units = [&](std::uint32_t v) { return v * VerticalUnit(); };
    switch (letter) {
    case 'G':
        break; // graphics mode: ESC . works in any mode here
    case 'U':
        // One byte gives a common unit in 1/3600 in, 10 being 1/360, and clears the separate ones
        // so that it applies both ways. Five bytes give the page, vertical and horizontal units
        // over a base: 4, 2 and 1 over 1440 make 1/360, 1/720 and 1/1440 in. A zero among them is
        // ignored, as it would mean "not set" or a division by zero.
        if (length == 1 && data[0] > 0)
            layout_.unitIn = data[0] / 3600.0, layout_.horizontalUnitIn = layout_.verticalUnitIn = 0;
        else if (length == 5) {
            double base = Word(&data[3]);
            if (base > 0 && data[0] > 0 && data[1] > 0 && data[2] > 0) {
                layout_.unitIn = data[0] / base;
                layout_.verticalUnitIn = data[1] / base;
                layout_.horizontalUnitIn = data[2] / base;
            }
        }
        break;
    case 'C':
        if (length >= 2) {
            // Four data bytes make a 32-bit length; otherwise the first two are used. At 1/360 in,
            // 3960 gives 11 in.
            double pageLength = units(length == 4 ? Word(&data[0]) | (Word(&data[2]) << 16) : Word(&data[0]));
            if (pageLength > Epsilon && pageLength <= 22 + Epsilon) {
                layout_.pageLengthIn = pageLength;
                layout_.topMarginIn = layout_.bottomMarginIn = layout_.skipPerforationIn = 0;
            }
        }
        break;
    case 'c':
        if (length >= 4) {
            bool wide = length == 8;
            double top = units(wide ? Word(&data[0]) | (Word(&data[2]) << 16) : Word(&data[0]));
            double bottom = units(wide ? Word(&data[4]) | (Word(&data[6]) << 16) : Word(&data[2]));
            if (top < bottom - Epsilon && bottom <= 22 + Epsilon) {
                layout_.topMarginIn = top;
                layout_.bottomMarginIn = bottom;
                layout_.skipPerforationIn = 0;
                // On continuous paper the page grows to hold the bottom margin; on a sheet
                // BottomLimit cuts it to the paper.
                if (options_.paper == Paper::Continuous && bottom > layout_.pageLengthIn)
                    layout_.pageLengthIn = bottom;
                // Only a page with nothing on it yet starts at the new top margin; otherwise the
                // position stays.
                if (!pageTouched_ && y_ < top)
                    y_ = top;
            }
        }
        break;
    case 'V':
        if (length == 2) {
            // Measured from the top margin, so it can move up as well as down. A target at or past
            // the bottom limit is ignored and does not start a page.
            double at = layout_.topMarginIn + units(Word(data));
            if (at < BottomLimit() - Epsilon) {
                y_ = at;
                MarkLineStart();
            }
        }
        break;
    case 'v':
        if (length == 2) {
            // Moving down may end the page through MoveDown; moving up past the top margin is
            // ignored.
            double by = SignedWord(data) * VerticalUnit();
            if (by >= 0)
                MoveDown(by);
            else if (y_ + by >= layout_.topMarginIn - Epsilon) {
                y_ += by;
                MarkLineStart();
            }
        }
        break;
    case '$':
        if (length == 4) {
            // Unlike ESC $, this falls back to 1/360 in when no unit is set.
            double at = layout_.leftMarginIn + (Word(data) | (Word(data + 2) << 16)) * HorizontalUnit();
            if (at <= layout_.rightMarginIn + Epsilon)
                x_ = at;
        }
        break;
    case '/':
        if (length == 4) {
            // Without the signed cast a move to the left would become a huge one to the right and
            // be ignored.
            double at = x_ + std::int32_t(Word(data) | (Word(data + 2) << 16)) * HorizontalUnit();
            if (at >= layout_.leftMarginIn - Epsilon && at <= layout_.rightMarginIn + Epsilon)
                x_ = at;
        }
        break;
    case 't':
        // Takes effect at once if this slot is the one in use. Numbers without a mapping store
        // Unsupported, whose upper half prints as PC437.
        if (length == 3 && data[0] <= 3)
            font_.tables[data[0]] = TableFromRegistration(data[1], data[2]);
        break;
    case '-':
        if (length == 3 && data[1] == 1)
            font_.style.underline = data[2] != 0;
        else if (length == 3)
            Skip("ESC ( -", true); // strike-through and overscore
        break;
    default:
        break;
    }
}

// --- Text ------------------------------------------------------------------

void EscpInterpreter::Control(std::uint8_t byte)
{
    switch (byte) {
    case 0x08: { // BS
        // Goes back by the advance in force now, not by the width of the last character. The text
        // stays, so the next character prints over it.
        double back = x_ - CharacterAdvance();
        if (back >= layout_.leftMarginIn - Epsilon)
            x_ = back;
        break;
    }
    case 0x09: { // HT
        // Takes the first tab to the right of x_. If there is none, or it lies past the right
        // margin, x_ stays. Epsilon keeps a tab at x_ itself from being found again.
        for (double tab : layout_.tabsIn)
            if (tab > x_ + Epsilon) {
                if (tab <= layout_.rightMarginIn + Epsilon)
                    x_ = tab;
                break;
            }
        break;
    }
    case 0x0A:
        LineFeed();
        break;
    case 0x0B: { // VT
        if (layout_.verticalTabsIn.empty()) {
            LineFeed();
            break;
        }
        // Goes to the first tab below y_ that is still above the bottom limit; if there is none,
        // the page ends.
        for (double tab : layout_.verticalTabsIn)
            if (tab > y_ + Epsilon && tab < BottomLimit() - Epsilon) {
                CarriageReturn();
                font_.doubleWidthLine = false;
                y_ = tab;
                MarkLineStart();
                return;
            }
        FormFeed();
        break;
    }
    case 0x0C:
        FormFeed();
        break;
    case 0x0D:
        CarriageReturn();
        break;
    case 0x0E:
        font_.doubleWidthLine = true;
        break;
    case 0x0F:
        font_.condensed = true;
        break;
    case 0x12:
        font_.condensed = false;
        break;
    case 0x14:
        font_.doubleWidthLine = false;
        break;
    case 0x18: { // CAN: the line's text so far is dropped
        // Drops whole runs, which works because PrintCharacter starts a new run after each
        // MarkLineStart. Images on the line stay.
        if (lineTextStart_ <= page_.text.size())
            page_.text.resize(lineTextStart_);
        x_ = lineStartX_;
        break;
    }
    default:
        break; // NUL, BEL, DC1, DC3 and the others print nothing
    }
}

// Puts one character at x_, y_ and moves x_ on, adding it to the last run where possible. A code
// that maps to 0 changes nothing, not even the position.
void EscpInterpreter::PrintCharacter(std::uint8_t code)
{
    bool tableItalic = false;
    char16_t character = MapCharacter(code, font_.tables[font_.table], font_.international, tableItalic);
    if (character == 0)
        return;
    const double advance = CharacterAdvance();
    // At the left margin the character is printed even if it is too wide; wrapping it there would
    // gain no room and only feed a line.
    if (x_ + advance > layout_.rightMarginIn + Epsilon && x_ > layout_.leftMarginIn + Epsilon) {
        // The printer wraps: the character goes at the start of the next line.
        LineFeed();
    }
    pageTouched_ = true;
    TextStyle style = font_.style;
    style.bold = font_.emphasized || font_.doubleStrike;
    style.italic = style.italic || tableItalic;
    const bool small = style.superscript || style.subscript;
    // Small text has two thirds of the height: 1/6 in becomes 1/9. A subscript is then lowered by
    // half of that, 1/18 in, while a superscript stays at the top of the line.
    const double height = (font_.doubleHeight ? 2.0 / 6 : 1.0 / 6) * font_.heightScale * (small ? 2.0 / 3 : 1);
    double top = y_;
    if (style.subscript)
        top += height / 2;
    // The glyph itself leaves out extraIn, which belongs only to the advance.
    const double glyphWidth = (font_.doubleWidth || font_.doubleWidthLine ? 2 : 1) * CharacterPitch();

    // A character that continues the last run in the same style and size joins it, so a plain line
    // is one run and not one for each character. The test against lineTextStart_ keeps a run from
    // reaching back over a line start, which CAN relies on.
    if (!page_.text.empty() && page_.text.size() > lineTextStart_) {
        TextRun& run = page_.text.back();
        // The run must end where the character begins: 20 characters of 0.1 in from 1.0 end at
        // 3.0. The end is a product but x_ is a running sum, hence the wider tolerance for it.
        if (run.style == style && std::abs(run.topIn - top) < Epsilon && std::abs(run.advanceIn - advance) < Epsilon
            && std::abs(run.heightIn - height) < Epsilon && std::abs(run.glyphWidthIn - glyphWidth) < Epsilon
            && std::abs(run.xIn + run.text.size() * run.advanceIn - x_) < 1e-6) {
            if (run.text.size() < 4096 && pageCharacters_ < MaxPageCharacters) {
                run.text.push_back(character);
                ++pageCharacters_;
                x_ += advance;
                return;
            }
        }
    }
    // Past the page's limit characters are counted, not stored, but x_ still moves, so that later
    // wraps and moves fall where they would have.
    if (pageCharacters_ >= MaxPageCharacters) {
        ++page_.droppedCharacters;
        x_ += advance;
        return;
    }
    TextRun run;
    run.xIn = x_;
    run.topIn = top;
    run.advanceIn = advance;
    run.glyphWidthIn = glyphWidth;
    run.heightIn = height;
    run.style = style;
    run.text.push_back(character);
    page_.text.push_back(std::move(run));
    ++pageCharacters_;
    x_ += advance;
}

// --- Moves and pages ---------------------------------------------------------

double EscpInterpreter::LineTop() const
{
    return layout_.topMarginIn;
}

// Notes where CAN goes back to. MoveDown and FormFeed call it last, because a new page empties the
// list of runs and the index must refer to the new list.
void EscpInterpreter::MarkLineStart()
{
    lineTextStart_ = page_.text.size();
    lineStartX_ = x_;
}

// Stays on the same line and keeps a double width set for one line, so what follows prints over
// the text already there.
void EscpInterpreter::CarriageReturn()
{
    x_ = layout_.leftMarginIn;
    MarkLineStart();
}

void EscpInterpreter::LineFeed()
{
    font_.doubleWidthLine = false;
    x_ = layout_.leftMarginIn;
    MoveDown(layout_.lineSpacingIn);
}

// What is left of the distance is not carried to the next page: from 10.9 in, a step of 1/6 in
// with a limit of 11 lands exactly at the top margin.
void EscpInterpreter::MoveDown(double inches)
{
    y_ += inches;
    if (y_ >= BottomLimit() - Epsilon)
        NewPage();
    MarkLineStart();
}

// Marking the page as touched makes a form feed on an empty page give a blank sheet.
void EscpInterpreter::FormFeed()
{
    font_.doubleWidthLine = false;
    x_ = layout_.leftMarginIn;
    pageTouched_ = true;
    NewPage();
    MarkLineStart();
}

// An untouched page is not handed over, so running down an empty page with line feeds alone adds
// none to the output.
void EscpInterpreter::NewPage()
{
    if (pageTouched_ || !page_.Empty())
        HandOverPage();
    y_ = layout_.topMarginIn;
}

namespace {

// Where passes of graphics interleave (a 9-pin printer's 216 dpi made of
// three passes 1/216 in apart, each with rows 1/72 in apart), a dot is as
// tall as the step between the passes, not the row pitch of one pass.
void SetDotHeights(std::vector<BitImage>& images)
{
    constexpr double Grid = 4320; // a common multiple of the printers' vertical units
    std::vector<std::size_t> order(images.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting indices leaves the images in the order they were printed, while the search below can
    // stop at the first image that starts under the current one.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return images[a].topIn < images[b].topIn; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        BitImage& image = images[order[i]];
        long pitch = std::lround(Grid / image.dotsPerInchY);
        if (pitch <= 1)
            continue;
        long step = pitch;
        double bottom = image.topIn + image.heightDots / image.dotsPerInchY;
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            const BitImage& other = images[order[j]];
            if (other.topIn >= bottom)
                break;
            if (std::abs(other.dotsPerInchY - image.dotsPerInchY) > 1e-6)
                continue;
            // At 72 rows per inch the pitch is 60 grid units. Passes 1/216 and 2/216 in lower have
            // offsets 20 and 40, so the step becomes 20 and the dot 20/4320 = 1/216 in tall. An
            // offset of whole rows leaves 0 and is passed over, as those rows do not interleave.
            long offset = std::lround((other.topIn - image.topIn) * Grid) % pitch;
            if (offset != 0)
                step = std::gcd(step, offset);
        }
        // The step counts for at least about an eighth of the pitch, so a tiny offset does not
        // make hairline dots, and a dot is at most as tall as the row pitch.
        image.dotHeightIn = std::min(std::max(step, pitch / 8) / Grid, 1 / image.dotsPerInchY);
    }
    // The later pass of an interleaved pair gets the finer height too.
    for (std::size_t i = order.size(); i-- > 0;) {
        BitImage& image = images[order[i]];
        double bottomLimit = image.topIn;
        // Since i runs downwards, the earlier images still have their heights from the first loop.
        // The search ends at an image that starts more than 48 of its rows higher, so that a long
        // page is not compared all against all.
        for (std::size_t j = i; j-- > 0;) {
            const BitImage& other = images[order[j]];
            if (other.topIn + other.heightDots / other.dotsPerInchY <= bottomLimit - 1e-9)
                continue;
            if (std::abs(other.dotsPerInchY - image.dotsPerInchY) < 1e-6)
                image.dotHeightIn = std::min(image.dotHeightIn, other.dotHeightIn);
            if (image.topIn - other.topIn > 48 / other.dotsPerInchY)
                break;
        }
    }
}

} // namespace

// Dot heights are set only now because they depend on all the images of the page. The size is read
// again before the page goes to the sink, as a command may have changed the length since the page
// began. The counters that belong to the page restart with the new one.
void EscpInterpreter::HandOverPage()
{
    page_.widthIn = PaperWidth();
    page_.heightIn = PaperHeight();
    SetDotHeights(page_.images);
    sink_.TakePage(page_);
    ++pagesDone_;
    page_ = Page{};
    page_.widthIn = PaperWidth();
    page_.heightIn = PaperHeight();
    pageTouched_ = false;
    lineTextStart_ = 0;
    pageCharacters_ = 0;
    pageImageBytes_ = 0;
}

// An image cut off by the end of the data is closed first, so that the part received gets onto the
// page; any other unfinished command is dropped. If no page has gone out yet, an empty one does,
// so an empty job still gives one page.
void EscpInterpreter::Finish()
{
    if (state_ == State::ColumnGraphics || state_ == State::RasterData || state_ == State::RasterRun
        || state_ == State::RasterRepeat)
        EndImage();
    state_ = State::Text;
    if (pageTouched_ || !page_.Empty() || pagesDone_ == 0)
        HandOverPage();
}

// --- Graphics ----------------------------------------------------------------

void EscpInterpreter::StartColumnGraphics(int mode, std::uint32_t columns)
{
    GraphicsMode found{};
    int bytesPerColumn = 0;
    double dotsPerInchY = 0;
    const bool ninePin = options_.printer == PrinterKind::NinePin;
    if (mode == 1000 || mode == 1001) { // ESC ^: 9-pin columns of 9 dots in two bytes
        found = {mode, mode == 1000 ? 60.0 : 120.0, 9};
        bytesPerColumn = 2;
        dotsPerInchY = 72;
    } else if (FindGraphicsMode(mode, found)) {
        bytesPerColumn = found.rows / 8;
        dotsPerInchY = found.rows == 8 ? (ninePin ? 72 : 60) : found.rows == 24 ? 180 : 360;
    } else {
        // An unknown mode: its data length is unknown too, so only the
        // header is consumed (as the printer does).
        Skip("ESC *", false);
        return;
    }
    image_ = Image{};
    image_.bytesPerColumn = bytesPerColumn;
    // Counts every column sent, kept or not, since all the data must be consumed before text is
    // read again.
    image_.remaining = std::uint64_t(columns) * bytesPerColumn;
    BitImage& image = image_.image;
    image.xIn = x_;
    image.topIn = y_;
    image.dotsPerInchX = found.dotsPerInchX;
    image.dotsPerInchY = dotsPerInchY;
    image.dotHeightIn = 1 / dotsPerInchY;
    image.colour = font_.style.colour;
    double room = layout_.rightMarginIn - x_;
    // Columns past the right margin are not kept: with 2 in of room at 120 dots per inch, 240 of
    // 300 stay. The small addend makes up for a room that came out a hair too narrow.
    int kept = room <= 0 ? 0 : int(std::min<double>(columns, std::floor(room * found.dotsPerInchX + 1e-6)));
    image_.keptColumns = std::min(kept, MaxImageWidthDots);
    image.widthDots = image_.keptColumns;
    image.heightDots = found.rows;
    std::size_t bytes = std::size_t(image.BytesPerRow()) * image.heightDots;
    // An image that would exceed the page's byte limit is left out whole. Its dots are counted as
    // dropped, and its data is still read to the end.
    image_.keep = image_.keptColumns > 0 && pageImageBytes_ + bytes <= MaxPageImageBytes;
    if (!image_.keep && image_.keptColumns > 0)
        page_.droppedDots += std::uint64_t(image_.keptColumns) * found.rows;
    if (image_.keep) {
        image.bits.assign(bytes, 0);
        pageImageBytes_ += bytes;
    }
    // Moves by the full width, cut columns included. If that ends past the right margin, the next
    // character wraps.
    x_ += columns / found.dotsPerInchX;
    // GraphicsByte subtracts before it tests for zero, so an image without data must end here.
    if (image_.remaining == 0) {
        EndImage();
        return;
    }
    state_ = State::ColumnGraphics;
}

// Turns data that comes column by column into rows of bits. In a 24-dot mode the byte with index 7
// belongs to column 2, part 1, so its top bit is row 8 and sets 0x20 in that row's first byte. A
// zero byte needs only counting, as the bit map starts out clear.
void EscpInterpreter::GraphicsByte(std::uint8_t byte)
{
    const std::uint64_t index = image_.received++;
    if (byte != 0 && image_.keep) {
        const int column = int(index / image_.bytesPerColumn);
        const int part = int(index % image_.bytesPerColumn);
        if (column < image_.keptColumns) {
            BitImage& image = image_.image;
            const int bytesPerRow = image.BytesPerRow();
            std::uint8_t mask = std::uint8_t(0x80 >> (column % 8));
            if (image_.bytesPerColumn == 2 && image.heightDots == 9) {
                // ESC ^: the first byte holds pins 1 to 8, the second's top bit pin 9.
                if (part == 0) {
                    for (int bit = 0; bit < 8; ++bit)
                        if (byte & (0x80 >> bit))
                            image.bits[std::size_t(bit) * bytesPerRow + column / 8] |= mask;
                } else if (byte & 0x80)
                    image.bits[std::size_t(8) * bytesPerRow + column / 8] |= mask;
            } else {
                for (int bit = 0; bit < 8; ++bit)
                    if (byte & (0x80 >> bit))
                        image.bits[std::size_t(part * 8 + bit) * bytesPerRow + column / 8] |= mask;
            }
        }
    }
    if (--image_.remaining == 0)
        EndImage();
}

void EscpInterpreter::StartRaster()
{
    // ESC . c v h m nL nH: mode, vertical and horizontal dot pitch in 1/3600 in, rows, dots a row.
    const std::uint8_t mode = command_[1], v = command_[2], h = command_[3], rows = command_[4];
    const std::uint32_t width = Word(&command_[5]);
    if (mode > 1) {
        // TIFF and delta-row modes bring their own command set: not rendered.
        Skip("ESC . " + std::to_string(mode), true);
        return;
    }
    image_ = Image{};
    image_.compressed = mode == 1;
    // Rows are padded to whole bytes: 100 dots take 13. For compressed data the total below counts
    // bytes after unpacking.
    image_.rowBytes = int((width + 7) / 8);
    image_.remaining = std::uint64_t(image_.rowBytes) * rows;
    BitImage& image = image_.image;
    // A pitch of zero cannot be divided by. The data is then still consumed, but nothing is kept
    // and x_ stays; 360 only fills the fields.
    const bool valid = v > 0 && h > 0;
    image.xIn = x_;
    image.topIn = y_;
    image.dotsPerInchX = valid ? 3600.0 / h : 360;
    image.dotsPerInchY = valid ? 3600.0 / v : 360;
    image.dotHeightIn = 1 / image.dotsPerInchY;
    image.colour = font_.style.colour;
    double room = layout_.rightMarginIn - x_;
    int kept = room <= 0 || !valid ? 0 : int(std::min<double>(width, std::floor(room * image.dotsPerInchX + 1e-6)));
    image_.keptColumns = std::min(kept, MaxImageWidthDots);
    image.widthDots = image_.keptColumns;
    image.heightDots = rows;
    std::size_t bytes = std::size_t(image.BytesPerRow()) * rows;
    image_.keep = image_.keptColumns > 0 && rows > 0 && pageImageBytes_ + bytes <= MaxPageImageBytes;
    if (!image_.keep && image_.keptColumns > 0)
        page_.droppedDots += std::uint64_t(image_.keptColumns) * rows;
    if (image_.keep) {
        image.bits.assign(bytes, 0);
        pageImageBytes_ += bytes;
    }
    if (valid)
        x_ += width / image.dotsPerInchX;
    if (image_.remaining == 0) {
        EndImage();
        return;
    }
    state_ = image_.compressed ? State::RasterRun : State::RasterData;
}

void EscpInterpreter::RasterByte(std::uint8_t byte)
{
    // Takes one unpacked byte and returns false after the last one. EndImage has then set the
    // state to Text, and the caller must return without changing it.
    auto put = [&](std::uint8_t value) {
        const std::uint64_t index = image_.received++;
        if (value != 0 && image_.keep) {
            BitImage& image = image_.image;
            const std::uint64_t row = index / image_.rowBytes;
            const int column = int(index % image_.rowBytes);
            if (column < image.BytesPerRow()) {
                std::uint8_t kept = value;
                // Clears the dots past the kept width. With 100 dots, byte 12 has 100 - 96 = 4 of
                // them left, so the mask is 0xF0.
                const int lastBits = image.widthDots - column * 8;
                if (lastBits < 8)
                    kept &= std::uint8_t(0xFF << (8 - lastBits));
                image.bits[row * image.BytesPerRow() + column] = kept;
            }
        }
        if (--image_.remaining == 0) {
            EndImage();
            return false;
        }
        return true;
    };
    switch (state_) {
    case State::RasterData:
        put(byte);
        return;
    case State::RasterRun:
        // The byte that heads a run: 5 means that six plain bytes follow, 254 that the next byte
        // counts three times. From here on compressed tells which kind this run is, and
        // RasterRepeat handles both.
        if (byte < 128) {
            image_.runLeft = byte + 1; // that many bytes follow as they are
            image_.compressed = false;
        } else {
            image_.runLeft = 257 - byte; // the next byte, that many times
            image_.compressed = true;
        }
        state_ = State::RasterRepeat;
        return;
    case State::RasterRepeat:
        if (image_.compressed) {
            // A repeat may run on into the next rows; one longer than the image stops at its last
            // byte.
            for (int i = 0; i < image_.runLeft; ++i)
                if (!put(byte))
                    return;
            state_ = State::RasterRun;
        } else {
            if (!put(byte))
                return;
            if (--image_.runLeft == 0)
                state_ = State::RasterRun;
        }
        return;
    default:
        return;
    }
}

// Closes the current image, complete or cut short, and adds it to the page. An image that was not
// kept or has no dot set is dropped and does not make the page count as touched.
void EscpInterpreter::EndImage()
{
    state_ = State::Text;
    if (!image_.keep)
        return;
    BitImage& image = image_.image;
    if (image_.bytesPerColumn > 0) {
        // A job that ended early brought fewer columns: keep those it brought.
        int columns = int(std::min<std::uint64_t>(image_.received / image_.bytesPerColumn, image_.keptColumns));
        if (columns < image.widthDots) {
            // A narrower image may need fewer bytes per row, so the rows are copied one by one to
            // their new offsets.
            BitImage cut = image;
            cut.widthDots = columns;
            cut.bits.assign(std::size_t(cut.BytesPerRow()) * cut.heightDots, 0);
            for (int y = 0; y < cut.heightDots; ++y)
                std::copy_n(&image.bits[std::size_t(y) * image.BytesPerRow()], cut.BytesPerRow(),
                            &cut.bits[std::size_t(y) * cut.BytesPerRow()]);
            image = std::move(cut);
        }
    } else {
        // Rounded up, so a row that broke off halfway is kept: 25 bytes at 10 a row give 3 rows.
        // Rows lie one after another, so cutting the end is enough.
        int rows =
            int(std::min<std::uint64_t>((image_.received + image_.rowBytes - 1) / image_.rowBytes, image.heightDots));
        image.heightDots = rows;
        image.bits.resize(std::size_t(image.BytesPerRow()) * rows);
    }
    bool anyInk = std::any_of(image.bits.begin(), image.bits.end(), [](std::uint8_t b) { return b != 0; });
    if (image.widthDots > 0 && image.heightDots > 0 && anyInk) {
        pageTouched_ = true;
        page_.images.push_back(std::move(image));
    }
    image_.image = BitImage{};
}

} // namespace render
