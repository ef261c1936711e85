// Import of patches of the older model-46h instruments, converted parameter by parameter to
// the JV-2080 layout and written as user patches 1, 2, 3 ...
#pragma once

#include "engine/convert/byte_source.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct WaveCards;

// The three old models, told apart by the length of their tone messages.
struct OldModel {
    int number;                 // 1..3
    std::string_view label;     // shown after "Importing JV-": "80 #", "880 #", "1000 #"
    int toneMessageLength;      // 126, 127, 128 (115, 116, 117 data bytes)
    int recordLength;           // common (45) + 4 tones: 549, 553, 557
    std::string_view signature; // positions of F0 41 and 46 12 of the five messages
};
// Model 1..3; nullptr for any other.
const OldModel* OldModelOf(int number);

inline constexpr int kOldCommonMessageLength = 45;
inline constexpr int kOldCommonDataLength = 34;
inline constexpr int kNewCommonDataLength = 74;
inline constexpr int kNewToneDataLength = 129;
inline constexpr int kOldWaveCount = 152;
inline constexpr int kMaxImportedPatches = 128;

// Old internal wave 0..151 to the new wave number (0..254 group 1, 256 and above group 2).
extern const std::array<std::uint16_t, kOldWaveCount> OldWaveMap;
// Old random pitch depth 0..15 to the new one.
extern const std::array<std::uint8_t, 16> RandomPitchMap;

// The signature of a window: for every F0 41 (each after the previous one) followed by a 46 12
// at least 3 bytes later, "<pos of F0>.<pos of 46>/" with 1-based positions.
std::string OldPatchSignature(ByteView window);

// The board or card chosen for each external wave source during one import (index 1 PCM
// card, 2 expansion board), -1 while not asked.
struct ExternalSources {
    std::array<int, 3> group{-1, -1, -1};
};
// Asked the first time a tone of that source (1 PCM card, 2 expansion board) appears; returns
// the group id 0..127.
using ExternalWaveAsker = std::function<int(int kind)>;

// The 74 new common data bytes for the 34 old ones (shorter input reads as zeros).
std::array<std::uint8_t, kNewCommonDataLength> ConvertOldCommon(ByteView old);

// The 129 new tone data bytes for the 115..117 old ones of `model`. Sets `external` when the
// tone's waveform belongs to a PCM card or an expansion board; the source's group id comes from
// `sources`, asked through `ask` the first time.
std::array<std::uint8_t, kNewToneDataLength> ConvertOldTone(ByteView old, int model,
                                                            ExternalSources& sources,
                                                            const ExternalWaveAsker& ask,
                                                            bool& external);

struct ImportResult {
    int patches = 0;            // converted and written
    bool externalWaves = false; // a tone referred to an external waveform
    bool extraIgnored = false;  // the input held more than kMaxImportedPatches patches
};

// Finds the old patches (common + four tone messages, recognised by the positions of their
// headers), converts each and appends it to `output` as user patch 1, 2, ... (645 bytes).
// Stops at 128 patches. `progress` (if set) gets "Importing JV-" + the model's label + the count
// as three digits.
ImportResult ImportOldPatches(ByteSource& input, Bytes& output, const ExternalWaveAsker& ask,
                              const SysExHeader& header = kDefaultSysExHeader,
                              const std::function<void(const std::string&)>& progress = {});
ImportResult ImportOldPatches(ByteView input, Bytes& output, const ExternalWaveAsker& ask,
                              const SysExHeader& header = kDefaultSysExHeader);

// The external-wave question: the text "A reference to an external waveform (belonging to a PCM
// card / an expansion board) has been detected. Please select its source from the list." and
// the rows "000. [no selection]", then "NNN. <name>" for every group id 1..127 that `cards`
// names. `cards` may be null (no wave lists): then only the first row.
std::string ExternalWaveInfo(int kind);
std::vector<ExternalWaveChoice> ExternalWaveChoices(const WaveCards* cards, int kind);
// Asks `dialogs` and returns the group id, 0 for an answer outside 0..127.
int AskExternalWave(Dialogs& dialogs, const WaveCards* cards, int kind);

} // namespace orvex
