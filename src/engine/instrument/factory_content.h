// The generated factory content of the virtual JV-2080: names and in-range parameter values made
// up here, deterministic, taken from no real instrument.
#pragma once

#include "engine/sysex/bytes.h"

#include <string>

namespace orvex {

// The whole memory image in block order (see Jv2080Blocks): patch mode, current patch USER 001,
// user patches, performances and rhythm sets with distinct names; the temporary performance and
// patch hold user performance 1 and user patch 1, the part patches user patches 1-16 (part 10
// user rhythm set 1). Built once; every call returns a copy.
Bytes GenerateFactoryMemory();

// The 12-character names (blank-padded) of user patch 1..128, performance 1..32 and rhythm set
// 1..2; empty outside those numbers.
std::string FactoryPatchName(int n);
std::string FactoryPerformanceName(int n);
std::string FactoryRhythmName(int n);

} // namespace orvex
