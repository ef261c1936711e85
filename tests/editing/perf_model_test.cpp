// The performance-edit model: loading, the value rules and their DT1 bytes, labels, part moves,
// drops, Send and undo.
#include "engine/editing/performance_model.h"
#include "engine/params/efx_types.h"
#include "engine/params/value_texts.h"
#include "perf_fixtures.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::Addresses;
using testing::CleanPerformance;
using testing::NamedPatch;
using testing::NamedRhythm;
using testing::PartIndex;
using testing::PerformanceWithParts;
using testing::ScriptedDialogs;
using testing::SetPart;

// Counting goes through Addresses, which stops at the first bytes that are not a message. Anything
// after such a place is left out of the count.
std::size_t MessageCount(ByteView sysex) {
    return Addresses(sysex).size();
}

// GoogleTest builds a new fixture for each test, so the model and the dialogs start fresh. Within
// one test they carry over: a second Load acts on the mode the first one left, and dialog messages
// add up.
class PerfModelTest : public ::testing::Test {
protected:
    PerfLoadResult Load(int kind, const Bytes& data) { return model.Load(kind, data, dialogs); }
    // Rows and parts count from 0, so part 3 is 2. The change returned holds the bytes to send;
    // the value the model really stored may differ from the one asked for and is read back with
    // Part or Value.
    PerfChange Set(PerfGrid grid, int row, int part, int value) {
        return model.Apply(PerfSetValue{{grid, row, part}, value});
    }
    int Part(int row, int part) const { return model.Value({PerfGrid::Parts, row, part}); }

    ScriptedDialogs dialogs;
    PerformanceModel model;
};

TEST_F(PerfModelTest, Part3VolumeTo100IsOneDt1) {
    Load(AreaPerformance, CleanPerformance());
    // CleanPerformance already gives the part volume 100, so setting a value to what it is still
    // counts as applied and still sends.
    const PerfChange c = Set(PerfGrid::Parts, 1, 2, 100);
    EXPECT_TRUE(c.applied);
    // Part index 2 gives the address byte 0x10 + 2 = 0x12, and 06 is the volume's offset. Address
    // and data add up to 01 + 00 + 12 + 06 + 64 = 125, so the checksum is 128 - 125 = 3.
    EXPECT_EQ(c.send,
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x12, 0x06, 0x64, 0x03, 0xF7}));
    EXPECT_EQ(c.values, (std::vector<PerfParam>{{PerfGrid::Parts, 1, 2}}));
}

TEST_F(PerfModelTest, TheHeaderCarriesTheUnit) {
    PerformanceModel unit20(MakeSysExHeader(20));
    ASSERT_EQ(unit20.Load(AreaPerformance, CleanPerformance(), dialogs).errors, 0);
    const PerfChange c = unit20.Apply(PerfSetValue{{PerfGrid::Parts, 1, 2}, 100});
    // Units count from 1 for the user and from 0 in the message, so unit 20 is sent as 19 = 0x13.
    // The default header's 0x10 is unit 17.
    EXPECT_EQ(c.send[2], 0x13);
}

TEST_F(PerfModelTest, ReceiveMidiToggleShowsThePartNumberAndSendsOn) {
    struct Case {
        int part;
        std::uint8_t a3;
        std::uint8_t checksum;
    };
    // The first, a middle and the last part check that the address byte is 0x10 + part. For part 0
    // the sum 01 + 00 + 10 + 00 + 01 is 0x12, which leaves a checksum of 0x80 - 0x12 = 0x6E.
    for (const Case& c : {Case{0, 0x10, 0x6E}, Case{2, 0x12, 0x6C}, Case{15, 0x1F, 0x5F}}) {
        Bytes perf = CleanPerformance();
        SetPart(perf, kReceiveMidiRow, c.part, 0);
        Load(AreaPerformance, perf);
        EXPECT_EQ(model.CellText(c.part, 0), OffText) << c.part;
        const PerfChange on = model.Apply(PerfToggleReceiveMidi{c.part});
        EXPECT_EQ(model.CellText(c.part, 0), std::to_string(c.part + 1));
        EXPECT_EQ(on.send, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, c.a3, 0x00, 0x01,
                                  c.checksum, 0xF7}));
        const PerfChange off = model.Apply(PerfToggleReceiveMidi{c.part});
        // Byte 9 is the first data byte, after F0, the four bytes up to the command and the four
        // address bytes. The second toggle must send 0 there and bring back the Off text.
        EXPECT_EQ(off.send[9], 0x00);
        EXPECT_EQ(model.CellText(c.part, 0), OffText);
    }
}

TEST_F(PerfModelTest, VoiceReserveIsCutToTheVoicesLeft) {
    struct Case {
        int othersEach; // reserve of each of parts 2-16
        int own;        // part 1's reserve before
        int asked;
        int stored;
        std::string left;
    };
    // There are 64 voices to share. With 15 parts at 4 each, 60 are taken and part 1 gets at most
    // 4. With 15 at 5 the total of 75 is already too high, so the limit does not go negative but
    // falls back to the part's own reserve of 3.
    const Case cases[] = {
        {4, 0, 10, 4, " Voices left:0"},  // the others reserve 60: stops at 4
        {4, 2, 10, 4, " Voices left:0"},  // its own 2 count as free again
        {4, 0, 3, 3, " Voices left:1"},   // below the limit: as asked
        {0, 0, 64, 64, " Voices left:0"}, // the others reserve nothing
        {5, 3, 10, 3, " Voices left:0"},  // 75 reserved: nothing left, keeps at most its own
    };
    for (const Case& c : cases) {
        Bytes perf = CleanPerformance();
        for (int k = 1; k < 16; ++k) {
            SetPart(perf, kVoiceReserveRow, k, c.othersEach);
        }
        SetPart(perf, kVoiceReserveRow, 0, c.own);
        Load(AreaPerformance, perf);
        // Asking for too much is not refused: the value is cut, stored and sent as cut. This
        // differs from a value outside the row's range, which Apply turns down.
        const PerfChange ch = Set(PerfGrid::Parts, kVoiceReserveRow, 0, c.asked);
        EXPECT_EQ(Part(kVoiceReserveRow, 0), c.stored) << c.asked;
        EXPECT_EQ(model.VoicesLeftText(), c.left);
        // In the common: address 00 30 + part.
        const std::uint8_t v = static_cast<std::uint8_t>(c.stored);
        // The address 01 00 00 30 adds up to 0x31. For a stored 4 the sum is 0x35 = 53 and the
        // checksum 75 = 0x4B. The outer % 128 turns a result of 128 into 0, since data bytes have
        // only seven bits.
        EXPECT_EQ(ch.send,
                  (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x00, 0x30, v,
                         static_cast<std::uint8_t>((128 - (0x31 + v) % 128) % 128), 0xF7}));
    }
    // Part 16's reserve lives at 00 3F.
    Load(AreaPerformance, CleanPerformance());
    EXPECT_EQ(Addresses(Set(PerfGrid::Parts, kVoiceReserveRow, 15, 8).send).front(),
              (std::array<std::uint8_t, 4>{0x01, 0x00, 0x00, 0x3F}));
}

TEST_F(PerfModelTest, KeyRangeEndsCannotPassEachOther) {
    struct Case {
        int row;
        int lower, upper, asked, stored;
    };
    // A value that would cross the other end is stopped at it, and the two may be equal: lower 70
    // against upper 60 becomes 60. One step inside the limit, 59, is kept as asked. The other end
    // never gives way.
    const Case cases[] = {
        {kKeyRangeLowerRow, 10, 60, 70, 60},   {kKeyRangeLowerRow, 10, 60, 59, 59},
        {kKeyRangeUpperRow, 40, 90, 20, 40},   {kKeyRangeUpperRow, 40, 90, 41, 41},
        {kKeyRangeUpperRow, 40, 90, 127, 127},
    };
    for (const Case& c : cases) {
        Bytes perf = CleanPerformance();
        SetPart(perf, kKeyRangeLowerRow, 4, c.lower);
        SetPart(perf, kKeyRangeUpperRow, 4, c.upper);
        Load(AreaPerformance, perf);
        const PerfChange ch = Set(PerfGrid::Parts, c.row, 4, c.asked);
        EXPECT_EQ(Part(c.row, 4), c.stored) << c.row << " " << c.asked;
        // The cut value is what goes out, not the asked one, so the instrument and the model stay
        // in step.
        EXPECT_EQ(ch.send[9], c.stored);
        EXPECT_EQ(ch.send[7], 0x14); // part 5
    }
}

TEST_F(PerfModelTest, ValuesOutsideTheRowAreRefused) {
    Load(AreaPerformance, CleanPerformance());
    const Bytes before = model.Image();
    // These lie just past their limits: channel index 16 of 0-15, part index 16 of 0-15, tempo 19
    // below 20, EFX type 40 above 39, and an EFX row after the last, 31. The whole edit is
    // dropped, so the image must stay byte for byte the same.
    for (const auto& [p, v] : std::vector<std::pair<PerfParam, int>>{{{PerfGrid::Parts, 0, 0}, 16},
                                                                     {{PerfGrid::Parts, 1, 16}, 1},
                                                                     {{PerfGrid::Common, 1, 0}, 19},
                                                                     {{PerfGrid::Efx, 0, 0}, 40},
                                                                     {{PerfGrid::Efx, 32, 0}, 0}}) {
        EXPECT_FALSE(model.Apply(PerfSetValue{p, v}).applied);
    }
    EXPECT_EQ(model.Image(), before);
}

TEST_F(PerfModelTest, DefaultTempoIsTwoNibblesInOneMessage) {
    Load(AreaPerformance, CleanPerformance());
    // 120 is 0x78 and is split into 07 and 08. Both go in one message, so the instrument never
    // holds half of the new tempo. The sum 01 + 2D + 07 + 08 is 61, which leaves 67 = 0x43 as the
    // checksum.
    const PerfChange c = Set(PerfGrid::Common, 1, 0, 120);
    EXPECT_EQ(c.send, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x00, 0x2D, 0x07, 0x08, 0x43,
                             0xF7}));
    EXPECT_EQ(model.Text({PerfGrid::Common, 1, 0}), "120");
    const PerfChange c250 = Set(PerfGrid::Common, 1, 0, 250);
    // 250 is 0xFA, too large for one seven-bit data byte. As nibbles it is 0F 0A.
    EXPECT_EQ(Bytes(c250.send.begin() + 9, c250.send.begin() + 11), (Bytes{0x0F, 0x0A}));
    // Transmit Volume, a part's two-nibble row: 128 shows OffText.
    const PerfChange tx = Set(PerfGrid::Parts, 20, 0, 128);
    EXPECT_EQ(Bytes(tx.send.begin() + 7, tx.send.begin() + 11), (Bytes{0x10, 0x17, 0x08, 0x00}));
    EXPECT_EQ(model.Text({PerfGrid::Parts, 20, 0}), OffText);
}

TEST_F(PerfModelTest, EfxBlockSitsOneByteLaterThanAPatchs) {
    Load(AreaPerformance, CleanPerformance());
    struct Case {
        int row;
        int value;
        std::uint8_t offset;
    };
    // An EFX row's offset is 0x0D + row: row 0 gives 0x0D, row 13 gives 0x1A and row 31 gives
    // 0x2C. The cases take both ends and the border between the 12 slots and the rows after them.
    for (const Case& c : {Case{0, 3, 0x0D}, Case{1, 5, 0x0E}, Case{12, 0, 0x19}, Case{13, 2, 0x1A},
                          Case{31, 100, 0x2C}}) {
        const PerfChange ch = Set(PerfGrid::Efx, c.row, 0, c.value);
        ASSERT_TRUE(ch.applied) << c.row;
        EXPECT_EQ(Addresses(ch.send).front(), (std::array<std::uint8_t, 4>{1, 0, 0, c.offset}));
        // The image keeps the nine bytes before the message's data, so offset 0x0D of the common
        // is at index 22.
        EXPECT_EQ(model.Image()[9 + c.offset], c.value);
    }
    // The common's own rows stay where they are.
    EXPECT_EQ(Addresses(Set(PerfGrid::Common, 0, 0, 2).send).front(),
              (std::array<std::uint8_t, 4>{1, 0, 0, 0x0C}));
}

// Type 5 ("Enhancer") and type 7 ("Rotary").
TEST_F(PerfModelTest, EfxMemoryKeepsTheLoadTimeValues) {
    // The model remembers slot values by EFX type. The loaded type's values are kept as they were
    // at load; a type met later starts from its defaults. Edits made in between change the image
    // but not this memory, as the steps below check in both directions.
    Bytes perf = CleanPerformance();
    perf[9 + 0x0D] = 5;  // EFX type
    perf[9 + 0x0E] = 90; // slot 1, Sensitivity
    perf[9 + 0x0F] = 30; // slot 2, Mix Level
    Load(AreaPerformance, perf);
    EXPECT_EQ(model.RowName(PerfGrid::Efx, 1), "EFX:Sensitivity ¹");

    Set(PerfGrid::Efx, 1, 0, 17); // edited; not remembered
    const PerfChange to7 = Set(PerfGrid::Efx, kPerfEfxTypeRow, 0, 7);
    EXPECT_TRUE(to7.efxLabelsChanged);
    // A type change resends the slots as well, since they have new meanings and new values. The
    // type goes first at 0x0D, then slots 1-12 up to 0x19, so the slot values reach an instrument
    // already set to the new type.
    ASSERT_EQ(MessageCount(to7.send), 13u); // the type, then slots 1-12
    EXPECT_EQ(Addresses(to7.send)[0][3], 0x0D);
    EXPECT_EQ(Addresses(to7.send)[12][3], 0x19);
    // Type 7 was not in the loaded data, so its slots take the defaults. Slot 1 must not keep the
    // 17 edited under type 5.
    const std::array<int, 12> rotary{39, 39, 121, 121, 0, 10, 10, 127, 127, 127, 127, 0};
    for (int s = 1; s <= 12; ++s) {
        EXPECT_EQ(model.Value({PerfGrid::Efx, s, 0}), rotary[static_cast<std::size_t>(s - 1)]) << s;
    }
    EXPECT_EQ(model.RowName(PerfGrid::Efx, 1), "EFX:Hi Slow Rate [Hz]");

    Set(PerfGrid::Efx, 3, 0, 5); // an edit of type 7 is not remembered either
    Set(PerfGrid::Efx, kPerfEfxTypeRow, 0, 5);
    // Back in type 5, slot 1 is the loaded 90 and not the edited 17. Type 7's slot 3 likewise
    // returns to its default 121 rather than to the edited 5.
    EXPECT_EQ(model.Value({PerfGrid::Efx, 1, 0}), 90);
    EXPECT_EQ(model.Value({PerfGrid::Efx, 2, 0}), 30);
    Set(PerfGrid::Efx, kPerfEfxTypeRow, 0, 7);
    EXPECT_EQ(model.Value({PerfGrid::Efx, 3, 0}), 121);
}

TEST_F(PerfModelTest, AnEfxSlotOutOfRangeAtLoadTakesTheDefault) {
    Bytes perf = CleanPerformance();
    perf[9 + 0x0D] = 5;  // Enhancer
    perf[9 + 0x10] = 40; // slot 3, Lo Gain 0-30
    const PerfLoadResult r = Load(AreaPerformance, perf);
    // An EFX slot is corrected to the type's default, 15, while the other rows take their minimum,
    // which would be 0 here.
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(model.Value({PerfGrid::Efx, 3, 0}), 15);
    // Switching away and back shows that the corrected 15 was remembered. The range check must
    // therefore come before the values are stored for the type, or the 40 would return.
    Set(PerfGrid::Efx, kPerfEfxTypeRow, 0, 0);
    Set(PerfGrid::Efx, kPerfEfxTypeRow, 0, 5);
    EXPECT_EQ(model.Value({PerfGrid::Efx, 3, 0}), 15);
}

TEST_F(PerfModelTest, OutOfRangeValuesAreReplacedByMinAndCounted) {
    Bytes perf = CleanPerformance();
    SetPart(perf, 0, 3, 20);      // channel, column 2
    SetPart(perf, 4, 3, 0x7F);    // Out Send: in range
    perf[PartIndex(5, 0x0A)] = 9; // Output Assign 0-4: not shown, not checked
    perf[9 + 0x0D] = 45;          // EFX type 0-39
    testing::SetName(perf, "Errors");
    // Positions for WriteImageValue count from 1, so data offset 0x2D is at 10 + 0x2D here, while
    // indexing the bytes directly takes 9 + offset.
    WriteImageValue(perf, 10 + 0x2D, 2, 10); // tempo 20-250
    const PerfLoadResult r = Load(AreaPerformance, perf);
    // The three are the channel 20, the EFX type 45 and the tempo 10. Out Send is in range, and
    // Output Assign is not among the rows shown, so its 9 is neither counted nor changed at load.
    EXPECT_EQ(r.errors, 3);
    EXPECT_EQ(model.ErrorCount(), 3);
    EXPECT_EQ(Part(0, 3), 0);
    EXPECT_EQ(model.EfxType(), 0);
    EXPECT_EQ(model.Value({PerfGrid::Common, 1, 0}), 20);
    EXPECT_EQ(model.Image()[PartIndex(5, 0x0A)], 9);
    // Corrected values are only counted. A dialog appears for data that can't be loaded at all.
    EXPECT_TRUE(dialogs.messages.empty());
    // Showing Output Assign in a choosable column checks it then.
    const PerfChange c = model.SetChoosableColumn(0, 3);
    // The first choosable column is column 5 of the parts grid, and it now shows row 3.
    EXPECT_EQ(model.Columns()[5], 3);
    EXPECT_EQ(model.Image()[PartIndex(5, 0x0A)], 0);
    // Part index 5 has the address byte 0x15. Just the corrected part is sent, and the correction
    // raises the error count from 3 to 4.
    EXPECT_EQ(Addresses(c.send), (std::vector<std::array<std::uint8_t, 4>>{{1, 0, 0x15, 0x0A}}));
    EXPECT_EQ(model.ErrorCount(), 4);
    EXPECT_EQ(model.CellText(5, 5), "MIX");
}

TEST_F(PerfModelTest, InvalidDataLoadsAnAllZeroPerformance) {
    struct Case {
        int kind;
        std::size_t length;
    };
    // Each case breaks one condition: a kind that is no performance, a length one byte short, a
    // performance with no parts behind it, a bank too short or empty, and a good length under kind
    // 0.
    for (const Case& c :
         {Case{AreaPatch, 645}, Case{AreaPerformance, 670}, Case{AreaPerfParts, 671},
          Case{AreaPerfBank, 100}, Case{AreaPerfBank, 0}, Case{0, 671}}) {
        ScriptedDialogs d;
        PerformanceModel m;
        const PerfLoadResult r = m.Load(c.kind, Bytes(c.length, 0x41), d);
        EXPECT_EQ(d.messages, std::vector<std::string>{kInvalidPerformanceData}) << c.kind;
        EXPECT_EQ(m.Mode(), AreaPerformance);
        // The loaded image stays all zero while the working image has its tempo raised to the
        // minimum. The correction must not alter the loaded copy.
        EXPECT_EQ(m.LoadedImage(), Bytes(671, 0));
        EXPECT_EQ(r.errors, 1); // the tempo, 0, now its Min
        EXPECT_EQ(m.Value({PerfGrid::Common, 1, 0}), 20);
        Bytes corrected(671, 0);
        // The minimum tempo 20 is 0x14, stored as the nibbles 01 and 04. Nothing else changes, and
        // the header bytes stay 0: the zero performance is not framed at load.
        corrected[9 + 0x2D] = 0x01;
        corrected[9 + 0x2E] = 0x04;
        EXPECT_EQ(m.Image(), corrected);
    }
}

TEST_F(PerfModelTest, EveryModelsPerformanceLoads) {
    for (const int model_ : {ModelJV1080, ModelXP50, ModelJV2080}) {
        Bytes perf = testing::MakePerformance(model_, 1, 0);
        testing::SetName(perf, "Model " + std::to_string(model_));
        ScriptedDialogs d;
        PerformanceModel m;
        m.Load(AreaPerformance, perf, d);
        EXPECT_TRUE(d.messages.empty());
        // Dumps of the other models are turned into the 671-byte layout at load, so the rest of
        // the editor deals with one set of positions.
        EXPECT_EQ(m.Image().size(), 671u);
        EXPECT_EQ(m.TrimmedName(), "Model " + std::to_string(model_));
        // Part 16's first data byte came from the right place.
        const std::size_t part = static_cast<std::size_t>(DumpSize(model_, AreaPerfPart));
        // The source is read with its own model's message lengths, because the parts of another
        // model may start elsewhere. Inside the part, data offset 6 is then compared with the same
        // offset in the converted image.
        const std::size_t common = static_cast<std::size_t>(DumpSize(model_, AreaPerfCommon));
        EXPECT_EQ(m.Image()[PartIndex(15, 0x06)], perf[common + 15 * part + 9 + 6]);
        // Framed again with its own addresses, every message is a valid DT1.
        Bytes framed = m.Image();
        // Conversion does not promise valid headers or checksums, so a copy is framed before its
        // messages are checked. Framing gives it the address of user performance 1 and leaves the
        // model's own image alone.
        ASSERT_TRUE(FramePerformanceImage(framed));
        for (std::size_t pos = 0, n = 0; pos < framed.size(); pos += n) {
            n = NextMessageLength(framed, pos);
            ASSERT_GT(n, 0u);
            EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(framed).subspan(pos, n))) << pos;
        }
        EXPECT_EQ(framed[6], 0x00); // user performance 1
        EXPECT_EQ(framed[5], 0x10);
    }
}

TEST_F(PerfModelTest, ABankOf40Loads32Numbered) {
    Bytes bank;
    for (int n = 1; n <= 40; ++n) {
        // Twelve characters of name and the closing zero that snprintf writes.
        char name[13];
        std::snprintf(name, sizeof name, "Perf %02d", n);
        // The user number must stay in 1-32, so entry 33 is addressed as 1 again. The limit under
        // test is the number of entries, not their addresses.
        const Bytes p = CleanPerformance(name, 1 + (n - 1) % 32);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    Load(AreaPerfBank, bank);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{kTooManyPerformances});
    EXPECT_EQ(model.Mode(), AreaPerfBank);
    // The first 32 are kept and the rest dropped, with one message for the whole load. Entry texts
    // have a two-digit number and the name padded to 12 characters, while TrimmedName leaves the
    // padding out.
    ASSERT_EQ(model.BankCount(), 32);
    EXPECT_EQ(model.BankEntries().front(), "01. Perf 01     ");
    EXPECT_EQ(model.BankEntries().back(), "32. Perf 32     ");
    EXPECT_EQ(model.TrimmedName(), "Perf 01");
    EXPECT_EQ(model.BankIndex(), 0);
}

TEST_F(PerfModelTest, ABankOfOlderPerformancesIsConverted) {
    Bytes bank;
    for (int n = 1; n <= 3; ++n) {
        Bytes p = testing::MakePerformance(ModelJV1080, n, 0);
        testing::SetName(p, "Old " + std::to_string(n));
        bank.insert(bank.end(), p.begin(), p.end());
    }
    Load(AreaPerfBank, bank);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(model.BankCount(), 3);
    // The third name reads correctly only if the bank was cut at the older model's length; a wrong
    // length would shift each later entry further.
    EXPECT_EQ(model.BankEntries()[2], "03. Old 3       ");
}

TEST_F(PerfModelTest, BankEntriesFollowEditsAndSwitches) {
    Bytes bank;
    for (int n = 1; n <= 3; ++n) {
        const Bytes p = CleanPerformance("Bank " + std::to_string(n), n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    Load(AreaPerfBank, bank);
    // Sync returns true only when it changes the entry's text or data, so a caller can tell
    // whether the list needs redrawing. Before any edit there is nothing to write back.
    EXPECT_FALSE(model.SyncBankEntry());
    model.Apply(PerfSetName{"Renamed"});
    EXPECT_TRUE(model.SyncBankEntry());
    EXPECT_EQ(model.BankEntries()[0], "01. Renamed     ");
    EXPECT_TRUE(model.ExtraChanged());

    // Choosing another entry replaces the image being edited, so the current one has to be stored
    // in the bank first. The return to entry 0 shows that the rename survived.
    ASSERT_TRUE(model.SelectBankEntry(2));
    EXPECT_EQ(model.TrimmedName(), "Bank 3");
    EXPECT_EQ(model.BankIndex(), 2);
    ASSERT_TRUE(model.SelectBankEntry(0));
    EXPECT_EQ(model.TrimmedName(), "Renamed"); // written back when left
    // Entries count from 0, so 3 is just past the end of a bank of three. The selection is
    // refused.
    EXPECT_FALSE(model.SelectBankEntry(3));

    // A single performance takes the place of the one being edited; the bank stays.
    Load(AreaPerformance, CleanPerformance("Dropped"));
    // The mode depends on what was open before, not only on the kind loaded: a single performance
    // does not close the bank.
    EXPECT_EQ(model.Mode(), AreaPerfBank);
    EXPECT_EQ(model.BankCount(), 3);
    EXPECT_EQ(model.TrimmedName(), "Dropped");
}

TEST_F(PerfModelTest, PartNamesInModeFourIncludingTheRhythmSet) {
    Load(AreaPerfParts, PerformanceWithParts("Power Kit"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(model.Mode(), AreaPerfParts);
    EXPECT_EQ(model.CellText(0, 1), "Patch 1");
    EXPECT_EQ(model.CellText(9, 1), "Power Kit");
    EXPECT_EQ(model.CellText(15, 1), "Patch 16");
    // Part 10 holds a rhythm set of 4439 bytes in place of a 645-byte patch. Code that walks the
    // parts has to take the length from the part, since the stride is not constant.
    EXPECT_EQ(model.PartPatch(9).size(), 4439u);
}

TEST_F(PerfModelTest, PatchSourceLabels) {
    WaveCards cards;
    ASSERT_TRUE(cards.pcm.AddCard(5, "Piano Card"));
    ASSERT_TRUE(cards.expansion.AddCard(2, "Orchestral"));
    // The model gets the cards by pointer. `cards` is declared first and so is destroyed after the
    // model.
    PerformanceModel m(kDefaultSysExHeader, &cards);
    struct Case {
        int type, id, number; // number 0-based, two nibbles
        std::string label;
    };
    // Type 0 is built in, 1 a PCM card and 2 an expansion board. An entered card name wins over
    // the standard label: expansion 2 shows "Orchestral", while 12, which has none, shows
    // "SR-JV80-12". The number is shown plus one, and 255 is the last that counts.
    const Case cases[] = {
        {0, 0, 0, "USER : 001"},       {0, 1, 127, "USER : 128"},
        {0, 2, 5, "CARD : 006"},       {0, 3, 0, "Preset-A : 001"},
        {0, 4, 1, "Preset-B : 002"},   {0, 5, 2, "Preset-C : 003"},
        {0, 6, 127, "GM : 128"},       {0, 7, 10, "Preset-E : 011"},
        {0, 8, 0, "Pr-008 : 001"},     {0, 120, 255, "Pr-120 : 256"},
        {1, 5, 3, "Piano Card : 004"}, {1, 7, 0, "SO-PCM1-07 : 001"},
        {1, 0, 0, "PCM-000 : 001"},    {1, 100, 0, "PCM-100 : 001"},
        {2, 2, 9, "Orchestral : 010"}, {2, 12, 0, "SR-JV80-12 : 001"},
        {2, 127, 0, "EXP-127 : 001"},  {3, 1, 0, "<unknown> : 001"},
        {0, 0, 256, "<unknown>"},      {0, 0, 16 * 127 + 127, "<unknown>"},
    };
    for (const Case& c : cases) {
        Bytes perf = CleanPerformance();
        perf[PartIndex(6, 2)] = static_cast<std::uint8_t>(c.type);
        perf[PartIndex(6, 3)] = static_cast<std::uint8_t>(c.id);
        // The number is two nibbles, high one first: 127 is stored as 7 and 15, 255 as 15 and 15.
        // 256 puts 16 in the high byte, which is more than a nibble holds, so the text is unknown
        // without a number.
        perf[PartIndex(6, 4)] = static_cast<std::uint8_t>(c.number / 16);
        perf[PartIndex(6, 5)] = static_cast<std::uint8_t>(c.number % 16);
        m.Load(AreaPerformance, perf, dialogs);
        EXPECT_EQ(m.CellText(6, 1), c.label) << c.type << " " << c.id << " " << c.number;
    }
}

TEST_F(PerfModelTest, CurrentPartAndGridTexts) {
    Load(AreaPerformance, CleanPerformance());
    EXPECT_EQ(model.CurrentPartText(2), " Part 3 / Ch.3");
    // Channels are stored from 0 and shown from 1, so the stored 9 reads as 10. The header text
    // and the grid cell must both follow the edit.
    Set(PerfGrid::Parts, kPartChannelRow, 2, 9);
    EXPECT_EQ(model.CurrentPartText(2), " Part 3 / Ch.10");
    EXPECT_EQ(model.CellText(2, 2), "10");
    EXPECT_EQ(model.CellText(2, 3), "100");
    EXPECT_EQ(model.CellText(2, 4), "0"); // pan 64
    EXPECT_EQ(model.RowName(PerfGrid::Common, 1), "Default tempo");
    EXPECT_EQ(model.RowName(PerfGrid::Efx, 13), "EFX:Output Assign");
    EXPECT_EQ(PerformanceModel::RowCount(PerfGrid::Common), 7);
    EXPECT_EQ(model.ListEntries({PerfGrid::Parts, 3, 0}),
              (std::vector<std::string>{" MIX", " EFX", " OUT 1", " OUT 2", " PATCH"}));
    const auto tempo = model.ListEntries({PerfGrid::Common, 1, 0});
    // Every tempo from 20 to 250 has an entry: 250 - 20 + 1 = 231. List index 0 therefore stands
    // for the minimum 20 and not for the value 0.
    ASSERT_EQ(tempo.size(), 231u);
    EXPECT_EQ(tempo.front(), " 20");
    // EFX slots list the current type's texts.
    Set(PerfGrid::Efx, kPerfEfxTypeRow, 0, 16); // Stereo Delay
    EXPECT_EQ(model.ListEntries({PerfGrid::Efx, 7, 0}).back(), " ---");
}

// Places 1..16 after the move, by the part (1-based) that each now holds.
std::vector<int> PlacesByVolume(const PerformanceModel& m) {
    // Volume serves as a label here. The caller sets it to the part number before the move, so
    // reading it place by place tells which part ended up where.
    std::vector<int> out;
    for (int k = 0; k < 16; ++k) {
        out.push_back(m.Value({PerfGrid::Parts, 1, k}));
    }
    return out;
}

TEST_F(PerfModelTest, MovingAPartLeavesPart10InPlace) {
    struct Case {
        int from, to; // 1-based
        std::vector<int> places;
    };
    // Part 10 is taken out of the order, the part is moved among the other 15, and part 10 is put
    // back in its place. With 12 to 5, parts 5-8 move to places 6-9, and part 9 jumps over place
    // 10 to 11.
    const Case cases[] = {
        {12, 5, {1, 2, 3, 4, 12, 5, 6, 7, 8, 10, 9, 11, 13, 14, 15, 16}},
        {5, 12, {1, 2, 3, 4, 6, 7, 8, 9, 11, 10, 12, 5, 13, 14, 15, 16}},
        {1, 2, {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {16, 1, {16, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        Bytes perf = CleanPerformance();
        for (int k = 0; k < 16; ++k) {
            // Distinct volumes are needed because the parts of CleanPerformance are otherwise
            // alike except for the channel.
            SetPart(perf, 1, k, k + 1); // volume = part number
        }
        Load(AreaPerformance, perf);
        // The cases are written from 1 for reading, and the edit takes indexes from 0.
        const PerfChange ch = model.Apply(PerfMovePart{c.from - 1, c.to - 1});
        ASSERT_TRUE(ch.applied);
        EXPECT_EQ(PlacesByVolume(model), c.places) << c.from << " to " << c.to;
        EXPECT_TRUE(model.ExtraChanged());
        EXPECT_TRUE(ch.partsRefilled);
        EXPECT_TRUE(ch.askPartNames);
        // A move changes many parts at once, so the whole performance is sent instead of single
        // parameters.
        EXPECT_EQ(ch.send, model.SendBytes());
    }
    // Index 9 is part 10, which can be neither moved nor displaced. A move onto its own place is
    // also refused, and none of the three may mark the performance as changed.
    for (const auto& [from, to] : {std::pair{9, 3}, std::pair{3, 9}, std::pair{3, 3}}) {
        Load(AreaPerformance, CleanPerformance());
        EXPECT_FALSE(model.Apply(PerfMovePart{from, to}).applied);
        EXPECT_FALSE(model.ExtraChanged());
    }
}

TEST_F(PerfModelTest, MovingAPartInModeFourTakesItsPatch) {
    Load(AreaPerfParts, PerformanceWithParts());
    const PerfChange ch = model.Apply(PerfMovePart{11, 4});
    ASSERT_TRUE(ch.applied);
    // The names are in the loaded patches, so the instrument need not be asked. Without parts, as
    // in the test before, the same move does ask.
    EXPECT_FALSE(ch.askPartNames);
    EXPECT_EQ(model.CellText(4, 1), "Patch 12");
    EXPECT_EQ(model.CellText(9, 1), "Drum Kit");
    // Place 11 now holds part 9: the patches skip place 10 just as the settings do, or a part's
    // settings would end up with another part's sound.
    EXPECT_EQ(model.CellText(10, 1), "Patch 9");
    EXPECT_EQ(model.Value({PerfGrid::Parts, kPartChannelRow, 4}), 11); // its settings came along
    // The part message's own address stays that of its place.
    EXPECT_EQ(model.Image()[kPerfCommonLength + 4 * kPerfPartLength + 7], 0x14);
}

TEST_F(PerfModelTest, SendInModeFourOrder) {
    Load(AreaPerfParts, PerformanceWithParts());
    const auto a = Addresses(model.SendBytes());
    // 17 messages for the performance, 5 for each of the 15 patches and 65 for the rhythm set make
    // 157. The performance goes first, then the parts in order.
    ASSERT_EQ(a.size(), 17u + 15u * 5u + 65u);
    EXPECT_EQ(a[0], (std::array<std::uint8_t, 4>{0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(a[16], (std::array<std::uint8_t, 4>{0x01, 0x00, 0x1F, 0x00}));
    std::size_t i = 17;
    for (int part = 0; part < 16; ++part) {
        if (part == 9) {
            // A rhythm set is its common and 64 keys, at 23 to 62 in hex: 0x23 + 63 = 0x62. It
            // takes 65 messages, so the index has to step by 65 here and by 5 for a patch's common
            // and four tones.
            EXPECT_EQ(a[i], (std::array<std::uint8_t, 4>{0x02, 0x09, 0x00, 0x00}));
            EXPECT_EQ(a[i + 1], (std::array<std::uint8_t, 4>{0x02, 0x09, 0x23, 0x00}));
            EXPECT_EQ(a[i + 64], (std::array<std::uint8_t, 4>{0x02, 0x09, 0x62, 0x00}));
            i += 65;
        } else {
            const auto p = static_cast<std::uint8_t>(part);
            EXPECT_EQ(a[i], (std::array<std::uint8_t, 4>{0x02, p, 0x00, 0x00})) << part;
            EXPECT_EQ(a[i + 4], (std::array<std::uint8_t, 4>{0x02, p, 0x16, 0x00})) << part;
            i += 5;
        }
    }
    // Without parts only the performance.
    Load(AreaPerformance, CleanPerformance());
    EXPECT_EQ(MessageCount(model.SendBytes()), 17u);
}

TEST_F(PerfModelTest, NameIsPaddedCutAndSevenBit) {
    Load(AreaPerformance, CleanPerformance());
    // The byte E9 has its top bit set and can't go into a SysEx message, so it becomes "?". The
    // name is then cut to 12 characters, which leaves "Strings ? an".
    const PerfChange c = model.Apply(PerfSetName{"Strings \xE9 and more"});
    EXPECT_TRUE(c.nameChanged);
    EXPECT_EQ(model.Name(), "Strings ? an");
    // Nine bytes up to the end of the address, 12 characters, the checksum and F7 make 23. The
    // name is sent at full length even when it is shorter, so old characters are overwritten by
    // spaces.
    ASSERT_EQ(c.send.size(), 23u);
    EXPECT_EQ(Bytes(c.send.begin(), c.send.begin() + 9),
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(testing::IsValidRolandMessage(c.send));
    model.Apply(PerfSetName{"Pad"});
    EXPECT_EQ(model.Name(), "Pad         ");
}

TEST_F(PerfModelTest, DragsCarryTheKindAndData) {
    Load(AreaPerfParts, PerformanceWithParts());
    const PerfDrag whole = model.DragPerformance();
    EXPECT_EQ(whole.kind, AreaPerfParts);
    EXPECT_EQ(whole.data.size(), 14785u);
    const PerfDrag settings = model.DragPartSettings(2);
    EXPECT_EQ(settings.kind, AreaPerfPart);
    EXPECT_EQ(settings.channel, 2);
    // Part settings are the 37-byte part message followed by the part's patch when parts are
    // loaded. A receiver can tell from the length whether a patch came along.
    EXPECT_EQ(settings.data.size(), 37u + 645u);
    EXPECT_EQ(model.DragPartSettings(9).data.size(), 37u + 4439u);
    EXPECT_EQ(model.DragPartPatch(3).kind, AreaPatch);
    EXPECT_EQ(model.DragPartPatch(9).kind, AreaRhythm);

    Load(AreaPerformance, CleanPerformance());
    EXPECT_EQ(model.DragPerformance().kind, AreaPerformance);
    EXPECT_EQ(model.DragPerformance().data.size(), 671u);
    EXPECT_EQ(model.DragPartSettings(2).data.size(), 37u);
    // Without loaded parts there is no patch to hand over. Kind 0 marks the drag as empty, while
    // the settings alone can still be dragged.
    EXPECT_EQ(model.DragPartPatch(3).kind, 0);
}

// The record looks as if dragged from a performance editor. `part` is the source part counted from
// 0, and PlanDrop compares it with the target row when the drag comes from the same window.
TransferRecord Record(int kind, int part, Bytes data) {
    TransferRecord r;
    r.origin = RecordOrigin::PerformanceEditor;
    r.kind = static_cast<DumpArea>(kind);
    r.part = part;
    r.data = std::move(data);
    return r;
}

TEST_F(PerfModelTest, DropRulesAndQuestions) {
    using Action = PerfDropPlan::Action;
    Load(AreaPerfParts, PerformanceWithParts());
    const Bytes settings = model.DragPartSettings(2).data;
    struct Case {
        const char* what;
        TransferRecord record;
        // True when the drag began in the window it is dropped on. That turns part settings into a
        // move, which needs no question, and makes a drop on its own row pointless.
        bool fromThis;
        bool partsView;
        // The row under the mouse, from 0. The highlighted row may differ: a rhythm set dropped on
        // row 3 highlights row 9, the only part that can take it, and -1 means no row.
        int target;
        Action action;
        int highlight;
        std::string question;
    };
    const Case cases[] = {
        {"own row", Record(AreaPerfPart, 2, settings), true, true, 2, Action::Refuse, -1, ""},
        {"onto part 10", Record(AreaPerfPart, 2, settings), true, true, 9, Action::Refuse, -1, ""},
        {"from part 10", Record(AreaPerfPart, 9, settings), false, true, 3, Action::Refuse, -1, ""},
        {"move", Record(AreaPerfPart, 2, settings), true, true, 5, Action::Edit, 5, ""},
        {"other window", Record(AreaPerfPart, 2, settings), false, true, 2, Action::Edit, 2,
         "Replace settings of part 3?"},
        {"part 10 onto 10", Record(AreaPerfPart, 9, settings), false, true, 9, Action::Edit, 9,
         "Replace settings of part 10?"},
        {"common view", Record(AreaPerfPart, 2, settings), false, false, 2, Action::Refuse, -1, ""},
        {"patch", Record(AreaPatch, 0, NamedPatch("New Lead")), false, true, 2, Action::Edit, 2,
         "Replace part 3\nwith New Lead?"},
        {"patch, own row", Record(AreaPatch, 2, NamedPatch("New Lead")), true, true, 2,
         Action::Refuse, -1, ""},
        {"patch, other row", Record(AreaPatch, 2, NamedPatch("New Lead")), true, true, 4,
         Action::Edit, 4, "Replace part 5\nwith New Lead?"},
        {"patch on 10", Record(AreaPatch, 0, NamedPatch("New Lead")), false, true, 9,
         Action::Refuse, -1, ""},
        {"short patch", Record(AreaPatch, 0, Bytes(100, 0)), false, true, 2, Action::Refuse, -1,
         ""},
        {"rhythm", Record(AreaRhythm, 0, NamedRhythm("Jazz Kit")), false, true, 3, Action::Edit, 9,
         "Replace part 10\nwith Jazz Kit?"},
        {"own rhythm", Record(AreaRhythm, 9, NamedRhythm("Jazz Kit")), true, true, 9,
         Action::Refuse, -1, ""},
        {"performance", Record(AreaPerformance, 0, CleanPerformance("Other")), false, false, 0,
         Action::LoadPerformance, -1, ""},
        {"own performance", Record(AreaPerformance, 0, CleanPerformance("Other")), true, true, 0,
         Action::Refuse, -1, ""},
        {"broken performance", Record(AreaPerformance, 0, Bytes(670, 0)), false, true, 0,
         Action::Refuse, -1, ""},
        {"empty bank", Record(AreaPerfBank, 0, Bytes{}), false, true, 0, Action::Refuse, -1, ""},
        {"with parts", Record(AreaPerfParts, 0, PerformanceWithParts()), false, true, 0,
         Action::LoadPerformance, -1, ""},
    };
    // PlanDrop only decides, so one loaded model serves all the cases. Nothing is replaced until
    // the caller applies the plan.
    for (const Case& c : cases) {
        const PerfDropPlan plan = model.PlanDrop(c.record, c.fromThis, c.partsView, c.target);
        EXPECT_EQ(plan.action, c.action) << c.what;
        EXPECT_EQ(plan.highlightRow, c.highlight) << c.what;
        EXPECT_EQ(plan.question, c.question) << c.what;
    }
    // Without parts: no patch or rhythm drops; settings still.
    Load(AreaPerformance, CleanPerformance());
    // A patch needs loaded part patches to replace, so it is refused here. Settings belong to the
    // performance itself and are still accepted.
    EXPECT_EQ(model.PlanDrop(Record(AreaPatch, 0, NamedPatch("X")), false, true, 2).action,
              Action::Refuse);
    EXPECT_EQ(model.PlanDrop(Record(AreaPerfPart, 2, settings), false, true, 4).action,
              Action::Edit);
}

TEST_F(PerfModelTest, APerformanceDroppedOnABankAsksFirst) {
    Bytes bank;
    for (int n = 1; n <= 3; ++n) {
        const Bytes p = CleanPerformance("Bank " + std::to_string(n), n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    Load(AreaPerfBank, bank);
    ASSERT_TRUE(model.SelectBankEntry(1));
    const PerfDropPlan plan = model.PlanDrop(
        Record(AreaPerformance, 0, CleanPerformance("  Incoming  ")), false, true, 0);
    EXPECT_EQ(plan.action, PerfDropPlan::Action::LoadPerformance);
    // Only the edited entry is replaced, so the question names it, counted from 1, and the
    // incoming name has its outer spaces removed. Outside a bank a dropped performance loads
    // without a question.
    EXPECT_EQ(plan.question, "Replace performance 2\nwith Incoming?");
    EXPECT_EQ(plan.loadKind, AreaPerformance);
}

TEST_F(PerfModelTest, DroppedPatchesAndRhythmSets) {
    Load(AreaPerfParts, PerformanceWithParts());
    // A JV-1080 patch is converted.
    Bytes old = testing::MakePatch(ModelJV1080, 1, 4);
    testing::SetName(old, "Old Piano");
    const PerfChange p = model.Apply(PerfReplacePartPatch{2, old});
    ASSERT_TRUE(p.applied);
    // The older patch has been converted to the 645 bytes of the JV-2080 layout, so the part can
    // be sent and saved like the others.
    EXPECT_EQ(model.PartPatch(2).size(), 645u);
    EXPECT_EQ(model.CellText(2, 1), "Old Piano");
    EXPECT_EQ(p.partNames, std::vector<int>{2});
    EXPECT_EQ(
        Addresses(p.send),
        (std::vector<std::array<std::uint8_t, 4>>{
            {2, 2, 0, 0}, {2, 2, 0x10, 0}, {2, 2, 0x12, 0}, {2, 2, 0x14, 0}, {2, 2, 0x16, 0}}));
    EXPECT_TRUE(model.ExtraChanged());
    EXPECT_TRUE(model.IsChanged());

    const PerfChange r = model.Apply(PerfReplaceRhythm{NamedRhythm("Jazz Kit")});
    ASSERT_TRUE(r.applied);
    // The rhythm set's 65 messages are flagged as a whole image, unlike a patch's five.
    EXPECT_TRUE(r.wholeImage);
    EXPECT_EQ(model.CellText(9, 1), "Jazz Kit");
    EXPECT_EQ(MessageCount(r.send), 65u);
    EXPECT_EQ(Addresses(r.send).front(), (std::array<std::uint8_t, 4>{2, 9, 0, 0}));

    // Part 10 takes a rhythm set and no patch, even one of the right length. The rhythm set below
    // is one byte short of 4439 and is refused as well.
    EXPECT_FALSE(model.Apply(PerfReplacePartPatch{9, NamedPatch("No")}).applied);
    EXPECT_FALSE(model.Apply(PerfReplaceRhythm{Bytes(4438, 0)}).applied);
}

TEST_F(PerfModelTest, APartViewersPatchIsTakenAsItStandsAndSendsNothing) {
    Load(AreaPerfParts, PerformanceWithParts());
    // The bytes are copied out because the part is replaced below, and this copy is needed to put
    // it back.
    const Bytes same(model.PartPatch(3).begin(), model.PartPatch(3).end());
    EXPECT_FALSE(model.TakePartPatch(3, same).applied) << "nothing new: nothing changed";
    EXPECT_FALSE(model.IsChanged());

    const Bytes edited = NamedPatch("Edited Four");
    const PerfChange c = model.TakePartPatch(3, edited);
    ASSERT_TRUE(c.applied);
    EXPECT_TRUE(c.send.empty()) << "the viewer has sent its own edit";
    EXPECT_EQ(c.partNames, std::vector<int>{3});
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(model.CellText(3, 1), "Edited Four");
    EXPECT_EQ(Bytes(model.PartPatch(3).begin(), model.PartPatch(3).end()), edited);

    // Back to the patch as loaded: the performance is as saved again.
    EXPECT_TRUE(model.TakePartPatch(3, same).applied);
    // Whether anything has changed is found by comparing with the saved copy. A flag set by the
    // first edit could not go back to false when the viewer undoes it.
    EXPECT_FALSE(model.IsChanged()) << "the viewer undid its edit";
    ASSERT_TRUE(model.TakePartPatch(3, edited).applied);
    // Saving moves the point of comparison. From here on the edited patch counts as unchanged and
    // the one loaded first as a change.
    model.MarkSaved(false);
    EXPECT_FALSE(model.IsChanged());
    EXPECT_TRUE(model.TakePartPatch(3, same).changed) << "the saved copy holds the edit now";
    EXPECT_TRUE(model.TakePartPatch(3, edited).applied);
    EXPECT_FALSE(model.IsChanged());

    // Part 10's rhythm set, as the rhythm-set editor holds it.
    const Bytes rhythm(model.PartPatch(kRhythmPart).begin(), model.PartPatch(kRhythmPart).end());
    Bytes other = rhythm;
    // One flipped bit is the smallest difference that must be noticed. The model has to keep the
    // bytes exactly as the editor hands them over.
    other[kDt1DataOffset + 20] ^= 1;
    const PerfChange r = model.TakePartPatch(kRhythmPart, other);
    ASSERT_TRUE(r.applied);
    EXPECT_TRUE(r.send.empty());
    EXPECT_FALSE(r.wholeImage) << "nothing to send: the rhythm editor sent it";
    EXPECT_TRUE(model.IsChanged());
    EXPECT_EQ(Bytes(model.PartPatch(kRhythmPart).begin(), model.PartPatch(kRhythmPart).end()),
              other);
    EXPECT_FALSE(model.TakePartPatch(kRhythmPart, edited).applied) << "a patch is no rhythm set";
    EXPECT_TRUE(model.TakePartPatch(kRhythmPart, rhythm).applied);
    EXPECT_FALSE(model.IsChanged());
    // A change that the parts do not show still counts.
    ASSERT_TRUE(model.Apply(PerfReplacePartPatch{4, NamedPatch("Dropped")}).applied);
    EXPECT_TRUE(model.TakePartPatch(3, same).applied);
    EXPECT_TRUE(model.IsChanged());

    Load(AreaPerformance, CleanPerformance());
    EXPECT_FALSE(model.TakePartPatch(3, edited).applied) << "no part patches loaded";
}

TEST_F(PerfModelTest, SettingsFromAnotherWindow) {
    Load(AreaPerfParts, PerformanceWithParts());
    PerformanceModel other;
    Bytes otherPerf = testing::PerformanceWithParts();
    other.Load(AreaPerfParts, otherPerf, dialogs);
    // A volume of 33 occurs nowhere else, so finding it in the first model proves that the
    // settings came from the other window's part 7.
    other.Apply(PerfSetValue{{PerfGrid::Parts, 1, 6}, 33});
    const PerfDrag drag = other.DragPartSettings(6);

    const PerfChange c = model.Apply(PerfReplacePartSettings{1, drag.data});
    ASSERT_TRUE(c.applied);
    EXPECT_EQ(Part(1, 1), 33);
    // The channel is copied like any other setting: place 2 now plays on channel index 6. Only the
    // part message's address belongs to the place.
    EXPECT_EQ(Part(kPartChannelRow, 1), 6);
    EXPECT_EQ(model.CellText(1, 1), "Patch 7"); // the patch came along
    EXPECT_EQ(c.send, model.SendBytes());
    EXPECT_TRUE(model.ExtraChanged());
    // Only the settings when the data is the part message alone.
    const PerfChange s = model.Apply(
        PerfReplacePartSettings{3, Bytes(drag.data.begin(), drag.data.begin() + kPerfPartLength)});
    ASSERT_TRUE(s.applied);
    EXPECT_EQ(model.CellText(3, 1), "Patch 4");
    // 36 bytes are one short of a part message. Nothing is taken from data that can't hold the
    // full settings.
    EXPECT_FALSE(model.Apply(PerfReplacePartSettings{3, Bytes(36, 0)}).applied);
}

TEST_F(PerfModelTest, UndoRestoresAndSendsWhatDiffers) {
    Load(AreaPerformance, CleanPerformance());
    const Bytes original = model.Image();

    // State gives a snapshot to which the model can return. It is taken before the edit for undo
    // and after it for redo; the same Restore serves both.
    const PerfSnapshot loaded = model.State();
    const PerfChange tempo = Set(PerfGrid::Common, 1, 0, 200);
    const PerfSnapshot edited = model.State();
    const PerfChange undo = model.Apply(PerfRestore{loaded});
    EXPECT_EQ(model.Image(), original);
    // Undo sends the restored tempo, 120 as 07 08, and not the 200 it replaces. One value differs,
    // so one message is enough.
    EXPECT_EQ(undo.send, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x00, 0x2D, 0x07, 0x08,
                                0x43, 0xF7}));
    EXPECT_EQ(undo.values, (std::vector<PerfParam>{{PerfGrid::Common, 1, 0}}));
    const PerfChange redo = model.Restore(edited);
    EXPECT_EQ(model.Value({PerfGrid::Common, 1, 0}), 200);
    EXPECT_EQ(redo.send, tempo.send);

    // A move: the parts whose patch changed are sent whole, the rest by parameter.
    Bytes perf = CleanPerformance();
    perf[PartIndex(2, 3)] = 3; // part 3 plays Preset-A
    Load(AreaPerformance, perf);
    const Bytes beforeMove = model.Image();
    const PerfSnapshot unmoved = model.State();
    // Part 3 goes to place 1, and parts 1 and 2 move down. Only part 3 plays Preset-A, so undoing
    // changes the patch at places 1 and 3, while place 2 swaps one equal patch for another.
    const PerfChange move = model.Apply(PerfMovePart{2, 0});
    ASSERT_TRUE(move.applied);
    EXPECT_TRUE(model.ExtraChanged());
    // The snapshot does not follow the model: its flag is still false after the move, so restoring
    // it can clear the model's flag.
    EXPECT_FALSE(unmoved.extraChanged);
    EXPECT_EQ(model.CellText(0, 1), "Preset-A : 001");
    const PerfChange back = model.Restore(unmoved);
    EXPECT_FALSE(model.ExtraChanged());
    EXPECT_EQ(model.Image(), beforeMove);
    EXPECT_EQ(model.CellText(2, 1), "Preset-A : 001");
    EXPECT_TRUE(back.askPartNames);
    // Places 1 and 3 play other patches again: whole messages; place 2 only its channel.
    EXPECT_EQ(Addresses(back.send), (std::vector<std::array<std::uint8_t, 4>>{
                                        {1, 0, 0x10, 0}, {1, 0, 0x11, 0x01}, {1, 0, 0x12, 0}}));
    // Only places 1 and 3 are listed, since their patches changed and their names must be fetched
    // again. Place 2 keeps its name.
    EXPECT_EQ(back.partNames, (std::vector<int>{0, 2}));
    // Undoing a dropped patch sends the old patch again.
    Load(AreaPerfParts, PerformanceWithParts());
    const PerfSnapshot undropped = model.State();
    ASSERT_TRUE(model.Apply(PerfReplacePartPatch{4, NamedPatch("Dropped")}).applied);
    const PerfChange undrop = model.Apply(PerfRestore{undropped});
    EXPECT_EQ(model.CellText(4, 1), "Patch 5");
    EXPECT_EQ(undrop.partNames, std::vector<int>{4});
    // Only the part whose patch differs is sent, as a patch's five messages, and not the whole
    // performance with its parts.
    EXPECT_EQ(MessageCount(undrop.send), 5u);
    EXPECT_FALSE(model.IsChanged());
}

TEST_F(PerfModelTest, PartNameRequestsAndAnswers) {
    const Bytes requests = PartNameRequests(kDefaultSysExHeader);
    ASSERT_EQ(requests.size(), 16u * 15u);
    // A data request has the command 11 and, after the address, a four-byte size: 0C asks for the
    // 12 characters of the name. Address and size add up to 2 + 12 = 14, so the checksum is 114 =
    // 0x72.
    EXPECT_EQ(Bytes(requests.begin(), requests.begin() + 15),
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x11, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C,
                     0x72, 0xF7}));
    // The 16th request starts at 15 * 15, and byte 6 in it is the part's address byte, 0x0F.
    // Requests are built for all 16 parts, part 10 included.
    EXPECT_EQ(requests[15 * 15 + 6], 0x0F);

    Bytes answer;
    for (int k = 0; k < 16; ++k) {
        std::string name = "  Name " + std::to_string(k + 1);
        name.resize(12, ' ');
        const Bytes m = BuildDt1(kDefaultSysExHeader, {2, static_cast<std::uint8_t>(k), 0, 0},
                                 Bytes(name.begin(), name.end()));
        answer.insert(answer.end(), m.begin(), m.end());
    }
    // Each answer is 9 + 12 + 2 = 23 bytes, so 16 of them make 368. The leading and trailing
    // spaces put into the names are gone in the result.
    ASSERT_EQ(answer.size(), kPartNameAnswerLength);
    const auto names = PartNamesFromAnswer(answer);
    ASSERT_TRUE(names);
    EXPECT_EQ((*names)[0], "Name 1");
    EXPECT_EQ((*names)[15], "Name 16");

    Bytes corrupt = answer;
    // This is a character in the fifth answer's name, whose checksum is left as it was. One bad
    // message makes the whole answer invalid; no partial list is returned.
    corrupt[23 * 4 + 12] ^= 1; // a checksum no longer right
    EXPECT_FALSE(PartNamesFromAnswer(corrupt));
    Bytes swapped = answer;
    // Both messages are still valid by themselves, but their addresses no longer match their
    // places. Accepting them by position would give parts 1 and 2 each other's names.
    std::swap_ranges(swapped.begin(), swapped.begin() + 23, swapped.begin() + 23);
    EXPECT_FALSE(PartNamesFromAnswer(swapped));
    // 367 bytes are one short, so the last message has lost its F7.
    EXPECT_FALSE(PartNamesFromAnswer(ByteView(answer).first(367)));
}

TEST(FindPerfParamTest, NamesAsTheSheetPrintsThem) {
    struct Case {
        std::string section, name;
        // Slot names depend on the EFX type, so a lookup needs the type to find "Sensitivity".
        // Rows with fixed names are found whatever it is.
        int efxType;
        std::optional<PerfParam> param;
    };
    // A name must match in full, though upper and lower case are equal. A part number must be 1-16
    // without a leading zero, so "Part 03" and "Part 17" find nothing; "Volume" alone is no row.
    // The index returned counts from 0: "Part 3" gives 2.
    const Case cases[] = {
        {"Common", "Default tempo", 0, PerfParam{PerfGrid::Common, 1, 0}},
        {"Common", "EFX Source C", 0, PerfParam{PerfGrid::Common, 6, 0}},
        {"EFX", "EFX:Type", 0, PerfParam{PerfGrid::Efx, 0, 0}},
        {"EFX", "EFX:Sensitivity ¹", 5, PerfParam{PerfGrid::Efx, 1, 0}},
        {"EFX", "EFX:Parameter 6", 5, PerfParam{PerfGrid::Efx, 6, 0}},
        {"EFX", "Reverb:Feedback", 5, PerfParam{PerfGrid::Efx, 31, 0}},
        {"Part 3", "Part Volume", 0, PerfParam{PerfGrid::Parts, 1, 2}},
        {"Part 16", "EFX Source", 0, PerfParam{PerfGrid::Parts, 21, 15}},
        {"Part 17", "Part Volume", 0, std::nullopt},
        {"Part 03", "Part Volume", 0, std::nullopt},
        {"Part 3", "Volume", 0, std::nullopt},
        {"EFX", "EFX:", 5, std::nullopt},
        {"Common", "Name", 0, std::nullopt},
        {"Tone 1", "Wave name", 0, std::nullopt},
        {"part 3", "PART VOLUME", 0, PerfParam{PerfGrid::Parts, 1, 2}},
        {"efx", "efx:sensitivity ¹", 5, PerfParam{PerfGrid::Efx, 1, 0}},
        {"Part ", "Part Volume", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindPerfParam(c.section, c.name, c.efxType), c.param) << c.section << c.name;
    }
}

} // namespace
} // namespace orvex
