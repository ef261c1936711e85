// The instrument check's requests and answers, in the order the instrument expects them.
#include "engine/session/instrument_check.h"

#include "engine/params/display_rules.h"
#include "engine/params/value_texts.h"
#include "engine/session/session.h"
#include "engine/sysex/roland.h"

#include <cstdio>
#include <string>

namespace orvex {

namespace {

// Questions the instrument over the link and turns its answers into a message text and marks on
// the session's patch groups. The mode and current patch are read first and kept for the restore;
// then a known patch is selected, and each optional group is tried and judged by whether the patch
// reference moved. The order matters, because each probe changes the state that the next one is
// compared with.
constexpr std::size_t kModeAnswerLength = 12;
constexpr std::size_t kPatchAnswerLength = 15;
// The current patch reference: group type, group id and number (two nibbles).
constexpr Address kPatchReference{0x00, 0x00, 0x00, 0x02};
// Four data bytes; the 15-byte answer is these plus 11 bytes of message frame, and the 12-byte
// mode answer leaves one data byte.
constexpr Address kPatchReferenceSize{0x00, 0x00, 0x00, 0x04};

Bytes Cat(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (ByteView p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Wave number -1 asks for the card's own name. When the wave lists have none, the name is made
// from the id: source 1 with id 5 gives "SO-PCM1-005", another source "SR-JV80-005".
std::string CardName(const WaveCards& cards, int waveSource, int groupId) {
    std::string card = WaveName(cards, waveSource, groupId, -1);
    if (card.empty() || card == OffText) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", groupId);
        card = std::string(waveSource == 1 ? "SO-PCM1-" : "SR-JV80-") + number;
    }
    return card;
}

} // namespace

bool CheckInstrument(Session& session, AnswerLink& link, Dialogs& dialogs) {
    const TransferLock lock = session.TryLock(TransferMode::WaitingForAnswer);
    if (!lock) {
        return false;
    }
    const FixedMessages& fixed = session.Fixed();
    const SysExHeader& header = session.Configuration().sysExHeader;

    Bytes modeAnswer;
    if (!link.RequestAnswer(fixed.modeRequest, kModeAnswerLength, true, modeAnswer)) {
        dialogs.ShowMessage(modeAnswer.empty() ? "Sorry, no answer." : "Receive data error.");
        return false;
    }
    const int mode = modeAnswer[kDt1DataOffset];
    if (mode > 2) {
        dialogs.ShowMessage("Receive data error.");
        return false;
    }
    static const char* const kModeNames[3] = {"Performance", "Patch", "GM"};
    std::string text = std::string("Current mode:\n- ") + kModeNames[mode];

    const Bytes patchRequest = BuildRq1(header, kPatchReference, kPatchReferenceSize);
    Bytes patchAnswer;
    if (!link.RequestAnswer(patchRequest, kPatchAnswerLength, false, patchAnswer)) {
        dialogs.ShowMessage("Receive data error.");
        return false;
    }
    // Sent back at the end: the patch the instrument was on, then the mode it was in.
    const Bytes restore = Cat({patchAnswer, modeAnswer});

    // The reference: patch mode on user patch 1, which every probe is compared with.
    const Bytes selectUser = BuildDt1(header, kPatchReference, Bytes{0x00, 0x03, 0x00, 0x00});
    Bytes reference;
    if (!link.RequestAnswer(Cat({fixed.patchMode, selectUser, patchRequest}), kPatchAnswerLength,
                            false, reference)) {
        dialogs.ShowMessage("Receive data error.");
        return false;
    }

    text += "\n\nExpansions detected:\n";
    bool anyPresent = false;
    const int channel = session.Channel().patch & 0x0F;
    Tables& tables = session.ParameterTables();
    for (PatchGroup& g : tables.patchGroups) {
        if (!g.optional) {
            continue;
        }
        const auto control = static_cast<std::uint8_t>(0xB0 | channel);
        const Bytes select{control,
                           0x00,
                           g.bankMsb,
                           control,
                           0x20,
                           g.bankLsb,
                           static_cast<std::uint8_t>(0xC0 | channel),
                           0x00};
        Bytes reply;
        if (!link.RequestAnswer(Cat({select, patchRequest}), kPatchAnswerLength, false, reply)) {
            dialogs.ShowMessage("Receive data error.");
            return false;
        }
        // A group that is not there leaves the instrument where it was: the same answer.
        if (reply == reference) {
            g.present = false;
            continue;
        }
        g.present = true;
        anyPresent = true;
        if (g.waveSource == 0) {
            text += "- Data card\n";
        } else {
            g.groupId = reply[kDt1DataOffset + 1];
            text += "- " + std::string(g.name) + ": " +
                    CardName(tables.cards, g.waveSource, g.groupId) + "\n";
        }
        reference = reply;
    }
    (void)link.SendLong(restore);
    if (!anyPresent) {
        text += "- none.";
    }
    dialogs.ShowInformation(text);
    return true;
}

} // namespace orvex
