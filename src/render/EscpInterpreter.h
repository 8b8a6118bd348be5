#pragma once
// Interprets a print job's bytes as an ESC/P (9-pin, 24-pin) or ESC/P2
// printer would, and hands each finished page, as a page model, to a
// PageSink. Bytes may come in pieces of any size as a job arrives (a command
// may be split anywhere); Finish() ends the job and hands over its last page.
//
// Bounded: memory holds one page and one command; nothing is allocated from
// a count in the stream beyond the limits below (what goes past the right
// margin or past a limit is consumed and left off). Every command with
// parameters is consumed whole; unknown ones by the rules of the language
// (ESC and one letter; ESC ( with its length); what was skipped is counted.
//
// Not thread-safe: one thread feeds an interpreter; the sink is called on it.

#include "render/CharacterTables.h"
#include "render/Page.h"
#include "render/PageSink.h"
#include "render/RenderOptions.h"
#include "render/SkippedCommands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace render {

class EscpInterpreter {
public:
    // Limits on one page's content; beyond them content is counted in the
    // page's dropped* fields and left off.
    static constexpr std::size_t MaxPageCharacters = 1 << 20;
    static constexpr std::size_t MaxPageImageBytes = 64u << 20;
    // Graphics wider than this many dots in one command are cut there.
    static constexpr int MaxImageWidthDots = 16384;

    EscpInterpreter(PageSink& sink, RenderOptions options = {});

    void Feed(std::span<const std::uint8_t> bytes);
    // Ends the job: a command cut off at the end is dropped, the last page
    // is handed over (a job that drew nothing still gives one blank page).
    void Finish();

    const SkippedCommands& Skipped() const { return skipped_; }
    std::uint64_t PagesDone() const { return pagesDone_; }

private:
    enum class State : std::uint8_t {
        Text,
        Escape,         // after ESC: the command's letter comes
        Parameters,     // a command's fixed parameters
        ExtendedHeader, // ESC ( x nL nH
        ExtendedData,   // an ESC ( command's data
        List,           // ESC D, ESC B, ESC b: values up to NUL
        ColumnGraphics, // ESC K L Y Z ^ * data
        RasterData,     // ESC . data, uncompressed
        RasterRun,      // ESC . data, run-length: a count byte comes
        RasterRepeat,   // ESC . data, run-length: the byte to repeat comes
        UserCharacters, // ESC & data
    };
    enum class ExtendedUse : std::uint8_t { Collect, Skip, PrintAsText };

    struct Image {
        BitImage image;
        int bytesPerColumn = 0;      // column graphics: bytes a column, 0 for raster
        std::uint64_t remaining = 0; // bytes still to come
        std::uint64_t received = 0;
        int keptColumns = 0; // columns within the margin
        int rowBytes = 0;    // raster: bytes a row in the stream
        bool compressed = false;
        int runLeft = 0;  // run-length: bytes left in the current run
        bool keep = true; // false: the data is consumed and dropped
    };

    void Byte(std::uint8_t byte);
    void Control(std::uint8_t byte);
    void PrintCharacter(std::uint8_t code);
    void StartCommand(std::uint8_t letter);
    void RunCommand();
    void RunExtended();
    void EndList();
    void StartColumnGraphics(int mode, std::uint32_t columns);
    void StartRaster();
    void GraphicsByte(std::uint8_t byte);
    void RasterByte(std::uint8_t byte);
    void EndImage();
    void UserCharacterByte(std::uint8_t byte);
    void Skip(const std::string& name, bool known);

    // Positions and layout.
    double CharacterAdvance() const;
    double CharacterPitch() const;
    double LineTop() const;
    double BottomLimit() const;
    double PaperHeight() const;
    double PaperWidth() const;
    void CarriageReturn();
    void LineFeed();
    void MoveDown(double inches);
    void FormFeed();
    void NewPage();
    void HandOverPage();
    void ResetSettings();
    void ResetPageLayout();
    void MarkLineStart();
    double VerticalUnit() const;
    double HorizontalUnit() const;

    PageSink& sink_;
    RenderOptions options_;
    SkippedCommands skipped_;
    std::uint64_t pagesDone_ = 0;

    // Parser.
    State state_ = State::Text;
    std::array<std::uint8_t, 64> command_{};
    std::size_t commandLength_ = 0;
    std::size_t commandNeeds_ = 0;
    std::uint32_t extendedLeft_ = 0;
    ExtendedUse extendedUse_ = ExtendedUse::Collect;
    std::size_t listMax_ = 0;
    Image image_;
    // ESC &: characters and bytes still to come.
    std::uint32_t userCharactersLeft_ = 0;
    std::uint32_t userBytesLeft_ = 0;
    int userHeaderLeft_ = 0;

    // Page and position.
    Page page_;
    bool pageTouched_ = false; // something printed, or a form feed made this page
    double x_ = 0;
    double y_ = 0;
    std::size_t lineTextStart_ = 0;
    std::size_t pageCharacters_ = 0;
    std::size_t pageImageBytes_ = 0;
    double lineStartX_ = 0;

    // Settings (ESC @ resets them).
    struct Layout {
        double pageLengthIn = 11;
        double topMarginIn = 0;
        double bottomMarginIn = 0; // from the top of the form; 0 for none
        double skipPerforationIn = 0;
        double leftMarginIn = 0;
        double rightMarginIn = 8.5;
        double lineSpacingIn = 1.0 / 6;
        std::vector<double> tabsIn;
        std::vector<double> verticalTabsIn;
        double unitIn = 0; // ESC ( U, 0 until set
        double horizontalUnitIn = 0;
        double verticalUnitIn = 0;
    } layout_;
    struct Font {
        double pitchIn = 0.1;         // ESC P 10 cpi, ESC M 12, ESC g 15
        double hmiIn = 0;             // ESC c, ESC X: fixed advance, 0 when not set
        double extraIn = 0;           // ESC SP
        double heightScale = 1;       // ESC X point size
        bool condensed = false;       // SI, ESC SI, ESC ! 4
        bool doubleWidth = false;     // ESC W, ESC ! 32
        bool doubleWidthLine = false; // SO, ESC SO: until the line ends
        bool doubleHeight = false;    // ESC w
        bool proportional = false;
        TextStyle style;
        bool doubleStrike = false;
        bool emphasized = false;
        std::array<CharacterTable, 4> tables{CharacterTable::Italic, CharacterTable::Pc437, CharacterTable::Pc437,
                                             CharacterTable::Pc437};
        int table = 1;
        std::uint8_t international = 0;
        bool upperControls = false;                   // ESC 7: codes 128 to 159 are control codes
        int msb = -1;                                 // ESC = / ESC >: the eighth bit forced to 0 or 1
        std::array<int, 4> graphicsModes{0, 1, 2, 3}; // ESC K L Y Z (ESC ?)
    } font_;
};

} // namespace render
