// "Send bank": what goes to the instrument's user patches, the request that reads them back,
// and the comparison of the answer with the bank, which alone decides whether the bank is
// reported as sent.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvex {

class PatchBank;

// The RQ1 for user patches 1 .. lastSlot + 1 (all their common and tone blocks).
Bytes BankReadBackRequest(const SysExHeader& header, int lastSlot);
// The RQ1 for user patch slot + 1 alone.
Bytes PatchReadBackRequest(const SysExHeader& header, int slot);

struct ReadBackHooks {
    // Sends `request` and waits for an answer of `expectedLength` bytes; `answer` holds what
    // came, whole or not.
    std::function<bool(ByteView request, std::size_t expectedLength, Bytes& answer)> request;
    // After each patch: patches read so far and in all; false stops the read-back there.
    std::function<bool(int done, int total)> progress;
};

struct ReadBack {
    Bytes answer;         // every answer, in slot order
    bool stopped = false; // ended by `progress`
};

// Reads the bank's patches back from the instrument, one request a patch (each answer takes
// well under the answer wait even at wire pacing, where the whole bank would take 40 s). Empty
// slots are not asked for. An instrument that gives nothing for the first patch is not asked
// for the others.
ReadBack ReadBackBank(const PatchBank& bank, const SysExHeader& header, const ReadBackHooks& hooks);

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

// What a send of the (re-addressed) bank stopped after `bytesSent` bytes has done on the
// instrument: "Bank not sent: stopped after 3 of 10 patches; they replaced user patches 1-3.",
// naming a patch that went out in part too; "... stopped before any patch was sent." for none.
std::string StoppedSendText(const PatchBank& bank, std::size_t bytesSent);

} // namespace orvex
