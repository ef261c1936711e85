// "Send bank": what goes to the instrument's user patches, the request that reads them back,
// and the comparison of the answer with the bank, which alone decides whether the bank is
// reported as sent.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"

#include <string>
#include <vector>

namespace orvex {

class PatchBank;

// The RQ1 for user patches 1 .. lastSlot + 1 (all their common and tone blocks).
Bytes BankReadBackRequest(const SysExHeader& header, int lastSlot);

struct BankVerification {
    bool verified = false;
    int patches = 0;            // patches of the bank (the slots that were sent)
    std::vector<int> differing; // 0-based slots whose patch the instrument does not hold
    // "Bank sent and verified: N patches." or the slots that differ.
    std::string text;
};

// Compares every slot of the bank that holds a patch with the DT1 messages of `answer` (the
// instrument's reply to BankReadBackRequest): the common data and the data of the four tones
// must be there, whole, with a valid checksum, and equal. Empty slots are not compared (they
// were not sent, so the instrument keeps what it had there).
BankVerification VerifyBank(const PatchBank& bank, ByteView answer);

} // namespace orvex
