// "Send bank" against the virtual JV-2080: the bank goes to the user patches, is read back and
// compared; only a bank the instrument holds is reported as sent.
#include "engine/instrument/virtual_jv2080.h"
#include "engine/library/bank_send.h"
#include "engine/library/patch_bank.h"
#include "support/dumps.h"
#include "support/named_patches.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::NamedImage;

// A bank with patches in slots 1, 2, 5 and 128 (1-based).
PatchBank SparseBank() {
    std::vector<Bytes> images(128);
    images[0] = NamedImage("ONE", 11);
    images[1] = testing::NamedPatch("TWO", ModelJV1080, 9, 12);
    images[4] = NamedImage("FIVE", 13);
    images[127] = NamedImage("LAST", 14);
    PatchBank bank(PatchBank::Role::Destination);
    bank.Fill(images, NoFile, false);
    return bank;
}

// Sends the bank, then asks for it back; `faults` apply to the answer.
Bytes SendAndReadBack(PatchBank& bank, const FaultPlan& faults = {}) {
    VirtualJv2080 jv(InstrumentOptions{0x10, 0, Pacing::Unthrottled(), {}});
    jv.Receive(bank.Readdress(kDefaultSysExHeader), SimTime{0});
    jv.TakeAllBytes();
    jv.ArmFaults(faults);
    jv.Receive(BankReadBackRequest(kDefaultSysExHeader, bank.LastUsed()), SimTime{1000});
    return jv.TakeAllBytes();
}

TEST(BankSend, ReadBackRequestCoversTheUserPatchesUpToTheLast) {
    struct Case {
        int last;
        std::uint8_t s1, s2;
    };
    for (const Case& c :
         {Case{0, 0x00, 0x01}, Case{4, 0x00, 0x05}, Case{126, 0x00, 0x7F}, Case{127, 0x01, 0x00}}) {
        const Bytes rq = BankReadBackRequest(kDefaultSysExHeader, c.last);
        const Bytes expected = BuildRq1(kDefaultSysExHeader, {0x11, 0, 0, 0}, {c.s1, c.s2, 0, 0});
        EXPECT_EQ(rq, expected) << c.last;
    }
}

TEST(BankSend, VerifiedWhenTheInstrumentHoldsTheBank) {
    PatchBank bank = SparseBank();
    const Bytes answer = SendAndReadBack(bank);
    const BankVerification v = VerifyBank(bank, answer);
    EXPECT_TRUE(v.verified);
    EXPECT_EQ(v.patches, 4);
    EXPECT_TRUE(v.differing.empty());
    EXPECT_EQ(v.text, "Bank sent and verified: 4 patches.");
}

TEST(BankSend, SlotsThatDifferAreNamed) {
    PatchBank bank = SparseBank();
    // The answer is one message per block, five per patch, in address order: message 5 is
    // the common of user patch 2, message 24 tone 4 of user patch 5.
    struct Case {
        const char* what;
        FaultPlan faults;
        std::vector<int> differing;
        std::string text;
    };
    FaultPlan corrupt;
    corrupt.corruptMessage = 5;
    corrupt.corruptOffset = 20;
    FaultPlan drop;
    drop.dropMessage = 24;
    const Case cases[] = {
        {"a corrupted byte", corrupt, {1}, "Bank not verified: patch 2 differs."},
        {"a lost message", drop, {4}, "Bank not verified: patch 5 differs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BankVerification v = VerifyBank(bank, SendAndReadBack(bank, c.faults));
        EXPECT_FALSE(v.verified);
        EXPECT_EQ(v.differing, c.differing);
        EXPECT_EQ(v.text, c.text);
    }
}

// A stopped send says which user patches it has replaced already (slots 1, 2, 5, 128 here).
TEST(BankSend, AStoppedSendNamesTheUserPatchesItReplaced) {
    PatchBank bank = SparseBank();
    (void)bank.Readdress(kDefaultSysExHeader);
    struct Case {
        std::size_t sent;
        const char* text;
    };
    const Case cases[] = {
        {0, "Bank not sent: stopped before any patch was sent."},
        {100, "Bank not sent: stopped after 0 of 4 patches; user patch 1 was partly overwritten."},
        {kPatchLength, "Bank not sent: stopped after 1 of 4 patches; it replaced user patch 1."},
        {3 * kPatchLength + 10,
         "Bank not sent: stopped after 3 of 4 patches; they replaced user patches 1-2 and 5, and "
         "user patch 128 was partly overwritten."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoppedSendText(bank, c.sent), c.text) << c.sent;
    }
}

TEST(BankSend, AnInstrumentHoldingOtherPatchesOrSilence) {
    PatchBank bank = SparseBank();
    const Bytes answer = SendAndReadBack(bank);
    PatchBank other = bank;
    ASSERT_TRUE(other.CopyIn(0, NamedImage("CHANGED", 11))); // another name is another patch
    ASSERT_TRUE(other.CopyIn(127, NamedImage("LAST", 99)));
    ASSERT_TRUE(other.CopyIn(2, NamedImage("THREE", 15)));
    const BankVerification v = VerifyBank(other, answer);
    EXPECT_EQ(v.differing, (std::vector<int>{0, 2, 127}));
    EXPECT_EQ(v.text, "Bank not verified: patches 1, 3 and 128 differ.");

    EXPECT_EQ(VerifyBank(bank, {}).text, "Bank not verified: the instrument did not answer.");
    EXPECT_FALSE(VerifyBank(bank, {}).verified);
    const PatchBank empty(PatchBank::Role::Destination);
    EXPECT_FALSE(VerifyBank(empty, answer).verified);
}

TEST(BankSend, ReadBackAsksForEachPatchAndStopsWhenNothingComes) {
    PatchBank bank = SparseBank();
    VirtualJv2080 jv(InstrumentOptions{0x10, 0, Pacing::Unthrottled(), {}});
    jv.Receive(bank.Readdress(kDefaultSysExHeader), SimTime{0});
    jv.TakeAllBytes();
    std::vector<Bytes> requests;
    bool silent = false;
    std::vector<int> progress;
    int stopAfter = 0;
    ReadBackHooks hooks;
    hooks.request = [&](ByteView request, std::size_t length, Bytes& answer) {
        requests.emplace_back(request.begin(), request.end());
        jv.Receive(request, SimTime{1000});
        answer = jv.TakeAllBytes();
        if (silent) {
            answer.clear();
        }
        return answer.size() == length;
    };
    hooks.progress = [&](int done, int total) {
        progress.push_back(done * 1000 + total);
        return stopAfter == 0 || done < stopAfter;
    };

    // One request a patch, empty slots left out; the answers verify the bank.
    ReadBack r = ReadBackBank(bank, kDefaultSysExHeader, hooks);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], BuildRq1(kDefaultSysExHeader, {0x11, 0, 0, 0}, {0, 1, 0, 0}));
    EXPECT_EQ(requests[2], BuildRq1(kDefaultSysExHeader, {0x11, 4, 0, 0}, {0, 1, 0, 0}));
    EXPECT_EQ(requests[3], BuildRq1(kDefaultSysExHeader, {0x11, 127, 0, 0}, {0, 1, 0, 0}));
    EXPECT_EQ(progress, (std::vector<int>{1004, 2004, 3004, 4004}));
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.answer.size(), 4u * kPatchLength);
    EXPECT_TRUE(VerifyBank(bank, r.answer).verified);

    // Stopped after the second patch: what came so far, and stopped.
    requests.clear();
    stopAfter = 2;
    r = ReadBackBank(bank, kDefaultSysExHeader, hooks);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(VerifyBank(bank, r.answer).verified);

    // Nothing for the first patch: the others are not asked for.
    requests.clear();
    stopAfter = 0;
    silent = true;
    r = ReadBackBank(bank, kDefaultSysExHeader, hooks);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(VerifyBank(bank, r.answer).text, "Bank not verified: the instrument did not answer.");
}

} // namespace
} // namespace orvex
