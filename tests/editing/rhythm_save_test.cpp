// Saving from the rhythm model: the whole bank to user sets 1 and 2, one set to part 10's
// temporary set, as SysEx or as a format-0 MIDI file with the set's track name.
#include "editing/rhythm_fixture.h"
#include "engine/editing/rhythm_model.h"
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::Record;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::ValidKit;

// The first bank test expects this text back unchanged in dialogs.captions, so Save has to pass
// its caption on to the question it asks.
constexpr const char* kCaption = "Rhythm #1: First Kit";

// Each test gets a new model, dialog script and directory. A test fills dialogs.answers and
// dialogs.files, calls model.Save, then compares the file on disk with the bytes the model builds
// in memory and checks which edits IsChanged still reports.
class RhythmSaveTest : public ::testing::Test {
protected:
    // A bank record is two kits back to back, so "First Kit" becomes set 0 and "Second Kit" set 1.
    // A failed assertion here leaves only this helper; the calling test carries on.
    void LoadBank() {
        Bytes bank = ValidKit("First Kit", 0);
        const Bytes second = ValidKit("Second Kit", 5);
        bank.insert(bank.end(), second.begin(), second.end());
        model.Load(Record(AreaRhythmBank, bank), dialogs);
        ASSERT_TRUE(dialogs.messages.empty());
    }
    // One edit in each set, so the window is changed in both.
    void EditBothSets() {
        // The first field is the zero-based set and the last the new value. The two between are
        // the pair that Peek takes to read the value back.
        ASSERT_TRUE(model.Apply(RhythmSetValue{0, 1, 40, 11}).applied);
        ASSERT_TRUE(model.Apply(RhythmSetValue{1, 2, 40, 22}).applied);
    }

    // Declared before the model, which is constructed from it: members are initialized in
    // declaration order.
    WaveCards cards;
    RhythmModel model{cards};
    ScriptedDialogs dialogs;
    TempDir dir;
};

// The destination of every message: a1 a2 a3 a4, checked with its checksum.
void ExpectAddressedTo(ByteView dump, std::uint8_t a1, std::uint8_t a2) {
    // One set is 4439 bytes: a 23-byte message with the name, then 64 note messages of 69 bytes
    // (23 + 64 * 69). The size is asserted first because the slices below rely on it.
    ASSERT_EQ(dump.size(), 4439u);
    EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 9),
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, a1, a2, 0x00, 0x00}));
    EXPECT_TRUE(testing::IsValidRolandMessage(dump.first(23)));
    for (int note = 0; note < 64; ++note) {
        const ByteView m = RhythmModel::NoteMessage(dump, note);
        // Bytes 5 to 8 of a message hold its address. The third one counts up with the note, from
        // 0x23 for note 0 to 0x62 for note 63.
        EXPECT_EQ(Bytes(m.begin() + 5, m.begin() + 9),
                  (Bytes{a1, a2, static_cast<std::uint8_t>(0x23 + note), 0x00}));
        EXPECT_TRUE(testing::IsValidRolandMessage(m)) << note;
    }
}

TEST_F(RhythmSaveTest, WholeBankGoesToUserRhythmSets1And2) {
    LoadBank();
    EditBothSets();
    // The single answer is for the whole-bank question. A .syx name brings no second question.
    dialogs.answers = {true};
    dialogs.files = {dir.File("bank.syx")};
    EXPECT_EQ(model.Save(dialogs, kCaption), RhythmSaveResult::Saved);
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{"Save the whole bank?"}));
    EXPECT_EQ(dialogs.captions, (std::vector<std::string>{kCaption}));
    EXPECT_EQ(dialogs.fileTitles, (std::vector<std::string>{"Save Rhythm Bank"}));
    EXPECT_TRUE(dialogs.messages.empty());

    const Bytes file = ReadFile(dir.File("bank.syx"));
    // Two sets of 4439 bytes, set 0 first, which is why the file is split at 4439 below.
    ASSERT_EQ(file.size(), 8878u);
    ExpectAddressedTo(ByteView(file).first(4439), 0x10, 0x40);
    ExpectAddressedTo(ByteView(file).subspan(4439), 0x10, 0x41);
    EXPECT_EQ(file, model.SaveData(true));
    // The edits are in the file, each in its own set.
    EXPECT_EQ(testing::Peek(Bytes(file.begin(), file.begin() + 4439), 1, 40), 11);
    EXPECT_EQ(testing::Peek(Bytes(file.begin() + 4439, file.end()), 2, 40), 22);
    // Both sets are on disk now, so nothing is left unsaved.
    EXPECT_FALSE(model.IsChanged());
    EXPECT_EQ(model.LastFile(), dir.File("bank.syx"));
}

TEST_F(RhythmSaveTest, OneSetOfABankGoesToTheTemporarySetAndOnlyItCountsAsSaved) {
    LoadBank();
    EditBothSets();
    model.SelectSet(1);
    // Declining the whole bank does not cancel the save: it narrows it to the selected set, and
    // the file dialog's title changes to match.
    dialogs.answers = {false};
    dialogs.files = {dir.File("one.syx")};
    EXPECT_EQ(model.Save(dialogs, kCaption), RhythmSaveResult::Saved);
    EXPECT_EQ(dialogs.fileTitles, (std::vector<std::string>{"Save Rhythm Set"}));
    const Bytes file = ReadFile(dir.File("one.syx"));
    ExpectAddressedTo(file, 0x02, 0x09);
    EXPECT_EQ(file, model.SendData());
    // The name follows the 9 header bytes and is padded with spaces to 12 characters.
    EXPECT_EQ(std::string(file.begin() + 9, file.begin() + 21), "Second Kit  ");
    EXPECT_TRUE(model.IsChanged()); // set 1's edit was not saved
    // Putting back the loaded value in set 0 is enough to clear IsChanged, though set 1 still
    // holds its edit of 22. So the state is judged by comparing contents, set by set, and not by a
    // flag that any edit raises.
    ASSERT_TRUE(
        model.Apply(RhythmSetValue{0, 1, 40, testing::Peek(ValidKit("First Kit", 0), 1, 40)})
            .applied);
    EXPECT_FALSE(model.IsChanged());
}

TEST_F(RhythmSaveTest, ASingleSetSavedAsMidTakesTheSetsNameAsTrackName) {
    model.Load(Record(AreaRhythm, ValidKit("  Dance Kit")), dialogs);
    // With a single set loaded there is no whole-bank question, so this answer goes to the MIDI
    // one.
    dialogs.answers = {true};
    dialogs.files = {dir.File("kit.MID")};
    EXPECT_EQ(model.Save(dialogs, "Rhythm #1: Dance Kit"), RhythmSaveResult::Saved);
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{"Export as MIDI Format 0?"}));
    EXPECT_EQ(dialogs.fileTitles, (std::vector<std::string>{"Save Rhythm Set"}));

    const Bytes file = ReadFile(dir.File("kit.MID"));
    // Guards the fixed offsets read below.
    ASSERT_GT(file.size(), 30u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MThd");
    EXPECT_EQ(file[9], 0x00); // format 0
    const std::string track = "JV2080 Rhythm Set / Part 10 / Dance Kit";
    EXPECT_EQ(model.SaveTrackName(false), track);
    // The 14-byte file header and 8-byte track header put the first event at 22: delta time 0,
    // then the track name event FF 03 and its length, 39 here. The text starts at 26, without the
    // kit name's leading spaces.
    ASSERT_EQ(Bytes(file.begin() + 22, file.begin() + 26),
              (Bytes{0x00, 0xFF, 0x03, static_cast<std::uint8_t>(track.size())}));
    EXPECT_EQ(std::string(file.begin() + 26, file.begin() + 26 + track.size()), track);
    EXPECT_TRUE(IsMidiFile(file));
    // Unpacking the MIDI file must give back exactly the bytes that are sent for the set.
    EXPECT_EQ(ExtractSysExFromMidiData(file), model.SendData());
    EXPECT_FALSE(model.IsChanged());
}

TEST_F(RhythmSaveTest, TheWholeBankAsMidiIsTheRhythmBankTrack) {
    LoadBank();
    // Answers are used in the order asked: whole bank first, then MIDI, which can only be asked
    // once the file name is known.
    dialogs.answers = {true, true};
    dialogs.files = {dir.File("bank.mid")};
    EXPECT_EQ(model.Save(dialogs, kCaption), RhythmSaveResult::Saved);
    EXPECT_EQ(dialogs.questions,
              (std::vector<std::string>{"Save the whole bank?", "Export as MIDI Format 0?"}));
    const Bytes file = ReadFile(dir.File("bank.mid"));
    const std::string track = "JV2080 Rhythm Bank";
    EXPECT_EQ(std::string(file.begin() + 26, file.begin() + 26 + track.size()), track);
    EXPECT_EQ(ExtractSysExFromMidiData(file), model.SaveData(true));
}

TEST_F(RhythmSaveTest, OnlyNamesEndingInMidBecomeMidiFiles) {
    // The match ignores case and needs the dot and the very end of the name, so "mid" and
    // "d.mid.syx" both stay SysEx.
    const struct {
        const char* name;
        bool midi;
    } cases[] = {{"a.mid", true},      {"b.Mid", true}, {"c.syx", false},
                 {"d.mid.syx", false}, {"mid", false},  {"e.midi", false}};
    for (const auto& c : cases) {
        model.Load(Record(AreaRhythm, ValidKit("Kit")), dialogs);
        // A new script for each name keeps the question count at 0 or 1. For SysEx names the
        // prepared answer is simply left over.
        ScriptedDialogs d;
        d.answers = {true};
        d.files = {dir.File(c.name)};
        EXPECT_EQ(model.Save(d, "Rhythm #1: Kit"), RhythmSaveResult::Saved) << c.name;
        EXPECT_EQ(d.questions.size(), c.midi ? 1u : 0u) << c.name;
        EXPECT_EQ(IsMidiFile(ReadFile(dir.File(c.name))), c.midi) << c.name;
    }
}

TEST_F(RhythmSaveTest, CancellingWritesNothingAndKeepsTheChange) {
    model.Load(Record(AreaRhythm, ValidKit("Kit")), dialogs);
    ASSERT_TRUE(model.Apply(model.ValueEdit(40, 3)).applied);

    // No file name has been scripted yet, which stands for closing the file dialog. The MIDI
    // question comes after that dialog, so it is not reached.
    EXPECT_EQ(model.Save(dialogs, "c"), RhythmSaveResult::Cancelled); // file dialog cancelled
    EXPECT_TRUE(dialogs.questions.empty());

    dialogs.files = {dir.File("kit.mid")};
    // Refusing MIDI ends the save. It does not fall back to writing SysEx under the .mid name.
    dialogs.answers = {false};
    EXPECT_EQ(model.Save(dialogs, "c"), RhythmSaveResult::Cancelled); // not as MIDI
    EXPECT_FALSE(std::filesystem::exists(dir.File("kit.mid")));
    EXPECT_TRUE(model.IsChanged());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RhythmSaveTest, AFailedWriteSaysSoAndKeepsTheChange) {
    model.Load(Record(AreaRhythm, ValidKit("Kit")), dialogs);
    ASSERT_TRUE(model.Apply(model.ValueEdit(40, 3)).applied);
    // A directory already holding the chosen name makes opening the file for writing fail.
    std::filesystem::create_directory(dir.File("folder.syx"));
    dialogs.files = {dir.File("folder.syx")};
    EXPECT_EQ(model.Save(dialogs, "c"), RhythmSaveResult::Failed);
    // Asserted because the next line indexes the first message.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Can't create file " + dir.File("folder.syx"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.syx")));
    // A failed save must leave the edit marked as unsaved, or it could be lost without warning.
    EXPECT_TRUE(model.IsChanged());
}

} // namespace
} // namespace orvex
