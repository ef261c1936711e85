// The display rules: the text the editors show for a raw value of a parameter-table row, and the
// shared formatters of notes, pan positions, signed numbers and wave names.
#pragma once

#include "engine/params/value_rule.h"
#include "engine/params/value_texts.h"
#include "engine/params/wave_cards.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// What a rule may need besides the value: the block's EFX type and the slot the row addresses
// (EfxSlot), the block's wave source and wave group id and the fitted cards' wave lists
// (WaveGroup, WaveNumber). No cards: every card wave shows OffText.
struct RuleContext {
    int efxType = 0;
    int efxSlot = 0;
    int waveSource = 0;
    int waveGroup = 0;
    const WaveCards* cards = nullptr;
};

// The text of raw value v under `rule`, trimmed. A value outside the list a rule shows is shown
// as its number; so is every value of Unset.
std::string ValueText(ValueRule rule, int v, const RuleContext& context = {});

// The pool list a rule shows values from; none for the rules that compute their texts.
struct RuleList {
    std::span<const std::string_view> pool;
    TextList list;
};
std::optional<RuleList> ListOfRule(ValueRule rule);

// Texts of rows of PatchCommonParams, PatchEfxParams (for the block's EFX type), PatchToneParams
// and RhythmNoteParams (for the block's wave source and wave group id, the values of its
// WaveSource and WaveGroup rows), PerfCommonParams and PerfPartParams: ValueText of the row's rule.
// A row outside its table shows the number.
std::string PatchCommonText(int row, int v);
std::string EfxBlockText(int row, int v, int efxType);
std::string PatchToneText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards);
std::string RhythmNoteText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards);
std::string PerfCommonText(int row, int v);
std::string PerfPartText(int row, int v);

} // namespace orvex
