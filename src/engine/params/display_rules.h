// The display rules: the text the editors show for a raw value of a parameter-table row, and the
// shared formatters of notes, pan positions, signed numbers and wave names.
#pragma once

#include "engine/params/wave_cards.h"

#include <string>

namespace orvex {

// "+n" for positive n, "-n" for negative n, "0" for zero.
std::string FormatSigned(int n);
// C-1 for 0, C#4 for 61, C4 for 60, G9 for 127.
std::string NoteName(int n);
// L64 ... L01 for 0..63, "0" for 64, 01R ... 63R for 65..127.
std::string PanText(int v);

// Source 0: internal group 1..2; source 1: the PCM card of wave group id `group`; source 2: the
// expansion board of that id. Number -1 gives the group's or card's name. Trimmed; OffText when
// there is no such wave.
std::string WaveName(const WaveCards& cards, int source, int group, int number);

// Texts of rows of PatchCommonParams, PatchEfxParams (for the block's EFX type), PatchToneParams
// and RhythmNoteParams (for the block's wave source and wave group id, rows 1 and 2 of the same
// block), PerfCommonParams and PerfPartParams. Trimmed. A value outside the list a row shows is
// shown as its number.
std::string PatchCommonText(int row, int v);
std::string EfxBlockText(int row, int v, int efxType);
std::string PatchToneText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards);
std::string RhythmNoteText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards);
std::string PerfCommonText(int row, int v);
std::string PerfPartText(int row, int v);

} // namespace orvex
