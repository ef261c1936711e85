// Named patches and banks for the tests of the organizer, the bank viewer and orvex-tool bank.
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

} // namespace orvex::testing
