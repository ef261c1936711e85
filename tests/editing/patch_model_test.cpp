// The patch-edit model: every byte rule of a linked edit, loading with correction, the EFX
// memory, the name and tone rules, and the restore an undo uses.
#include "editing/patch_fixture.h"
#include "engine/editing/patch_model.h"
#include "engine/editing/value_rules.h"
#include "engine/params/display_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

using testing::CleanPatch;

// Takes ints so that the expected messages can be written as plain hex literals; each one is cast
// to a byte here, since a braced list would not narrow a non-constant int by itself.
Bytes Hex(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) {
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return out;
}

// Gives a test a model that already holds a patch. cards is declared before model because members
// are built in declaration order and model's initializer uses it.
struct Loaded {
    WaveCards cards;
    PatchModel model{kDefaultSysExHeader, cards};
    // origin, part and channel are zero-based or raw record values: part 2 is shown as Part 3. The
    // defaults load to the temporary patch on channel 1.
    explicit Loaded(const Bytes& patch, int origin = 1, int part = 0, int channel = 0) {
        const LoadResult r = model.Load(patch, static_cast<RecordOrigin>(origin), part, channel);
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot
        // use it. A failed load is therefore reported, and the test still runs on.
        EXPECT_TRUE(r.ok()) << r.message;
    }
};

// A linked edit sends exactly one DT1 with the parameter's address and data.
struct EditCase {
    // Printed when a check fails, to tell which row of the table it was.
    const char* what;
    PatchParam param;
    int value;
    int origin, part; // the transfer record's origin and part: part mode for origin 4
    // The whole message from F0 to F7, so a wrong address, nibble split or checksum each shows up.
    Bytes expected;
};

class LinkedEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(LinkedEdit, SendsTheSingleParameterMessage) {
    const EditCase& c = GetParam();
    Loaded l(CleanPatch(), c.origin, c.part);
    // Apply both stores the value and returns the bytes to send; the checks below cover the two
    // sides separately.
    const PatchChange change = l.model.Apply(SetValueEdit{c.param, c.value});
    EXPECT_EQ(change.send, c.expected) << c.what;
    EXPECT_EQ(l.model.GetParamValue(c.param), c.value) << c.what;
    // This holds only if the case's value differs from the one CleanPatch wrote, so a new case
    // must not use a row's starting value.
    EXPECT_TRUE(l.model.IsChanged());
}

// Bytes 5 to 8 are the address, then come the data, the checksum and F7. The checksum brings
// address plus data to a multiple of 128: for tone 3, 03+00+15+00+64 is 7Ch = 124, which leaves
// 04. Row 127 sits at offset 80h because the wave name in row 3 takes two bytes and shifts the
// rows after it; 14h plus the carry gives 15h 00h. Two-nibble values go high nibble first: 200 is
// C8h, sent as 0C 08. In part mode the address starts 02, then the zero-based part.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LinkedEdit,
    ::testing::Values(
        // Tone 3's block is 14h; offset 80h carries into the third address byte.
        EditCase{"reverb send of tone 3",
                 {GridTones, 127, 3},
                 100,
                 1,
                 0,
                 Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x15, 0x00, 0x64, 0x04, 0xF7})},
        EditCase{
            "two-nibble wave name",
            {GridTones, 3, 1},
            200,
            1,
            0,
            Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x10, 0x03, 0x0C, 0x08, 0x56, 0xF7})},
        EditCase{"common row in part mode (part 3)",
                 {GridCommon, 1, 0},
                 100,
                 4,
                 2,
                 Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x02, 0x02, 0x00, 0x2E, 0x64, 0x6A, 0xF7})},
        EditCase{
            "two-nibble default tempo 250",
            {GridCommon, 0, 0},
            250,
            1,
            0,
            Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x00, 0x2C, 0x0F, 0x0A, 0x38, 0xF7})},
        EditCase{"reverb send of the EFX block",
                 {GridEfx, 16, 0},
                 127,
                 1,
                 0,
                 Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x00, 0x1C, 0x7F, 0x62, 0xF7})},
        EditCase{"part 10 is the rhythm part: patch mode",
                 {GridTones, 0, 4},
                 1,
                 4,
                 9,
                 Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x16, 0x00, 0x01, 0x66, 0xF7})}));

TEST(PatchModel, UnitIdGivesTheDeviceByte) {
    WaveCards cards;
    PatchModel model(MakeSysExHeader(20), cards);
    ASSERT_TRUE(model.Load(CleanPatch(), RecordOrigin::MainWindow, 0, 0).ok());
    const Bytes m = model.Apply(SetValueEdit{{GridCommon, 1, 0}, 5}).send;
    // Stops the test before m[2] could be read from a message that is too short.
    ASSERT_GE(m.size(), 3u);
    // The device byte is one less than the unit ID: 20 becomes 19, which is 13h.
    EXPECT_EQ(m[2], 0x13);
}

TEST(PatchModel, RangeClampsKeepLowerAtOrBelowUpper) {
    Loaded l(CleanPatch());
    PatchModel& m = l.model;
    // Upper goes down to 100 first, so that the lower limit of 110 has something to run into. The
    // edited side is the one that gives way; the other bound stays where it is.
    m.Apply(SetValueEdit{{GridTones, kVelocityUpperRow, 2}, 100});
    m.Apply(SetValueEdit{{GridTones, kVelocityLowerRow, 2}, 110});
    EXPECT_EQ(m.GetParamValue({GridTones, kVelocityLowerRow, 2}), 100);
    m.Apply(SetValueEdit{{GridTones, kVelocityLowerRow, 2}, 40});
    // The mirror case: 20 lies below the lower limit of 40, so upper stops at 40.
    m.Apply(SetValueEdit{{GridTones, kVelocityUpperRow, 2}, 20});
    EXPECT_EQ(m.GetParamValue({GridTones, kVelocityUpperRow, 2}), 40);
    m.Apply(SetValueEdit{{GridTones, kKeyUpperRow, 1}, 60});
    const Bytes sent = m.Apply(SetValueEdit{{GridTones, kKeyLowerRow, 1}, 72}).send;
    EXPECT_EQ(m.GetParamValue({GridTones, kKeyLowerRow, 1}), 60);
    // Twelve bytes is a message with one data byte: nine bytes of header and address, the value at
    // index 9, the checksum and F7.
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent[9], 60); // what is sent is what was stored
    // Outside the row's range altogether: Min-Max.
    m.Apply(SetValueEdit{{GridCommon, 4, 0}, 99});
    // The row ends at 12, so 99 is stored as 12 and not refused.
    EXPECT_EQ(m.GetParamValue({GridCommon, 4, 0}), 12);
}

TEST(PatchModel, EfxTypeSwitchSendsTypeThenTwelveSlotsAndRemembersEachType) {
    Bytes patch = CleanPatch();
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 3); // Phaser
    // Zeros in place of the type's Defaults, so that remembered values can be told from Defaults
    // later on.
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        WriteImageValue(patch, PatchEfxParams[static_cast<std::size_t>(s)].pos, 1, 0);
    }
    Loaded l(patch);
    PatchModel& m = l.model;
    // The slot rows take their names from the current EFX type, so the same row is called
    // something else after the switch.
    EXPECT_EQ(m.RowName(GridEfx, 1), "EFX:Manual [Hz] ¹");
    m.Apply(SetValueEdit{{GridEfx, 3, 0}, 99}); // Depth
    const PatchChange toCompressor = m.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, 8});
    EXPECT_TRUE(toCompressor.efxSlotsChanged);
    // One message for the type and one for each of the twelve slots, 12 bytes apiece: 156 bytes.
    // The type has to lead, as the slot values only have a meaning under it.
    ASSERT_EQ(toCompressor.send.size(), 13u * 12u);
    EXPECT_EQ(Bytes(toCompressor.send.begin(), toCompressor.send.begin() + 12),
              Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x00, 0x0C, 0x08, 0x69, 0xF7}));
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        // Message 0 is the type, so slot s starts at 12 * s. Within it, byte 8 is the low address
        // byte, counted up from the type's 0Ch, and byte 9 is the value.
        const std::size_t at = 12u * static_cast<std::size_t>(s);
        EXPECT_EQ(toCompressor.send[at + 8], 0x0C + s) << "slot " << s;
        EXPECT_EQ(toCompressor.send[at + 9], GetEfxTables().Def(8, s).defaultValue)
            << "a type never used shows its Defaults, slot " << s;
    }
    EXPECT_EQ(m.RowName(GridEfx, 1), "EFX:Sustain");
    // Gives type 8 a value of its own before leaving it, to be looked for after the second return.
    m.Apply(SetValueEdit{{GridEfx, 2, 0}, 5});
    m.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, 3});
    EXPECT_EQ(m.GetParamValue({GridEfx, 3, 0}), 99) << "type 3's values come back";
    // Slot 1 was loaded as 0, while the Default of this type's slot 1 is 30. Getting 0 shows that
    // the values from the load are remembered too, not just edited ones.
    EXPECT_EQ(m.GetParamValue({GridEfx, 1, 0}), 0);
    m.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, 8});
    EXPECT_EQ(m.GetParamValue({GridEfx, 2, 0}), 5) << "and type 8's";
}

TEST(PatchModel, LoadCorrectsOutOfRangeValuesAndCountsThem) {
    Bytes patch = CleanPatch();
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 45);
    {
        Loaded l(patch);
        // One error, not thirteen: the type falls back to 0, and CleanPatch already holds the slot
        // Defaults of type 0, so no slot needs correcting.
        EXPECT_EQ(l.model.ErrorCount(), 1);
        EXPECT_EQ(l.model.EfxType(), 0);
        EXPECT_TRUE(l.model.IsChanged()) << "the clean copy is the data before the corrections";
        EXPECT_EQ(l.model.CleanCopy(), patch);
        EXPECT_EQ(l.model.Reference(), l.model.Image()) << "Compare plays the corrected patch";
        // Saving takes the corrected image as the new clean copy, which ends the difference that
        // the load itself had made.
        l.model.MarkSaved();
        EXPECT_FALSE(l.model.IsChanged());
    }
    // A valid type again, so that the slots are now checked against the ranges of type 3. Each of
    // the writes from slot 1 down to the name byte adds one error, which makes five.
    WriteImageValue(patch, PatchEfxParams[0].pos, 1, 3);
    WriteImageValue(patch, PatchEfxParams[1].pos, 1, 126);                  // Phaser Manual: 0-125
    WriteImageValue(patch, PatchToneParams[4].pos + 2 * kToneStride, 1, 9); // wave gain 0-3
    WriteImageValue(patch, PatchCommonParams[28].pos, 1, 60);               // category 0-38
    WriteImageValue(patch, PatchToneParams[11].pos, 1, 0);                  // velocity lower 1-127
    patch[12] = 0xC9; // a name byte that no DT1 can carry
    Loaded l(patch);
    EXPECT_EQ(l.model.ErrorCount(), 5);
    // Index 12 is the fourth name character, as the name starts at byte 9 of the image. C9h has
    // the top bit set and becomes a question mark.
    EXPECT_EQ(l.model.NameBytes().substr(0, 4), "Tes?");
    EXPECT_EQ(l.model.GetParamValue({GridEfx, 1, 0}), 30) << "an EFX slot takes its Default";
    // Outside the EFX slots a bad value goes to the row's Min, not to the nearest end: 9 in a
    // range of 0-3 becomes 0, not 3. Column 3 is the tone written at a stride of 2, as columns
    // count from 1.
    EXPECT_EQ(l.model.GetParamValue({GridTones, 4, 3}), 0);
    EXPECT_EQ(l.model.GetParamValue({GridCommon, 28, 0}), 0);
    EXPECT_EQ(l.model.GetParamValue({GridTones, 11, 1}), 1);
}

TEST(PatchModel, RefusesWhatIsNotAPatchAndKeepsItsImage) {
    Loaded l(CleanPatch("Kept"));
    const Bytes before = l.model.Image();
    struct Refused {
        Bytes data;
        LoadStatus status;
    };
    // Length is judged before content: 646 zeros fail on length, while 645 zeros have the right
    // length and fail because they hold no messages.
    const Refused cases[] = {
        {{}, LoadStatus::Empty},
        {Bytes(100, 0xF0), LoadStatus::WrongLength},
        {Bytes(646, 0), LoadStatus::WrongLength},
        {Bytes(645, 0), LoadStatus::NotPatchMessages},
        {testing::MakePerformance(ModelJV2080), LoadStatus::WrongLength},
    };
    for (const Refused& c : cases) {
        // The same model takes one refusal after another, so a refusal that left something behind
        // would show up in the next comparison with before.
        const LoadResult r = l.model.Load(c.data, RecordOrigin::MainWindow, 0, 0);
        EXPECT_EQ(r.status, c.status) << c.data.size();
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(l.model.Image(), before);
    }
    // The other models' patches are converted.
    const LoadResult r =
        l.model.Load(testing::MakePatch(ModelJV1080), RecordOrigin::MainWindow, 0, 0);
    EXPECT_TRUE(r.ok());
    // A converted patch has the JV-2080 length: 85 bytes for the common message and 140 for each
    // of the four tones.
    EXPECT_EQ(l.model.Image().size(), 645u);
}

TEST(PatchModel, ModesGiveTargetModeTextAndTrackName) {
    Loaded patchMode(CleanPatch("Bright Pad"), 1, 0, 0);
    EXPECT_FALSE(patchMode.model.Target().partMode);
    // The text counts channels from 1, so channel 0 reads Ch.1.
    EXPECT_EQ(patchMode.model.Target().ModeText(), "Temp:Patch / Ch.1");
    EXPECT_EQ(patchMode.model.MidiTrackName(), "JV2080 Patch /Temp:Patch / Ch.1 / Bright Pad");

    Loaded partMode(CleanPatch("Bass"), 4, 2, 2);
    EXPECT_TRUE(partMode.model.Target().partMode);
    // Part mode gives the negated one-based part number: part index 2 becomes -3.
    EXPECT_EQ(partMode.model.Target().DumpTarget(), -3);
    EXPECT_EQ(partMode.model.Target().ModeText(), " Part 3 / Ch.3");
    // The space after the slash belongs to the part mode's text, which is why the patch mode name
    // above has none there.
    EXPECT_EQ(partMode.model.MidiTrackName(), "JV2080 Patch / Part 3 / Ch.3 / Bass");
    const Bytes dump = partMode.model.PatchDump();
    ASSERT_EQ(dump.size(), 645u);
    // The dump is addressed to the part, 02 followed by the zero-based part, although the patch
    // came in without that address.
    EXPECT_EQ(dump[5], 0x02);
    EXPECT_EQ(dump[6], 0x02);
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(dump).first(85)));

    Loaded rhythmPart(CleanPatch(), 4, 9, 9);
    EXPECT_FALSE(rhythmPart.model.Target().partMode);
    // A part number alone does not bring part mode: origin 2 with part 5 stays on the temporary
    // patch.
    Loaded notFromAPerformance(CleanPatch(), 2, 5, 0);
    EXPECT_FALSE(notFromAPerformance.model.Target().partMode);
}

TEST(PatchModel, NameIsPaddedOrCutToTwelveAndSentAsOneMessage) {
    Loaded l(CleanPatch("Old Name"));
    const PatchChange c = l.model.Apply(SetNameEdit{"Warm"});
    EXPECT_TRUE(c.nameChanged);
    EXPECT_EQ(l.model.NameBytes(), "Warm        ");
    EXPECT_EQ(l.model.TrimmedName(), "Warm");
    // Nine bytes of header and address, twelve characters, the checksum and F7. The padding is
    // sent as well, so no letters of the longer old name stay behind in the instrument.
    ASSERT_EQ(c.send.size(), 23u);
    EXPECT_EQ(Bytes(c.send.begin() + 5, c.send.begin() + 9), Hex({0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(c.send[9], 'W');
    EXPECT_EQ(c.send[20], ' ');
    EXPECT_TRUE(testing::IsValidRolandMessage(c.send));
    l.model.Apply(SetNameEdit{"A name far too long"});
    EXPECT_EQ(l.model.NameBytes(), "A name far t");
    l.model.Apply(SetNameEdit{"Caf\xE9"});
    EXPECT_EQ(l.model.NameBytes(), "Caf?        ") << "the instrument shows ASCII only";
}

TEST(PatchModel, ToneReplaceCopiesTheToneAndSendsTheWholePatch) {
    Loaded source(CleanPatch("Source"));
    // Sets the source tone apart from the target's, as both patches start with the same tone
    // values.
    source.model.Apply(SetValueEdit{{GridTones, 80, 2}, 99});
    Loaded target(CleanPatch("Target"));
    // Tone 2 goes into slot 4, so the tone message cannot be kept as it is: its address has to
    // become that of the new slot.
    const PatchChange c = target.model.Apply(ReplaceToneEdit{4, source.model.ToneMessage(2)});
    EXPECT_EQ(target.model.GetParamValue({GridTones, 80, 4}), 99);
    // One cell for each row of the tone, whether or not its value differs.
    EXPECT_EQ(c.cells.size(), 128u);
    EXPECT_EQ(c.send, target.model.PatchDump());
    EXPECT_EQ(c.send.size(), 645u);
    EXPECT_TRUE(c.wholeImage);
    // Twenty bytes are no tone message; the edit then reports no cells.
    EXPECT_TRUE(target.model.Apply(ReplaceToneEdit{4, Bytes(20, 0)}).cells.empty());
}

TEST(PatchModel, RestoreSendsWhatDiffersAndChangedFollowsTheImage) {
    Loaded l(CleanPatch());
    PatchModel& m = l.model;
    const PatchState before = m.State();
    m.Apply(SetValueEdit{{GridTones, 127, 3}, 100});
    const PatchState after = m.State();
    // One message is enough, because just one parameter differs between the two states. It carries
    // the old value 0, not the 100 that is being undone.
    const PatchChange undo = m.Restore(before);
    EXPECT_FALSE(m.IsChanged());
    EXPECT_EQ(undo.send,
              Hex({0xF0, 0x41, 0x10, 0x6A, 0x12, 0x03, 0x00, 0x15, 0x00, 0x00, 0x68, 0xF7}));
    ASSERT_EQ(undo.cells.size(), 1u);
    EXPECT_EQ(undo.cells[0], (PatchParam{GridTones, 127, 3}));
    // Redo is the same call with the later state. The changed flag follows the comparison with the
    // clean copy, so it comes back on.
    const PatchChange redo = m.Restore(after);
    EXPECT_TRUE(m.IsChanged());
    EXPECT_EQ(redo.send[9], 100);

    // An EFX type switch comes back whole: the type first, then the slots that differ.
    m.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, 13});
    const PatchChange undoType = m.Restore(after);
    EXPECT_TRUE(undoType.efxSlotsChanged);
    // A lower bound and not an exact size: how many slot messages follow the type depends on how
    // many values of the two types differ.
    ASSERT_GE(undoType.send.size(), 12u);
    EXPECT_EQ(undoType.send[8], 0x0C);
    EXPECT_EQ(undoType.send[9], 0x00);
    EXPECT_EQ(m.EfxType(), 0);
}

TEST(PatchModel, RestoreAcrossADropSendsTheWholePatchToTheRestoredTarget) {
    Loaded l(CleanPatch("Before"));
    const PatchState before = l.model.State();
    ASSERT_TRUE(l.model.Load(CleanPatch("Dropped"), RecordOrigin::PerformanceEditor, 4, 4).ok());
    EXPECT_TRUE(l.model.Target().partMode);
    // The state carries the target as well as the image. The part that was edited last and the
    // temporary patch are different places in the instrument, so sending just the differences
    // would not be enough.
    const PatchChange undo = l.model.Restore(before);
    EXPECT_FALSE(l.model.Target().partMode);
    EXPECT_TRUE(undo.refillAll);
    EXPECT_TRUE(undo.wholeImage);
    ASSERT_EQ(undo.send.size(), 645u);
    EXPECT_EQ(undo.send[5], 0x03) << "back to the temporary patch";
    EXPECT_EQ(l.model.TrimmedName(), "Before");
}

TEST(PatchModel, TextsNamesRangesAndListEntries) {
    Loaded l(CleanPatch());
    PatchModel& m = l.model;
    EXPECT_EQ(m.ValueText({GridTones, kWaveGroupRow, 1}), "A");
    EXPECT_EQ(m.ParamText({GridTones, kWaveNameRow, 1}, 0), "Ac Piano1 A");
    const auto waveEntries = m.ListEntries({GridTones, kWaveNameRow, 1});
    ASSERT_EQ(waveEntries.size(), 256u);
    // Wave names are stored from 0 and numbered from 1, so entry 0 reads 1.
    EXPECT_EQ(waveEntries[0], " 1. Ac Piano1 A");
    const auto groupEntries = m.ListEntries({GridTones, kWaveGroupRow, 1});
    // Wave groups have an entry before A, so here the number and the index agree: stored value 1
    // is entry 1.
    EXPECT_EQ(groupEntries[1], " 1. A");
    EXPECT_EQ(m.ListEntries({GridCommon, 6, 0}), (std::vector<std::string>{" POLY", " SOLO"}));
    EXPECT_EQ(m.Range(GridEfx, 5).max, 16) << "Stereo EQ slot 5 is 0-16";
    // Stereo EQ has no name for slot 12, which leaves the bare prefix.
    EXPECT_EQ(m.RowName(GridEfx, 12), "EFX:");
    EXPECT_EQ(m.RowName(GridCommon, 23), "Structure Type 1/2");
    EXPECT_EQ(m.ValueText({GridEfx, 5, 0}), EfxSlotText(0, 5, 7));
}

TEST(PatchModel, EnvelopeFollowsTheScaleAndStageRules) {
    Loaded l(CleanPatch());
    PatchModel& m = l.model;
    const int times[] = {10, 20, 30, 40};
    // Rows 109 to 112 hold the four times and rows 113 to 115 the three levels.
    for (int i = 0; i < 4; ++i) {
        m.Apply(SetValueEdit{{GridTones, 109 + i, 2}, times[i]});
    }
    m.Apply(SetValueEdit{{GridTones, 113, 2}, 127});
    m.Apply(SetValueEdit{{GridTones, 114, 2}, 100});
    m.Apply(SetValueEdit{{GridTones, 115, 2}, 64});
    const EnvelopeShape tva = m.Envelope(EnvelopeKind::Tva, 2);
    EXPECT_EQ(tva.zeroY, 508);
    // Each time adds four units per step to the point before: 40, then 40+80, 120+120 and 240+160.
    EXPECT_EQ(tva.x, (std::array<int, 5>{0, 40, 120, 240, 400}));
    // Screen coordinates grow downwards, so a level gives 508 - 4 * level: 127 is 0, 100 is 108
    // and 64 is 252. The curve starts and ends on the zero line.
    EXPECT_EQ(tva.y, (std::array<int, 5>{508, 0, 108, 252, 508}));
    // The release begins where the third time ends, the same place as x[3].
    EXPECT_EQ(tva.releaseX, 240);
    const EnvelopeShape pitch = m.Envelope(EnvelopeKind::Pitch, 1);
    // Pitch has its zero line in the middle of the scale and not at the bottom, as its levels can
    // go both ways.
    EXPECT_EQ(pitch.zeroY, 252);
    EXPECT_EQ(pitch.y[0], 252);
    EXPECT_EQ(EnvelopeOfRow(72), EnvelopeKind::Pitch);
    EXPECT_EQ(EnvelopeOfRow(97), EnvelopeKind::Tvf);
    EXPECT_EQ(EnvelopeOfRow(115), EnvelopeKind::Tva);
    EXPECT_EQ(EnvelopeOfRow(116), EnvelopeKind::None);
}

TEST(PatchModel, FrameKeepsAddressesAndFixesChecksums) {
    Bytes image = CleanPatch();
    // Changes a data byte directly in the common message, past the model, so the checksum has to
    // be worked out anew by the framing.
    image[9 + 60] = 5;
    ASSERT_TRUE(FramePatchImage(image));
    // The five messages lie back to back: the common one of 85 bytes, then four tones of 140.
    for (std::size_t start : {0u, 85u, 225u, 365u, 505u}) {
        const std::size_t length = start == 0 ? 85 : 140;
        EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(image).subspan(start, length)));
    }
    Bytes shortImage(100, 0);
    EXPECT_FALSE(FramePatchImage(shortImage));
}

TEST(ValueRules, SetMenuDragAndStep) {
    auto number = [](int v) { return std::to_string(v); };
    std::vector<int> values;
    for (const SetMenuItem& item : SetMenuItems(0, 127, number)) {
        values.push_back(item.value);
    }
    // Quarter steps come from the number of values, 128, and not from the difference of 127: 128 /
    // 4 is 32, where 127 / 4 would give 31. The last item is the maximum itself.
    EXPECT_EQ(values, (std::vector<int>{0, 32, 64, 96, 127}));
    const auto wide = SetMenuItems(0, 127, number);
    EXPECT_EQ(wide[0].text, "min");
    EXPECT_EQ(wide[2].text, "Mid");
    EXPECT_EQ(wide[4].text, "MAX");
    // A short range lists every value with its own text, without the min, Mid and MAX labels.
    const auto keyAssign = SetMenuItems(0, 1, [](int v) { return PatchCommonText(6, v); });
    ASSERT_EQ(keyAssign.size(), 2u);
    EXPECT_EQ(keyAssign[0].text, "POLY");
    EXPECT_EQ(keyAssign[1].text, "SOLO");
    EXPECT_EQ(SetMenuItems(0, 10, number).size(), 11u) << "11 values are listed one by one";
    EXPECT_EQ(SetMenuItems(0, 11, number).size(), 5u);
    // 20 to 250 are 231 values; a quarter is 57 in whole numbers, so the second item is 77.
    EXPECT_EQ(SetMenuItems(20, 250, number)[1].value, 20 + 231 / 4);

    // Whole rows of 16 pixels count: 35 / 16 is 2, so 64 becomes 66.
    EXPECT_EQ(DragValue(64, 35, 16, 0, 127), 66);
    // The division cuts towards zero. Rounding down would turn -15 into a full step and give 63.
    EXPECT_EQ(DragValue(64, -15, 16, 0, 127), 64) << "less than a row either way";
    EXPECT_EQ(DragValue(64, -17, 16, 0, 127), 63);
    // 400 pixels are 25 steps, and 145 is held at the maximum; the next line meets the minimum of
    // 1 in the same way.
    EXPECT_EQ(DragValue(120, 400, 16, 0, 127), 127);
    EXPECT_EQ(DragValue(3, -400, 16, 1, 127), 1);
    // Stepping stops at either end and does not wrap round.
    EXPECT_EQ(StepValue(127, 1, 0, 127), 127);
    EXPECT_EQ(StepValue(0, -1, 0, 127), 0);
    EXPECT_EQ(StepValue(5, 1, 0, 127), 6);
}

} // namespace
} // namespace orvex
