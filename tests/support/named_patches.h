// Patches with chosen names, categories and waves, for the library and tool tests.
#pragma once

#include "engine/sysex/bytes.h"

#include <string>
#include <vector>

namespace orvex::testing {

struct PatchPlan {
    std::string name; // up to 12 characters, padded with blanks
    int category = 0;
    int seed = 0;       // varies every other data byte
    int waveGroup = 1;  // tone 1's internal wave
    int waveNumber = 0; // tones 2..4 are switched off
};

// A JV-2080 patch (645 bytes) addressed to user patch `n`, valid checksums.
Bytes NamedPatch(const PatchPlan& plan, int n = 1);
// The same sound as a JV-1080 patch (643 bytes): the common data is two bytes shorter, so its
// category reads as 0 once normalised.
Bytes NamedPatch1080(const PatchPlan& plan, int n = 1);
// Patches back to back, numbered from 1.
Bytes NamedBank(const std::vector<PatchPlan>& plans);

// Recomputes the checksum of every message in a run of DT1 messages.
void Reframe(Bytes& dump);

} // namespace orvex::testing
