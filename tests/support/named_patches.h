// Patches with chosen names (and categories and waves), for the organizer, bank viewer, library
// and tool tests.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/models.h"

#include <string>
#include <vector>

namespace orvex::testing {

// A valid patch of `model` addressed to user patch `n` whose name is `name` (padded with blanks
// to 12 characters); `seed` makes the rest of its data.
Bytes NamedPatch(const std::string& name, int model = ModelJV2080, int n = 1,
                 std::uint8_t seed = 0);

// The same patch as a 645-byte image, as a bank slot holds it.
Bytes NamedImage(const std::string& name, std::uint8_t seed = 0);

// Patches named "PATCH 001", "PATCH 002" ... of `model`, back to back.
Bytes NamedBank(int count, int model = ModelJV2080);

void Append(Bytes& out, const Bytes& more);

struct PatchPlan {
    std::string name; // up to 12 characters, padded with blanks
    int category = 0;
    int seed = 0;       // varies every other data byte
    int waveGroup = 1;  // tone 1's internal wave
    int waveNumber = 0; // tones 2..4 are switched off
};

// A JV-2080 patch (645 bytes) addressed to user patch `n`, valid checksums.
Bytes PlannedPatch(const PatchPlan& plan, int n = 1);
// The same sound as a JV-1080 patch (643 bytes): the common data is two bytes shorter, so its
// category reads as 0 once normalised.
Bytes PlannedPatch1080(const PatchPlan& plan, int n = 1);
// Patches back to back, numbered from 1.
Bytes PlannedBank(const std::vector<PatchPlan>& plans);

// Recomputes the checksum of every message in a run of DT1 messages.
void Reframe(Bytes& dump);

} // namespace orvex::testing
