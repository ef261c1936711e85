// Banks with one damaged or cut-off patch: orvex-tool bank, list and identify, the library's
// import, the organizer's load and save and the bank viewer agree on every slot.
#include "engine/library/bank_viewer.h"
#include "engine/library/patch_bank.h"
#include "engine/library/patch_library.h"
#include "engine/library/patch_scan.h"
#include "engine/sysex/roland.h"
#include "support/lines.h"
#include "support/named_patches.h"
#include "support/run_tool.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>

namespace orvex {
namespace {

using testing::Lines;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// Where patch `n` (1-based) of NamedBank(128) starts, and a data byte inside its tone `tone`.
constexpr std::size_t PatchAt(int n) {
    // Patch 1 starts at 0 and patch 6 at 5 * 645 = 3225.
    return static_cast<std::size_t>(n - 1) * kPatchLength;
}
// Skips the patches before n, the common message, the tones before this one, and then the header
// and address of the tone's message. The 40 lands among the data bytes, away from the checksum and
// F7, so damage there leaves the message's ends in place. For patch 50, tone 2, the message starts
// at 49 * 645 + 85 + 140 = 31830.
constexpr std::size_t ToneData(int n, int tone) {
    return PatchAt(n) + kPatchCommonLength + static_cast<std::size_t>(tone - 1) * kPatchToneLength +
           kDt1DataOffset + 40;
}

// Pads with zeros to three digits, 7 as 007, to match the names in the bank and the numbers in the
// reports.
std::string Numbered(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// One kind of damage and what must be seen of it. Positions include the damaged patch, so 128
// positions with patch 50 damaged leave 127 usable ones. With damaged at 0 both texts are empty
// and no report is expected.
struct DamageCase {
    const char* what;
    std::function<void(Bytes&)> damage; // done to a bank of 128 patches, "PATCH 001" ...
    int positions;                      // the patches the bank is seen to hold, damaged counted
    int damaged;                        // the damaged patch's number, or 0
    const char* reason;                 // why, as list gives it
    const char* said;                   // what every report says of it
};

// An inserted or erased byte shifts all that follows, so a reader must find patch 51 by its
// messages, not at 50 * 645. The checksum case flips one low bit and leaves length and framing
// right. The junk case must cost no slot. The cut-off end keeps 46 whole patches and 300 bytes of
// patch 47: its 85-byte common message, one 140-byte tone and part of the next.
const DamageCase kCases[] = {
    {"a stray F7 inside a message", [](Bytes& b) { b.insert(b.begin() + ToneData(50, 2), 0xF7); },
     128, 50, "a message of the wrong length",
     "1 damaged patch left out: 50 (a message of the wrong length)"},
    {"3 junk bytes F0 41 10 between patches 5 and 6",
     [](Bytes& b) {
         b.insert(b.begin() + PatchAt(6), {0xF0, 0x41, 0x10});
     },
     128, 0, "", ""},
    {"one byte missing inside a patch", [](Bytes& b) { b.erase(b.begin() + ToneData(50, 3)); }, 128,
     50, "a message of the wrong length",
     "1 damaged patch left out: 50 (a message of the wrong length)"},
    {"a wrong checksum", [](Bytes& b) { b[ToneData(50, 1)] ^= 0x01; }, 128, 50, "wrong checksum",
     "1 damaged patch left out: 50 (wrong checksum)"},
    {"a status byte in the data", [](Bytes& b) { b[ToneData(50, 4)] = 0x90; }, 128, 50,
     "a status byte inside a message",
     "1 damaged patch left out: 50 (a status byte inside a message)"},
    {"a cut-off end", [](Bytes& b) { b.resize(PatchAt(47) + 300); }, 47, 47, "cut off",
     "cut off after 46 whole patches, patch 47 left out"},
};

// The name each slot 1..positions must show: "PATCH nnn", or "" for the damaged one.
std::vector<std::string> ExpectedNames(const DamageCase& c) {
    std::vector<std::string> names;
    for (int n = 1; n <= c.positions; ++n) {
        // The damaged slot stays in the list as an empty name; dropping it would move the later
        // names up.
        names.push_back(n == c.damaged ? "" : "PATCH " + Numbered(n));
    }
    return names;
}

// Gives each test a bank file with the current case's damage already done. The tests read that
// file through different programs and classes, which must all arrive at the same slot numbers.
class DamagedBank : public ::testing::TestWithParam<DamageCase> {
protected:
    // The damage is done to a complete bank of 128, because the offsets from PatchAt and ToneData
    // hold only for undamaged data.
    void SetUp() override {
        Bytes bank = testing::NamedBank(128);
        GetParam().damage(bank);
        WriteFile(file, bank);
    }

    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::string file = dir.File("b.syx");
};

TEST_P(DamagedBank, OrganizerLoadAndSaveKeepEverySlot) {
    const DamageCase& c = GetParam();
    testing::ScriptedDialogs dialogs;
    PatchBank source(PatchBank::Role::Source);
    ASSERT_TRUE(LoadBankFile(source, file, dialogs));
    ASSERT_EQ(source.Rows(), c.positions);
    std::vector<std::string> names;
    for (int row = 0; row < source.Rows(); ++row) {
        names.push_back(source.TrimmedName(row));
    }
    EXPECT_EQ(names, ExpectedNames(c));
    // The dialog shows the tools' text as a sentence, with a capital and a full stop: "cut off
    // after 46" becomes "Cut off after 46". toupper leaves a leading 1 as it is.
    const std::vector<std::string> said =
        c.damaged == 0 ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string(1, char(std::toupper(c.said[0]))) +
                                                  (c.said + 1) + "."};
    // Compared here, before the same dialogs object serves the second load and the save.
    EXPECT_EQ(dialogs.messages, said);

    // The destination saves every patch to its own user patch: nothing moves up a slot.
    PatchBank destination(PatchBank::Role::Destination);
    ASSERT_TRUE(LoadBankFile(destination, file, dialogs));
    ASSERT_TRUE(SaveBankFile(destination, dir.File("saved.syx"), kDefaultSysExHeader, dialogs));
    const Bytes saved = testing::ReadFile(dir.File("saved.syx"));
    const int whole = c.positions - (c.damaged == 0 ? 0 : 1);
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(whole) * kPatchLength);
    for (int k = 0; k < whole; ++k) {
        const ByteView patch =
            ByteView(saved).subspan(static_cast<std::size_t>(k) * kPatchLength, kPatchLength);
        // The address, not the place in the file, tells the slot. With patch 50 damaged, the patch
        // at k = 49 has 50 in this byte, so it is user patch 51 and must be named PATCH 051. Names
        // fill 12 characters, hence the three blanks below.
        const int userPatch = patch[6] + 1;
        EXPECT_EQ(patch[5], 0x11);
        EXPECT_EQ(PatchName(patch), "PATCH " + Numbered(userPatch) + "   ");
    }
}

TEST_P(DamagedBank, ViewerShowsTheSameSlots) {
    const DamageCase& c = GetParam();
    const BankViewerList list(testing::ReadFile(file));
    ASSERT_EQ(list.Count(), c.positions);
    const std::vector<std::string> expected = ExpectedNames(c);
    for (int k = 0; k < list.Count(); ++k) {
        // Padding with 12 blanks and cutting at 12 gives a fixed width, so a damaged slot shows
        // its number and 12 blanks.
        EXPECT_EQ(list.EntryText(k), " " + Numbered(k + 1) + ". " +
                                         (expected[k] + std::string(12, ' ')).substr(0, 12));
    }
}

TEST_P(DamagedBank, ListShowAndIdentifyNumberAsTheOrganizerDoes) {
    const DamageCase& c = GetParam();
    const auto list = RunTool({"list", file});
    // Damage is shown in the list itself and is no failure of the command.
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::string expected;
    const std::vector<std::string> names = ExpectedNames(c);
    for (std::size_t k = 0; k < names.size(); ++k) {
        expected += Numbered(static_cast<int>(k) + 1) + ". " +
                    (names[k].empty() ? "[damaged: " + std::string(c.reason) + "]" : names[k]) +
                    "\n";
    }
    EXPECT_EQ(list.out, expected);

    // 51 comes right after the damaged 50, so a reader that lost a slot would show PATCH 052 here.
    // The cut-off bank has 47 positions and must refuse the index.
    const auto show = RunTool({"show", file, "--index", "51", "--tsv"});
    ASSERT_EQ(show.exitCode, c.positions >= 51 ? 0 : 2) << show.err;
    if (c.positions >= 51) {
        EXPECT_EQ(Lines(show.out)[0], "Common\tName\tPATCH 051\t");
    }
    if (c.damaged != 0) {
        const auto damaged = RunTool({"show", file, "--index", std::to_string(c.damaged)});
        EXPECT_EQ(damaged.exitCode, 2);
        EXPECT_NE(damaged.err.find("patch " + std::to_string(c.damaged) + " is damaged"),
                  std::string::npos)
            << damaged.err;
        const auto identify = RunTool({"identify", file});
        EXPECT_NE(identify.out.find(c.said), std::string::npos) << identify.out;
    }
}

TEST_P(DamagedBank, BankTakesEachPatchFromItsOwnSlot) {
    const DamageCase& c = GetParam();
    std::vector<std::string> args{"bank", dir.File("out.syx")};
    std::string expected;
    for (int n = 1; n <= c.positions; ++n) {
        // The damaged patch is passed as an empty slot, so patch n still lands in slot n.
        args.push_back(n == c.damaged ? "_" : file + ":" + std::to_string(n));
        if (n != c.damaged) {
            expected += Numbered(n) + " PATCH " + Numbered(n) + "\n";
        }
    }
    const auto r = RunTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    if (c.damaged != 0) {
        // The damage is reported even though no slot asks for that patch.
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        const auto taken =
            RunTool({"bank", dir.File("other.syx"), file + ":" + std::to_string(c.damaged)});
        EXPECT_EQ(taken.exitCode, 2);
        EXPECT_NE(taken.err.find("patch " + std::to_string(c.damaged) + " is damaged"),
                  std::string::npos)
            << taken.err;
    }
    // One past the last position. The number in the message counts the damaged patch too: for the
    // cut-off bank, 48 is refused because it holds 47.
    const auto past =
        RunTool({"bank", dir.File("other.syx"), file + ":" + std::to_string(c.positions + 1)});
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_NE(past.err.find("holds " + std::to_string(c.positions) + " patches"), std::string::npos)
        << past.err;
}

TEST_P(DamagedBank, LibraryImportNamesTheDamagedPatchAndKeepsThePositions) {
    const DamageCase& c = GetParam();
    const std::string library = dir.File("library.db");
    const auto r = RunTool({"library", "--library", library, "import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const int whole = c.positions - (c.damaged == 0 ? 0 : 1);
    if (c.damaged != 0) {
        EXPECT_NE(r.out.find(file + ": " + c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("; 1 damaged patch left out."), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("Imported " + std::to_string(whole) + " patches from 1 of 1 files"),
              std::string::npos)
        << r.out;

    std::string error;
    const auto lib = PatchLibrary::Open(library, error);
    ASSERT_NE(lib, nullptr) << error;
    std::map<int, std::string> byPosition;
    // The limit of 1000 is well above 128, so it cuts no patch from the result.
    for (const LibraryRow& row : lib->Search(LibraryQuery{}, 1000)) {
        const auto patch = lib->Patch(row.id);
        ASSERT_TRUE(patch.has_value());
        // The search need not return bank order, so each patch's places are put into a map sorted
        // by position.
        for (const LibraryPlace& place : patch->places) {
            byPosition[place.position] = place.name;
        }
    }
    std::map<int, std::string> expected;
    const std::vector<std::string> names = ExpectedNames(c);
    for (int n = 1; n <= c.positions; ++n) {
        // A damaged position gets no entry at all: the keys run 49, 51, and 51 still maps to PATCH
        // 051.
        if (!names[static_cast<std::size_t>(n - 1)].empty()) {
            expected[n] = names[static_cast<std::size_t>(n - 1)];
        }
    }
    EXPECT_EQ(byPosition, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBank, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& tested) {
                             std::string name;
                             // GoogleTest does not allow blanks or punctuation in test names, so
                             // "a wrong checksum" becomes awrongchecksum. Names must also be
                             // unique, so two cases have to differ in more than blanks and signs.
                             for (const char* p = tested.param.what; *p != '\0'; ++p) {
                                 // isalnum is undefined for a negative char, hence the cast.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace orvex
