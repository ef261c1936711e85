// Parameter sheets: every parameter of the editors' grids of a patch, performance or rhythm set,
// with its name, value text and raw value, in grid order.
#pragma once

#include "engine/params/wave_cards.h"
#include "engine/sysex/bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex {

struct SheetRow {
    std::string section;     // "Common", "EFX", "Tone 1".."Tone 4", "Part 1".."Part 16", "Note 1"..
    std::string name;        // the grid's row name; the slot label for EFX slots
    std::string text;        // the display rule's text
    std::optional<int> raw;  // none for the name row
    bool outOfRange = false; // raw lies outside the row's Min-Max
    std::string rawName;     // the name row only: the 12 bytes as stored
};

// Each sheet starts with the object's name (section "Common", name "Name", text trimmed), then:
// patch (645 bytes): the common grid, the EFX grid, then the tone grid of tones 1-4;
// performance (671 bytes): the common grid, the EFX grid, then the 22 part rows of each part;
// rhythm set (4439 bytes): the 57 rows of each of the 64 notes.
// Images of another length give an empty sheet. Raw values are read as they are (no range
// correction), so a sheet shows exactly what the data holds.
std::vector<SheetRow> PatchSheet(ByteView image, const WaveCards& cards);
std::vector<SheetRow> PerformanceSheet(ByteView image);
std::vector<SheetRow> RhythmSheet(ByteView image, const WaveCards& cards);

// One line without its line end: SECTION, NAME, TEXT and RAW separated by tabs, RAW followed by
// "!" when out of range; the name row has an empty RAW.
std::string SheetTsvLine(const SheetRow& row);

// The 12-character name at image positions 10-21, Latin-1 shown as UTF-8, control bytes shown
// as blanks; `trim` removes the blanks on the right.
std::string ImageName(ByteView image, bool trim = true);

} // namespace orvex
