// Reading a sent bank back and comparing it.
#include "engine/library/bank_send.h"

#include "engine/library/patch_bank.h"
#include "engine/sysex/models.h"
#include "engine/sysex/transfer.h"

#include <algorithm>
#include <array>
#include <map>

namespace orvex {

namespace {

// Builds the requests that read user patches back, collects the answers and turns them into a
// verdict the user can read. ReadBackBank asks slot by slot and only gathers raw bytes; VerifyBank
// later indexes those bytes by slot and block, then compares them with the bank's own images. The
// sole judge of success is that comparison, so a failed or partial request simply shows up as a
// differing patch. StoppedSendText works without any answer: it derives from a byte count which
// patches an interrupted send has replaced.
constexpr std::uint8_t kUserPatchBlock = 0x11;
constexpr int kTones = 4;

// The data of the messages in the answer by (slot, a3): user patch blocks only, whole blocks
// (a4 = 0) with a valid checksum.
using BlockKey = std::pair<int, int>;
// The views point into `answer`, so its bytes must outlive the map. When a block arrives twice,
// the later valid message replaces the earlier one.
std::map<BlockKey, ByteView> AnsweredBlocks(ByteView answer) {
    std::map<BlockKey, ByteView> blocks;
    std::size_t pos = 0;
    while (pos < answer.size()) {
        if (answer[pos] != kSysExStart) {
            ++pos;
            continue;
        }
        const std::size_t n = NextMessageLength(answer, pos);
        // A length of 0 means no further message can be taken from here; the blocks found so far
        // still count.
        if (n == 0) {
            break;
        }
        const ByteView m = answer.subspan(pos, n);
        pos += n;
        // The size test must come first: it guards the fixed indexes and keeps the data length
        // below from wrapping around. The device byte m[2] is not compared.
        if (m.size() < kDt1Overhead || m[1] != kRolandId || m[3] != kModelId || m[4] != kCmdDt1 ||
            m[5] != kUserPatchBlock || m[8] != 0 ||
            RolandChecksum(m.first(m.size() - 2)) != m[m.size() - 2]) {
            continue;
        }
        blocks[{m[6], m[7]}] = m.subspan(kDt1DataOffset, m.size() - kDt1Overhead);
    }
    return blocks;
}

// `image` holds five DT1 messages back to back: the common block, then four tones. Only their data
// is compared, so header bytes and checksums of the image play no part.
bool SlotMatches(const Bytes& image, int slot, const std::map<BlockKey, ByteView>& blocks) {
    const auto same = [&](int a3, std::size_t start, std::size_t length) {
        const auto it = blocks.find({slot, a3});
        if (it == blocks.end()) {
            return false;
        }
        const ByteView sent =
            ByteView(image).subspan(start + kDt1DataOffset, length - kDt1Overhead);
        // The four-iterator form also compares lengths, so a shorter or longer block is a
        // mismatch.
        return std::equal(sent.begin(), sent.end(), it->second.begin(), it->second.end());
    };
    if (!same(0x00, 0, kPatchCommonLength)) {
        return false;
    }
    for (int t = 0; t < kTones; ++t) {
        // Tone blocks lie two apart in a3: 10h, 12h, 14h, 16h. For t = 2 the key is 14h and the
        // message starts two tone lengths after the common one.
        if (!same(0x10 + 2 * t, kPatchCommonLength + static_cast<std::size_t>(t) * kPatchToneLength,
                  kPatchToneLength)) {
            return false;
        }
    }
    return true;
}

// Turns 0-based slots into 1-based numbers: {0, 2, 6} gives "1, 3 and 7".
std::string SlotList(const std::vector<int>& slots) {
    std::string out;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (k > 0) {
            out += k + 1 == slots.size() ? " and " : ", ";
        }
        out += std::to_string(slots[k] + 1);
    }
    return out;
}

} // namespace

Bytes BankReadBackRequest(const SysExHeader& header, int lastSlot) {
    // A negative lastSlot still asks for one patch. The count is then split into 7-bit digits: 10
    // patches give size 00 0A 00 00, and 128 carry over to 01 00 00 00.
    const int patches = std::clamp(lastSlot + 1, 1, kBankSlots);
    // One user patch spans 01 00 00 in the 7-bit address space; 128 of them are 01 00 00 00.
    const Address size{static_cast<std::uint8_t>(patches >> 7),
                       static_cast<std::uint8_t>(patches & 0x7F), 0x00, 0x00};
    return BuildRq1(header, {kUserPatchBlock, 0x00, 0x00, 0x00}, size);
}

Bytes PatchReadBackRequest(const SysExHeader& header, int slot) {
    return BuildRq1(header,
                    {kUserPatchBlock, static_cast<std::uint8_t>(std::clamp(slot, 0, 127)), 0, 0},
                    {0x00, 0x01, 0x00, 0x00});
}

ReadBack ReadBackBank(const PatchBank& bank, const SysExHeader& header,
                      const ReadBackHooks& hooks) {
    ReadBack result;
    const int total = bank.PatchCount();
    int done = 0;
    for (int slot = 0; slot < bank.Rows() && slot < kBankSlots; ++slot) {
        if (!bank.HasPatch(slot)) {
            continue;
        }
        Bytes answer;
        if (hooks.request) {
            (void)hooks.request(PatchReadBackRequest(header, slot), kPatchLength, answer);
        }
        result.answer.insert(result.answer.end(), answer.begin(), answer.end());
        ++done;
        // This tests everything gathered so far, so only silence on the first patch ends the loop;
        // a later silent patch is passed over and found as differing.
        if (result.answer.empty()) {
            break;
        }
        if (hooks.progress && !hooks.progress(done, total)) {
            // Stopping after the last patch leaves nothing unread, so it does not count as
            // stopped.
            result.stopped = done < total;
            break;
        }
    }
    return result;
}

BankVerification VerifyBank(const PatchBank& bank, ByteView answer) {
    BankVerification v;
    const auto blocks = AnsweredBlocks(answer);
    for (int slot = 0; slot < bank.Rows(); ++slot) {
        if (!bank.HasPatch(slot)) {
            continue;
        }
        ++v.patches;
        if (!SlotMatches(bank.Image(slot), slot, blocks)) {
            v.differing.push_back(slot);
        }
    }
    v.verified = v.patches > 0 && v.differing.empty();
    if (v.verified) {
        v.text = "Bank sent and verified: " + std::to_string(v.patches) + " patches.";
    } else if (v.patches == 0) {
        // Both special cases precede the list of slots, since an empty block map would otherwise
        // name every patch as differing.
        v.text = "No data to send!";
    } else if (blocks.empty()) {
        v.text = "Bank not verified: the instrument did not answer.";
    } else if (v.differing.size() == 1) {
        v.text = "Bank not verified: patch " + SlotList(v.differing) + " differs.";
    } else {
        v.text = "Bank not verified: patches " + SlotList(v.differing) + " differ.";
    }
    return v;
}

namespace {

// "1-3, 5 and 7" for the 1-based numbers given in order.
std::string NumberRanges(const std::vector<int>& numbers) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        // Extends the run while numbers rise by exactly one; a run of two is also written as a
        // range, "4-5".
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
            ++j;
        }
        parts.push_back(j == i ? std::to_string(numbers[i])
                               : std::to_string(numbers[i]) + "-" + std::to_string(numbers[j]));
        i = j + 1;
    }
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        out += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    }
    return out;
}

} // namespace

// Assumes the patches went out in slot order with nothing between them; empty slots take up no
// bytes.
std::string StoppedSendText(const PatchBank& bank, std::size_t bytesSent) {
    std::vector<int> whole;
    int partly = 0;
    int total = 0;
    std::size_t at = 0;
    for (int slot = 0; slot < bank.Rows(); ++slot) {
        if (!bank.HasPatch(slot)) {
            continue;
        }
        ++total;
        const std::size_t length = bank.Image(slot).size();
        // With three images of 100 bytes and 250 sent, the first two are whole and the third,
        // starting at 200, is partly sent. At exactly 200 the third is untouched.
        if (at + length <= bytesSent) {
            whole.push_back(slot + 1);
        } else if (at < bytesSent && partly == 0) {
            partly = slot + 1;
        }
        at += length;
    }
    std::string text = "Bank not sent: stopped";
    if (whole.empty() && partly == 0) {
        return text + " before any patch was sent.";
    }
    text += " after " + std::to_string(whole.size()) + " of " + std::to_string(total) +
            (total == 1 ? " patch" : " patches");
    if (!whole.empty()) {
        text += whole.size() == 1 ? "; it replaced user patch " : "; they replaced user patches ";
        text += NumberRanges(whole);
    }
    if (partly != 0) {
        text += (whole.empty() ? "; " : ", and ") + std::string("user patch ") +
                std::to_string(partly) + " was partly overwritten";
    }
    return text + ".";
}

} // namespace orvex
