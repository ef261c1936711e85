// The rhythm model: loading and range checks, Apply and its DT1 bytes, notes, wave lists,
// envelopes, copy and paste, set switching and drops.
#include "editing/rhythm_fixture.h"
#include "engine/editing/rhythm_model.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvex {
namespace {

using testing::ExpectedDt1;
using testing::KitCards;
using testing::Peek;
using testing::Poke;
using testing::Record;
using testing::ScriptedDialogs;
using testing::ValidKit;

// Gives each test a freshly built model, the wave cards it names waves from, and scripted dialogs
// that record the messages shown. Tests load through LoadKit or LoadBank, then drive the model
// with edits made by ValueEdit, NameEdit or PasteEdit and passed to Apply, checking both the
// stored image and the bytes to send.
class RhythmModelTest : public ::testing::Test {
protected:
    // Loads one in-range set on channel 9, so any message means that the fixture or the range
    // check has changed. An ASSERT in a helper leaves the helper but not the calling test, which
    // would go on with a failed load.
    void LoadKit(const std::string& name = "Studio Kit") {
        model.Load(Record(AreaRhythm, ValidKit(name)), dialogs);
        ASSERT_TRUE(dialogs.messages.empty());
    }
    // A bank is two 4439-byte sets laid end to end with no header between them, 8878 bytes in all.
    // The seeds 0 and 7 give the sets different values as well as different names, so mixing them
    // up shows.
    void LoadBank() {
        Bytes bank = ValidKit("First Kit", 0);
        const Bytes second = ValidKit("Second Kit", 7);
        bank.insert(bank.end(), second.begin(), second.end());
        model.Load(Record(AreaRhythmBank, bank), dialogs);
        ASSERT_TRUE(dialogs.messages.empty());
    }

    // Declared before the model because members are initialised in declaration order, and the
    // model is constructed from the cards.
    WaveCards cards = KitCards();
    RhythmModel model{cards};
    ScriptedDialogs dialogs;
};

// --- Loading -----------------------------------------------------------------------------------

TEST_F(RhythmModelTest, LoadsOneSetOrABankAsTheKindSays) {
    LoadKit("Studio Kit");
    EXPECT_EQ(model.SetCount(), 1);
    EXPECT_FALSE(model.IsBank());
    EXPECT_EQ(model.Name(), "Studio Kit");
    EXPECT_EQ(model.Caption(1), "Rhythm #1: Studio Kit");
    // Both numbers are shown one higher than they are stored: note 0 reads as 1, and the record's
    // channel 9 as Ch.10.
    EXPECT_EQ(model.ModeText(), "Note 1 / Ch.10");
    EXPECT_FALSE(model.IsChanged());
    EXPECT_EQ(model.ErrorCount(), 0);

    // Loading again into the same model replaces the single set, makes set 0 current and leaves
    // nothing marked as changed.
    LoadBank();
    EXPECT_TRUE(model.IsBank());
    EXPECT_EQ(model.CurrentSet(), 0);
    EXPECT_EQ(model.Name(), "First Kit");
    EXPECT_FALSE(model.IsChanged());
}

// One load of truncated, oversized or wrongly typed data: the number of sets the model should hold
// afterwards and the exact list of messages it should show on the way.
struct LoadCase {
    const char* what;
    int kind;
    std::size_t length; // bytes of the data given
    int sets;
    std::vector<std::string> messages;
};

class RhythmLoadBadData : public ::testing::TestWithParam<LoadCase> {};

// Whatever the input, the model must end with complete sets, so that later edits can index any
// note without checking lengths. The two joined kits are cut to the case's length, and the kind
// alone tells the model how to read those bytes.
TEST_P(RhythmLoadBadData, ShowsTheWarningsAndNeverReadsPastTheData) {
    const LoadCase& c = GetParam();
    Bytes data = ValidKit("Kit A");
    const Bytes second = ValidKit("Kit B", 3);
    data.insert(data.end(), second.begin(), second.end());
    data.resize(c.length);
    data.shrink_to_fit(); // so the address sanitizer sees any read past the data

    WaveCards cards;
    RhythmModel model(cards);
    ScriptedDialogs dialogs;
    model.Load(Record(c.kind, data), dialogs);
    EXPECT_EQ(model.SetCount(), c.sets) << c.what;
    EXPECT_EQ(dialogs.messages, c.messages) << c.what;
    for (int set = 0; set < model.SetCount(); ++set) {
        ASSERT_EQ(model.State().sets[static_cast<std::size_t>(set)].size(), 4439u);
    }
    // The saved copy is one block holding the sets end to end, so its length must stay 4439 times
    // the set count. Apply refuses a state that breaks this.
    EXPECT_EQ(model.State().saved.size(), 4439u * static_cast<std::size_t>(c.sets)) << c.what;
}

// Tests compare this with the whole message list, so a warning shown twice, or one beside another
// message, fails too.
const std::vector<std::string> kWarning{"Warning, rhythm set had some errors."};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failing case would be printed as raw bytes instead of its description.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RhythmLoadBadData,
    ::testing::Values(LoadCase{"a whole set", AreaRhythm, 4439, 1, {}},
                      LoadCase{"a set with more data than a set", AreaRhythm, 8878, 1, {}},
                      LoadCase{"a set cut short", AreaRhythm, 4000, 1, kWarning},
                      LoadCase{"a set without its last F7", AreaRhythm, 4438, 1, kWarning},
                      LoadCase{"a set of ten bytes", AreaRhythm, 10, 1, kWarning},
                      LoadCase{"no data at all", AreaRhythm, 0, 1, kWarning},
                      LoadCase{"a whole bank", AreaRhythmBank, 8878, 2, {}},
                      LoadCase{"a bank short of its second set", AreaRhythmBank, 6000, 2, kWarning},
                      LoadCase{"a bank holding only one set", AreaRhythmBank, 4439, 1, kWarning},
                      LoadCase{"a bank of a few bytes", AreaRhythmBank, 100, 1, kWarning},
                      // An all-zero set is taken, whose "Alternate Pan depth" (1-127) of each note
                      // is out of range: the warning follows.
                      LoadCase{"a patch", AreaPatch, 645, 1, {"Invalid data!", kWarning[0]}},
                      LoadCase{
                          "a rhythm note", AreaRhythmNote, 69, 1, {"Invalid data!", kWarning[0]}}));

// Data of a kind that is not a rhythm set is dropped whole: none of the 0x11 bytes reach the
// image. The model starts from zeros instead, then raises the values for which zero is out of
// range.
TEST_F(RhythmModelTest, InvalidDataGivesAZeroSetMadeValid) {
    model.Load(Record(AreaPerformance, Bytes(671, 0x11)), dialogs);
    ASSERT_EQ(dialogs.messages,
              (std::vector<std::string>{"Invalid data!", "Warning, rhythm set had some errors."}));
    const Bytes& set = model.CurrentImage();
    EXPECT_EQ(model.ErrorCount(), 64); // row 52 of every note
    for (int note = 0; note < 64; ++note) {
        // Row 52 runs from 1 to 127, so zero is corrected to 1, while row 40 starts at 0 and keeps
        // its zero.
        EXPECT_EQ(Peek(set, note, 52), 1);
        EXPECT_EQ(Peek(set, note, 40), 0);
    }
    EXPECT_EQ(model.State().saved, Bytes(4439, 0));
    EXPECT_TRUE(model.IsChanged()); // the corrections differ from what was loaded
}

// Five values are poked but four errors are counted, since 127 is still legal for row 40. However
// many values are corrected, the load shows a single warning.
TEST_F(RhythmModelTest, OutOfRangeValuesBecomeMinAndAreReportedOnce) {
    Bytes kit = ValidKit("Broken");
    Poke(kit, 0, 40, 0x7F); // TVA Note level 0-127: in range
    Poke(kit, 0, 12, 101);  // Pitch fine tune 0-100
    Poke(kit, 5, 3, 0x1F0); // Wave name: nibbles 1F 00 read as 496
    Poke(kit, 63, 52, 0);   // Alternate Pan depth 1-127
    Poke(kit, 30, 21, 127); // Pitch ENV level L1 0-126
    model.Load(Record(AreaRhythm, kit), dialogs);
    EXPECT_EQ(dialogs.messages, kWarning);
    EXPECT_EQ(model.ErrorCount(), 4);
    EXPECT_EQ(model.Value(0, 40), 127);
    EXPECT_EQ(model.Value(0, 12), 0);
    EXPECT_EQ(model.Value(5, 3), 0);
    // A correction takes the row's own minimum, not zero: this row starts at 1, whereas the others
    // here start at 0.
    EXPECT_EQ(model.Value(63, 52), 1);
    EXPECT_EQ(model.Value(30, 21), 0);
    EXPECT_EQ(model.State().saved, kit); // the saved copy is the data as loaded
    EXPECT_TRUE(model.IsChanged());
}

// --- Notes and the directory -------------------------------------------------------------------

TEST_F(RhythmModelTest, NotesRunFromKey35B1ToKey98D7) {
    LoadKit();
    struct {
        int note, key;
        const char* name;
    } const cases[] = {{0, 35, "B1"}, {1, 36, "C2"}, {25, 60, "C4"}, {63, 98, "D7"}};
    for (const auto& c : cases) {
        // The key is the note index plus 35, so note 25 is key 60. Octaves are numbered so that
        // key 60 is C4, which makes key 35 a B1.
        EXPECT_EQ(RhythmModel::NoteKey(c.note), c.key);
        EXPECT_EQ(RhythmModel::NoteLabel(c.note), c.name);
    }
    model.SetChannel(9);
    // A click is a note-on at velocity 127 followed by the same key at velocity 0, which MIDI
    // receivers take as note-off. The status byte is 0x90 plus the channel, here 0x99 for channel
    // 9.
    EXPECT_EQ(model.NoteClickMessage(0), (Bytes{0x99, 35, 0x7F, 0x99, 35, 0x00}));
    EXPECT_EQ(model.NoteClickMessage(63), (Bytes{0x99, 98, 0x7F, 0x99, 98, 0x00}));
    EXPECT_TRUE(model.NoteClickMessage(64).empty());
    model.SetChannel(2);
    // Note 4 plays key 39, and with channel 2 the status byte becomes 0x92. TestNoteOn and
    // TestNoteOff split the click into two messages for the selected note.
    ASSERT_TRUE(model.SelectNote(4));
    EXPECT_EQ(model.TestNoteOn(), (Bytes{0x92, 39, 0x7F}));
    EXPECT_EQ(model.TestNoteOff(), (Bytes{0x92, 39, 0x00}));
    EXPECT_EQ(model.ModeText(), "Note 5 / Ch.3");
    // A refused selection leaves the earlier note selected, so the calls that work on the current
    // note keep a valid index.
    EXPECT_FALSE(model.SelectNote(64));
    EXPECT_EQ(model.CurrentNote(), 4);
}

// Rows 1, 2 and 3 hold the wave's source, group and number, and the meaning of each depends on
// those before it. A change to one must therefore also redraw the rows after it, and the directory
// cell that shows the wave name.
TEST_F(RhythmModelTest, WaveTextsFollowTheNotesSourceAndGroup) {
    LoadKit();
    // ValueEdit takes a row and a value but no note: it aims at the selected note, so the
    // selection has to come first.
    model.SelectNote(2);
    ASSERT_TRUE(model.Apply(model.ValueEdit(1, 0)).applied); // internal
    ASSERT_TRUE(model.Apply(model.ValueEdit(2, 2)).applied); // group B
    ASSERT_TRUE(model.Apply(model.ValueEdit(3, 0)).applied);
    EXPECT_EQ(model.WaveText(2), "Kalimba");
    EXPECT_EQ(model.ValueText(2, 2), "B");

    const RhythmChange source = model.Apply(model.ValueEdit(1, 2)); // expansion board
    EXPECT_EQ(source.rows, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(source.directoryCell);
    EXPECT_EQ(model.WaveText(2), "---"); // group id 2 has no board
    // The source stays as it is, so row 1 is left out of the rows to redraw. Group 5 is the id
    // under which the fixture's board was added, and the stored wave 0 now reads as its first
    // wave.
    const RhythmChange group = model.Apply(model.ValueEdit(2, 5));
    EXPECT_EQ(group.rows, (std::vector<int>{2, 3}));
    EXPECT_TRUE(group.directoryCell);
    EXPECT_EQ(model.ValueText(2, 2), "Kit Board");
    EXPECT_EQ(model.WaveText(2), "Exp 1");
    // A row that no other text depends on reports just itself and leaves the directory cell alone.
    const RhythmChange level = model.Apply(model.ValueEdit(40, 3));
    EXPECT_EQ(level.rows, (std::vector<int>{40}));
    EXPECT_FALSE(level.directoryCell);

    EXPECT_EQ(RhythmModel::ParamName(3), "Wave name");
    EXPECT_EQ(RhythmModel::ParamName(40), "TVA Note level");
    // Rows run from 0 to 56, and an index past the end gives an empty name rather than an error.
    EXPECT_EQ(RhythmModel::ParamName(57), "");
    const std::vector<std::string> texts = model.NoteTexts(2);
    ASSERT_EQ(texts.size(), 57u);
    EXPECT_EQ(texts[1], "EXP");
    EXPECT_EQ(texts[3], "Exp 1");
    EXPECT_EQ(texts[40], "3");
}

// Compares the model's texts with those RhythmSheet makes from the same bytes, cell by cell, so
// the two ways of showing a set cannot drift apart unnoticed.
TEST_F(RhythmModelTest, TheGridShowsWhatOrvexToolShowPrints) {
    Bytes kit = ValidKit("Sheet Kit", 3);
    // Notes 0, 3, 6 and so on up to 63 use the board and the others keep their seeded source, so
    // one set covers both ways of naming a wave. Both values are in range, hence no warning on
    // load.
    for (int note = 0; note < 64; note += 3) {
        Poke(kit, note, 1, 2); // the expansion board for every third note
        Poke(kit, note, 2, 5);
    }
    model.Load(Record(AreaRhythm, kit), dialogs);
    ASSERT_TRUE(dialogs.messages.empty());
    const std::vector<SheetRow> sheet = RhythmSheet(kit, cards);
    ASSERT_EQ(sheet.size(), 1u + 64u * 57u);
    EXPECT_EQ(sheet[0].text, model.Name());
    for (int note = 0; note < 64; ++note) {
        const std::vector<std::string> texts = model.NoteTexts(note);
        for (int row = 0; row < 57; ++row) {
            // Entry 0 of the sheet is the set's name, and the 57 rows of each note follow in note
            // order. Row 3 of note 2 is thus entry 1 + 2 * 57 + 3 = 118.
            const SheetRow& r = sheet[1 + static_cast<std::size_t>(note * 57 + row)];
            ASSERT_EQ(r.name, RhythmModel::ParamName(row));
            EXPECT_EQ(r.text, texts[static_cast<std::size_t>(row)]) << r.section << " " << r.name;
        }
    }
}

TEST_F(RhythmModelTest, WaveName255IsStoredAsTwoNibblesAndListedAs256) {
    LoadKit();
    model.SelectNote(0);
    // The source and group are set first because they decide which wave names ValueList(3) offers
    // further down.
    ASSERT_TRUE(model.Apply(model.ValueEdit(1, 2)).applied);
    ASSERT_TRUE(model.Apply(model.ValueEdit(2, 5)).applied);
    const RhythmChange c = model.Apply(model.ValueEdit(3, 255));
    ASSERT_TRUE(c.applied);
    // Offset 0x03 of note 0: image positions 36 and 37.
    EXPECT_EQ(model.CurrentImage()[35], 0x0F);
    // Counting from zero, note 0's data starts at 32: 23 bytes of name message, then 9 of the
    // note's own header. Offset 3 is index 35, and the low nibble follows at 36.
    EXPECT_EQ(model.CurrentImage()[36], 0x0F);
    const std::uint8_t data[] = {0x0F, 0x0F};
    // Both nibbles travel in one message under the address of the first, so the instrument does
    // not see half a wave number.
    EXPECT_EQ(c.send, ExpectedDt1({0x02, 0x09, 0x23, 0x03}, data));

    const std::vector<std::string> waves = model.ValueList(3);
    ASSERT_EQ(waves.size(), 256u);
    // Waves are labelled from 1 while the stored value starts at 0, so value 255 is listed as 256.
    // Groups, checked below, are labelled with their stored id.
    EXPECT_EQ(waves[0], " 1. Exp 1");
    EXPECT_EQ(waves[255], " 256. Exp 256");
    const std::vector<std::string> groups = model.ValueList(2);
    ASSERT_EQ(groups.size(), 128u);
    EXPECT_EQ(groups[5], " 5. Kit Board");
    EXPECT_EQ(groups[0], " 0. ---");
    const std::vector<std::string> levels = model.ValueList(40);
    ASSERT_EQ(levels.size(), 128u);
    EXPECT_EQ(levels[100], " 100");
    // List positions count from the row's minimum. For a row starting at 1, a chosen position has
    // to have 1 added to become the value.
    EXPECT_EQ(model.ValueList(52).front(), " L63"); // entry 0 stands for Min, 1
    EXPECT_EQ(model.ValueList(50)[0], " L64");
}

TEST_F(RhythmModelTest, SetMenuListsFewValuesOrFivePoints) {
    LoadKit();
    // Reduces a menu to its text and value pairs, so that one comparison covers the content, the
    // order and the length.
    auto texts = [](const std::vector<SetMenuItem>& items) {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& i : items) {
            out.emplace_back(i.text, i.value);
        }
        return out;
    };
    using P = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(texts(model.SetMenu(0)), (P{{"---", 0}, {"ON", 1}}));
    EXPECT_EQ(texts(model.SetMenu(53)), (P{{"MIX", 0}, {"EFX", 1}, {"OUT1", 2}, {"OUT2", 3}}));
    EXPECT_EQ(texts(model.SetMenu(25)),
              (P{{"---", 0}, {"LPF", 1}, {"BPF", 2}, {"HPF", 3}, {"PKG", 4}}));
    // A long range is cut to five points, with the range's ends first and last. The 1-127 row
    // below differs in its first point alone; 32, 64 and 96 stay the same.
    EXPECT_EQ(texts(model.SetMenu(40)),
              (P{{"min", 0}, {"lo/mid", 32}, {"Mid", 64}, {"mid/hi", 96}, {"MAX", 127}}));
    // 1-127: 127 values.
    EXPECT_EQ(texts(model.SetMenu(52)),
              (P{{"min", 1}, {"lo/mid", 32}, {"Mid", 64}, {"mid/hi", 96}, {"MAX", 127}}));
    EXPECT_TRUE(model.SetMenu(57).empty());
}

// --- Apply -------------------------------------------------------------------------------------

struct ValueCase {
    // The message is complete, from F0 to F7, so framing, address and checksum are all compared.
    int note, row, value;
    Bytes dt1;
};

// The address is 02 09, then 23h plus the note, then the parameter's offset. Since the wave name
// in row 3 takes two bytes, later offsets are one more than the row: row 40 is at 29h and row 56
// at 39h. Note 63 gives 23h + 3Fh = 62h. In the first case address and data add up to 187, which
// leaves 59 modulo 128, so the checksum is 69 or 45h.
TEST_F(RhythmModelTest, ValueEditsSendOneDt1ToTheNotesBlock) {
    LoadKit();
    const ValueCase cases[] = {
        // Note 0's level (row 40, offset 29h) set to 100.
        {0, 40, 100, {0xF0, 0x41, 0x10, 0x6A, 0x12, 0x02, 0x09, 0x23, 0x29, 0x64, 0x45, 0xF7}},
        {0, 0, 1, ExpectedDt1({0x02, 0x09, 0x23, 0x00}, std::vector<std::uint8_t>{0x01})},
        {63, 56, 127, ExpectedDt1({0x02, 0x09, 0x62, 0x39}, std::vector<std::uint8_t>{0x7F})},
        {6, 3, 200, ExpectedDt1({0x02, 0x09, 0x29, 0x03}, std::vector<std::uint8_t>{0x0C, 0x08})},
        {10, 52, 1, ExpectedDt1({0x02, 0x09, 0x2D, 0x35}, std::vector<std::uint8_t>{0x01})},
    };
    for (const ValueCase& c : cases) {
        model.SelectNote(c.note);
        const RhythmChange change = model.Apply(model.ValueEdit(c.row, c.value));
        ASSERT_TRUE(change.applied);
        EXPECT_EQ(change.send, c.dt1) << "note " << c.note << " row " << c.row;
        EXPECT_FALSE(change.wholeImage);
        EXPECT_EQ(change.note, c.note);
        EXPECT_EQ(model.Value(c.note, c.row), c.value);
    }
    EXPECT_TRUE(model.IsChanged());
}

// Unit id 18 is sent as 0x11, one lower than the number given. The checksum is still 45h, since it
// covers the address and data but not the device byte. The kit was framed with the default header,
// so SendData must write the model's own header over the loaded one.
TEST_F(RhythmModelTest, TheUnitIdFramesEveryMessage) {
    RhythmModel unit18(cards, MakeSysExHeader(18));
    unit18.Load(Record(AreaRhythm, ValidKit("Kit")), dialogs);
    const Bytes dt1 = unit18.Apply(unit18.ValueEdit(40, 100)).send;
    EXPECT_EQ(dt1, (Bytes{0xF0, 0x41, 0x11, 0x6A, 0x12, 0x02, 0x09, 0x23, 0x29, 0x64, 0x45, 0xF7}));
    EXPECT_EQ(unit18.SendData()[2], 0x11);
}

// Apply must check an edit in full before it writes anything. These edits are built by hand, as
// they name sets, notes and rows that the current selection could not supply.
TEST_F(RhythmModelTest, RefusedEditsChangeNothing) {
    LoadKit();
    const RhythmState before = model.State();
    // A value edit lists set, note, row and value; a state lists its sets, saved copy, current set
    // and channel. Each case breaks one rule where it can, such as a saved copy of 100 bytes
    // beside a proper set.
    const RhythmEdit refused[] = {
        RhythmSetValue{0, 0, 40, 128},                       // above Max
        RhythmSetValue{0, 0, 52, 0},                         // below Min
        RhythmSetValue{0, 0, 3, 256},                        // past the last wave
        RhythmSetValue{0, 0, 57, 0},                         // no such row
        RhythmSetValue{0, 64, 0, 0},                         // no such note
        RhythmSetValue{0, -1, 0, 0},                         // no such note
        RhythmSetValue{1, 0, 0, 0},                          // no second set
        RhythmSetName{1, {}},                                // no second set
        RhythmPasteNote{0, 0, Bytes(68, 0)},                 // not a note message
        RhythmPasteNote{0, 64, Bytes(69, 0)},                // no such note
        RhythmState{{Bytes(4439, 0)}, Bytes(100, 0), 0, 9},  // saved copy of the wrong length
        RhythmState{{Bytes(4000, 0)}, Bytes(4000, 0), 0, 9}, // not a set
        RhythmState{{Bytes(4439, 0)}, Bytes(4439, 0), 1, 9}, // no such current set
        RhythmState{{}, Bytes{}, 0, 9},                      // no set at all
    };
    for (const RhythmEdit& e : refused) {
        const RhythmChange c = model.Apply(e);
        EXPECT_FALSE(c.applied) << "edit kind " << e.index();
        EXPECT_TRUE(c.send.empty());
    }
    EXPECT_EQ(model.State().sets, before.sets);
    EXPECT_EQ(model.State().saved, before.saved);
}

// A state taken before an edit is itself an edit, so applying the states in reverse order must
// walk back through values, the name, a paste and even a change from two sets to one.
TEST_F(RhythmModelTest, EveryEditsUndoRestoresTheImage) {
    LoadBank();
    const RhythmState before = model.State();
    model.SelectNote(7);
    std::vector<RhythmState> undos;
    auto apply = [&](const RhythmEdit& e) {
        // The snapshot has to be taken before Apply, or it would already hold the edit it is meant
        // to undo.
        undos.push_back(model.State());
        RhythmChange c = model.Apply(e);
        ASSERT_TRUE(c.applied);
    };
    apply(model.ValueEdit(3, 255));
    apply(model.ValueEdit(40, 1));
    apply(model.NameEdit("Changed"));
    apply(RhythmSetValue{1, 20, 26, 5}); // in the other set
    apply(RhythmPasteNote{0, 9, model.CopyNote(7).data});
    RhythmState other = before;
    // The sets and the saved copy are shortened together, since a state whose saved length does
    // not match its set count would be refused.
    other.sets.resize(1);
    other.saved.resize(4439);
    apply(other);
    EXPECT_FALSE(model.IsBank());
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
        ASSERT_TRUE(model.Apply(*it).applied);
    }
    EXPECT_EQ(model.State().sets, before.sets);
    EXPECT_EQ(model.State().saved, before.saved);
    EXPECT_FALSE(model.IsChanged());
}

TEST_F(RhythmModelTest, ChangesSayWhatToRedraw) {
    LoadKit();
    // Note 0 of this kit already has 0 in row 0, so this writes the value that is there. The edit
    // still counts and still asks for the note switch to be redrawn.
    const RhythmChange sw = model.Apply(model.ValueEdit(0, 0));
    EXPECT_TRUE(sw.noteSwitch);
    EXPECT_EQ(sw.envelopes, 0u);
    const struct {
        int row;
        RhythmEnvelopeKind kind;
    } envelopeRows[] = {{17, RhythmEnvelopeKind::Pitch}, {24, RhythmEnvelopeKind::Pitch},
                        {32, RhythmEnvelopeKind::Tvf},   {39, RhythmEnvelopeKind::Tvf},
                        {43, RhythmEnvelopeKind::Tva},   {49, RhythmEnvelopeKind::Tva}};
    for (const auto& e : envelopeRows) {
        const RhythmChange c = model.Apply(model.ValueEdit(e.row, 1));
        EXPECT_TRUE(c.Touches(e.kind)) << e.row;
        // The mask has one bit per envelope kind, so an edit of a pitch row must not cause the
        // other two to be redrawn.
        EXPECT_EQ(c.envelopes, 1u << static_cast<unsigned>(e.kind)) << e.row;
    }
    // These rows lie just outside the envelope blocks 17-24, 32-39 and 43-49, where an off-by-one
    // in the row ranges would show.
    for (int row : {16, 25, 31, 40, 42, 50}) {
        EXPECT_EQ(model.Apply(model.ValueEdit(row, 1)).envelopes, 0u) << row;
        EXPECT_FALSE(RhythmEnvelopeOfRow(row).has_value()) << row;
    }
}

TEST_F(RhythmModelTest, NameIsPaddedOrCutTo12AndSentTo0000) {
    LoadKit();
    // The text comes in as UTF-8 and is stored one byte per character: the accented letter takes
    // two bytes here but becomes the single byte E9. That makes 8 characters, so 4 blanks fill the
    // field.
    const RhythmChange c = model.Apply(model.NameEdit("Café Kit"));
    ASSERT_TRUE(c.applied);
    EXPECT_TRUE(c.name);
    const Bytes name = {'C', 'a', 'f', 0xE9, ' ', 'K', 'i', 't', ' ', ' ', ' ', ' '};
    EXPECT_EQ(c.send, ExpectedDt1({0x02, 0x09, 0x00, 0x00}, name));
    EXPECT_EQ(model.Caption(2), "Rhythm #2: Café Kit");
    model.Apply(model.NameEdit("A name far longer than twelve"));
    EXPECT_EQ(model.Name(), "A name far l");
    // The tab is turned into a blank, and the euro sign, which has no single-byte Latin-1 code,
    // into one question mark for its three bytes.
    model.Apply(model.NameEdit("Tab\there \xE2\x82\xAC"));
    EXPECT_EQ(model.Name(), "Tab here ?");
}

// --- Envelopes ---------------------------------------------------------------------------------

TEST(RhythmEnvelope, FlatPitchEnvelopeLiesOnTheBaseline) {
    const EnvelopeGeometry g =
        BuildEnvelope(RhythmEnvelopeKind::Pitch, {10, 20, 30, 40}, {63, 63, 63, 63});
    EXPECT_EQ(g.lines[0], (EnvelopeLine{0, 256, 400, 256}));
    EXPECT_EQ(g.lines[1], (EnvelopeLine{0, 256, 40, 256}));
    EXPECT_EQ(g.lines[2], (EnvelopeLine{40, 256, 120, 256}));
    EXPECT_EQ(g.lines[3], (EnvelopeLine{120, 256, 240, 256}));
    EXPECT_EQ(g.lines[4], (EnvelopeLine{240, 256, 400, 256}));
    EXPECT_EQ(g.lines[5], (EnvelopeLine{240, 0, 240, 508}));
    EXPECT_EQ(g.width, 400);
}

TEST(RhythmEnvelope, TvfFollowsItsLevelsAndTvaEndsAtZero) {
    // The filter envelope starts from the bottom, 508, and its last level counts: 100 ends at (127
    // - 100) * 4 = 108. Level 127 is the top, 0.
    const EnvelopeGeometry tvf =
        BuildEnvelope(RhythmEnvelopeKind::Tvf, {1, 2, 3, 4}, {127, 0, 64, 100});
    EXPECT_EQ(tvf.lines[0], (EnvelopeLine{0, 508, 40, 508}));
    EXPECT_EQ(tvf.lines[1], (EnvelopeLine{0, 508, 4, 0}));
    EXPECT_EQ(tvf.lines[2], (EnvelopeLine{4, 0, 12, 508}));
    EXPECT_EQ(tvf.lines[3], (EnvelopeLine{12, 508, 24, 252}));
    EXPECT_EQ(tvf.lines[4], (EnvelopeLine{24, 252, 40, 108}));
    EXPECT_EQ(tvf.lines[5], (EnvelopeLine{24, 0, 24, 508}));
    const EnvelopeGeometry tva =
        BuildEnvelope(RhythmEnvelopeKind::Tva, {0, 127, 0, 5}, {127, 100, 90, 127});
    // A time of zero gives an upright line with no width, so levels 100 and 90 meet at x 508 as a
    // drop from 108 to 148.
    EXPECT_EQ(tva.lines[1], (EnvelopeLine{0, 508, 0, 0}));
    EXPECT_EQ(tva.lines[3], (EnvelopeLine{508, 108, 508, 148}));
    // The fourth level passed in is 127, which would end at the top, yet the line ends at 508: the
    // amplitude envelope ignores that entry.
    EXPECT_EQ(tva.lines[4], (EnvelopeLine{508, 148, 528, 508}));
}

TEST(RhythmEnvelope, TheEnvelopePictureGetsTheSamePoints) {
    const EnvelopeGeometry g =
        BuildEnvelope(RhythmEnvelopeKind::Tvf, {1, 2, 3, 4}, {127, 0, 64, 100});
    const EnvelopeShape shape = ToEnvelopeShape(g);
    EXPECT_EQ(shape.x, (std::array<int, 5>{0, 4, 12, 24, 40}));
    EXPECT_EQ(shape.y, (std::array<int, 5>{508, 0, 508, 252, 108}));
    EXPECT_EQ(shape.zeroY, 508);
    EXPECT_EQ(shape.releaseX, 24);
    EXPECT_EQ(ToEnvelopeKind(RhythmEnvelopeKind::Pitch), EnvelopeKind::Pitch);
    EXPECT_EQ(ToEnvelopeKind(RhythmEnvelopeKind::Tvf), EnvelopeKind::Tvf);
    EXPECT_EQ(ToEnvelopeKind(RhythmEnvelopeKind::Tva), EnvelopeKind::Tva);
}

TEST_F(RhythmModelTest, EnvelopeOfANoteComesFromItsRows) {
    LoadKit();
    model.SelectNote(12);
    // The times are in rows 17 to 20 and the levels in 21 to 24. Four times of 10 make the width 4
    // * 10 * 4 = 160.
    for (int row = 17; row <= 20; ++row) {
        ASSERT_TRUE(model.Apply(model.ValueEdit(row, 10)).applied);
    }
    for (int row = 21; row <= 24; ++row) {
        ASSERT_TRUE(model.Apply(model.ValueEdit(row, 63)).applied);
    }
    const EnvelopeGeometry g = model.Envelope(12, RhythmEnvelopeKind::Pitch);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(g.lines[k].y1, 256);
        EXPECT_EQ(g.lines[k].y2, 256);
    }
    EXPECT_EQ(g.width, 160);
    // The TVA reads T1-T4 from rows 43-46 and L1-L3 from 47-49, never row 50 (Note Pan).
    for (int row = 43; row <= 49; ++row) {
        ASSERT_TRUE(model.Apply(model.ValueEdit(row, 100)).applied);
    }
    ASSERT_TRUE(model.Apply(model.ValueEdit(50, 0)).applied);
    const EnvelopeGeometry tva = model.Envelope(12, RhythmEnvelopeKind::Tva);
    // Times of 100 put the segment ends at 400, 800, 1200 and 1600, and level 100 lies at 108. The
    // last segment falls to 508 without a level of its own.
    EXPECT_EQ(tva.lines[3], (EnvelopeLine{800, 108, 1200, 108}));
    EXPECT_EQ(tva.lines[4], (EnvelopeLine{1200, 108, 1600, 508}));
}

// --- Copy and paste ----------------------------------------------------------------------------

TEST_F(RhythmModelTest, CopyNote5AndPasteOnNote7) {
    LoadKit("Studio Kit");
    model.SelectNote(4);
    ASSERT_TRUE(model.Apply(model.ValueEdit(1, 0)).applied);
    ASSERT_TRUE(model.Apply(model.ValueEdit(2, 2)).applied);
    ASSERT_TRUE(model.Apply(model.ValueEdit(3, 77)).applied); // group B wave 78: "Lite Kick"
    EXPECT_EQ(model.CopyCaption(4), "Copy Lite Kick [note 5]");

    // The record notes where the copy came from: the model's owner, the note index in part and the
    // set index in channel. PasteItem needs all of these to choose its caption, so channel is not
    // a MIDI channel in a note record.
    const TransferRecord record = model.CopyNote(4);
    EXPECT_EQ(record.origin, RecordOrigin::RhythmEditor);
    EXPECT_EQ(record.originWindow, model.Owner());
    EXPECT_EQ(record.part, 4);
    EXPECT_EQ(record.channel, 0); // the set
    EXPECT_EQ(record.kind, AreaRhythmNote);
    EXPECT_EQ(record.label, "Paste Lite Kick [note 5 of Studio Kit]");
    ASSERT_EQ(record.data.size(), 69u);
    EXPECT_EQ(record.data[7], 0x23 + 4); // as it stands in the image

    // PasteEdit aims at the selected note, so the target is chosen before the edit is made.
    model.SelectNote(6);
    const RhythmPasteItem item = model.PasteItem(record);
    EXPECT_TRUE(item.enabled);
    // Source and target are in the same set of the same model, so the set's name is dropped from
    // the caption.
    EXPECT_EQ(item.caption, "Paste Lite Kick [note 5]");
    const auto paste = model.PasteEdit(record);
    ASSERT_TRUE(paste.has_value());
    const RhythmChange c = model.Apply(*paste);
    ASSERT_TRUE(c.applied);
    EXPECT_EQ(c.corrections, 0);
    EXPECT_EQ(c.note, 6);
    EXPECT_EQ(c.rows.size(), 57u);
    EXPECT_TRUE(c.directoryCell);
    // Takes the 58 parameter bytes after the 9-byte header, leaving out the checksum and F7. The
    // copy is addressed to note 4, so the pasted message needs a new address and with it a new
    // checksum.
    const ByteView data = ByteView(record.data).subspan(9, 58);
    EXPECT_EQ(c.send, ExpectedDt1({0x02, 0x09, 0x29, 0x00}, data));
    EXPECT_EQ(c.send.size(), 69u);
    EXPECT_EQ(model.WaveText(6), "Lite Kick");
    EXPECT_EQ(model.NoteTexts(6), model.NoteTexts(4));
    // The send rebuilds every address: note 7's block goes to 02 09 29 00.
    const Bytes send = model.SendData();
    // NoteMessage returns a view into the dump, so the dump is kept in a named variable that
    // outlives it.
    const ByteView note7 = RhythmModel::NoteMessage(send, 6);
    EXPECT_EQ(Bytes(note7.begin(), note7.end()), c.send);
}

TEST_F(RhythmModelTest, PasteCaptionNamesTheSetWhenTheNoteCameFromElsewhere) {
    LoadBank();
    model.SelectNote(4);
    TransferRecord record = model.CopyNote(4);
    const std::string label = record.label;
    EXPECT_TRUE(label.ends_with(" of First Kit]")) << label;
    EXPECT_EQ(model.PasteItem(record).caption.find(" of "), std::string::npos);

    model.SelectSet(1); // the same window, the other set
    EXPECT_EQ(model.PasteItem(record).caption, label);

    // A second model has its own owner, so even a set at the same index counts as elsewhere and
    // the full label is kept.
    RhythmModel other(cards);
    other.Load(Record(AreaRhythm, ValidKit("Other")), dialogs);
    EXPECT_EQ(other.PasteItem(record).caption, label);
    EXPECT_TRUE(other.PasteItem(record).enabled);

    // A wave name holding " of " is kept whole.
    record.label = "Paste Sound of Bells [note 5 of First Kit]";
    model.SelectSet(0);
    // The cut is made at the last " of ", the one in front of the set's name, not at the first.
    EXPECT_EQ(model.PasteItem(record).caption, "Paste Sound of Bells [note 5]");

    struct {
        const char* what;
        int kind;
        std::size_t length;
    } const disabled[] = {{"a rhythm set", AreaRhythm, 4439},
                          {"a note of the wrong length", AreaRhythmNote, 68},
                          {"nothing", 0, 0}};
    // These records still carry the label and origin of a good copy, so kind and length must be
    // checked before the caption is made. A disabled item shows the bare word, and PasteEdit gives
    // nothing to apply.
    for (const auto& d : disabled) {
        TransferRecord r = record;
        r.kind = static_cast<DumpArea>(d.kind);
        r.data.assign(d.length, 0);
        const RhythmPasteItem item = model.PasteItem(r);
        EXPECT_FALSE(item.enabled) << d.what;
        EXPECT_EQ(item.caption, "Paste") << d.what;
        EXPECT_FALSE(model.PasteEdit(r).has_value()) << d.what;
    }
}

TEST_F(RhythmModelTest, APastedNoteIsRangeCheckedBeforeItIsSent) {
    LoadKit();
    TransferRecord record = model.CopyNote(0);
    Bytes message = record.data;
    // The byte is changed without renewing the message's checksum. The paste is still accepted,
    // and what is sent is framed anew from the corrected values.
    message[9 + 0x0D] = 120; // Pitch fine tune 0-100
    record.data = message;
    model.SelectNote(1);
    const RhythmChange c = model.Apply(*model.PasteEdit(record));
    EXPECT_EQ(c.corrections, 1);
    EXPECT_EQ(model.Value(1, 12), 0);
    // The stored value and the sent byte must agree: the correction comes before the message is
    // built, so the instrument does not get the 120.
    EXPECT_EQ(c.send[9 + 0x0D], 0);
}

// --- Sets, Send and drops ----------------------------------------------------------------------

TEST_F(RhythmModelTest, SendAddressesTheCurrentSetToTheTemporaryRhythmSet) {
    LoadBank();
    // Checks a dump ready to send. The kits are addressed to user set 1 when loaded, so the 02 09
    // in the name message and all 64 note messages shows that SendData has readdressed them, and
    // each note's checksum has to match its new address.
    const auto check = [](const Bytes& dump, const char* name) {
        ASSERT_EQ(dump.size(), 4439u);
        EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 9),
                  (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x02, 0x09, 0x00, 0x00}));
        EXPECT_EQ(std::string(dump.begin() + 9, dump.begin() + 9 + std::strlen(name)), name);
        for (int note = 0; note < 64; ++note) {
            const ByteView m = RhythmModel::NoteMessage(dump, note);
            EXPECT_EQ(m[5], 0x02);
            EXPECT_EQ(m[6], 0x09);
            EXPECT_EQ(m[7], 0x23 + note);
            EXPECT_EQ(m[8], 0x00);
            EXPECT_TRUE(testing::IsValidRolandMessage(m));
        }
    };
    check(model.SendData(), "First Kit");

    // The temporary set holds one set at a time, so switching sends the new one in full. Selecting
    // the set that is already current, or one that does not exist, is refused below.
    const RhythmChange c = model.SelectSet(1);
    ASSERT_TRUE(c.applied);
    EXPECT_TRUE(c.refillAll);
    EXPECT_TRUE(c.wholeImage);
    EXPECT_EQ(c.send, model.SendData());
    check(c.send, "Second Kit");
    EXPECT_EQ(model.Caption(1), "Rhythm #1: Second Kit");
    EXPECT_FALSE(model.SelectSet(1).applied); // already current
    EXPECT_FALSE(model.SelectSet(2).applied);

    // An edit of the set not current changes it but sends nothing: the instrument holds set 2.
    const RhythmChange other = model.Apply(RhythmSetValue{0, 3, 40, 9});
    EXPECT_TRUE(other.applied);
    EXPECT_TRUE(other.send.empty());
    EXPECT_EQ(Peek(model.State().sets[0], 3, 40), 9);
}

TEST_F(RhythmModelTest, DropOfASetReplacesTheCurrentSetAndItsSavedPart) {
    LoadBank();
    model.SelectSet(1);
    model.Apply(model.ValueEdit(40, 1)); // a change in set 2 that the drop replaces
    TransferRecord drop = Record(AreaRhythm, ValidKit("Dropped", 11), 4);
    drop.origin = RecordOrigin::MainWindow;
    // DropState only works out the state that the drop would lead to. The model itself stays as it
    // was until Apply, which is why the snapshot for undo can still be taken after this call.
    const auto state = model.DropState(drop, dialogs);
    ASSERT_TRUE(state.has_value());
    const RhythmState beforeDrop = model.State();
    const RhythmChange c = model.Apply(*state);
    ASSERT_TRUE(c.applied);
    EXPECT_TRUE(c.refillAll);
    EXPECT_TRUE(model.IsBank());
    EXPECT_EQ(model.CurrentSet(), 1);
    EXPECT_EQ(model.Name(), "Dropped");
    EXPECT_EQ(model.Channel(), 4);
    // The dropped data also becomes the saved copy of its set, so the earlier level edit no longer
    // counts as a change.
    EXPECT_FALSE(model.IsChanged());
    // Set 0's part of the saved block must come through untouched; only the second 4439 bytes
    // belong to the set that was replaced.
    EXPECT_EQ(Bytes(model.State().saved.begin(), model.State().saved.begin() + 4439),
              ValidKit("First Kit", 0));

    ASSERT_TRUE(model.Apply(beforeDrop).applied);
    EXPECT_EQ(model.Name(), "Second Kit");
    EXPECT_EQ(model.Channel(), 9);
    EXPECT_TRUE(model.IsChanged()); // the level edit is back
}

TEST_F(RhythmModelTest, DropOfABankReplacesBothSetsAndRefusesOtherKinds) {
    LoadKit("Single");
    Bytes bank = ValidKit("Bank One", 1);
    const Bytes two = ValidKit("Bank Two", 2);
    bank.insert(bank.end(), two.begin(), two.end());
    // Dropping a bank on a model with one set widens it to two, and both sets and the whole saved
    // block come from the dropped data.
    const auto state = model.DropState(Record(AreaRhythmBank, bank), dialogs);
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(model.Apply(*state).applied);
    EXPECT_TRUE(model.IsBank());
    EXPECT_EQ(model.CurrentSet(), 0);
    EXPECT_EQ(model.Name(), "Bank One");
    EXPECT_EQ(model.State().saved, bank);
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_FALSE(model.DropState(Record(AreaPatch, Bytes(645, 0)), dialogs).has_value());
    EXPECT_FALSE(model.DropState(Record(AreaRhythmNote, Bytes(69, 0)), dialogs).has_value());
    EXPECT_FALSE(model.DropState(model.DragRecord(), dialogs).has_value()); // from itself
    // A refused drop is silent, unlike Load, which shows a message and falls back to a zero set
    // for the same kinds.
    EXPECT_TRUE(dialogs.messages.empty());

    // A short drop is completed and warned about like a load.
    Bytes shortKit = ValidKit("Short");
    shortKit.resize(3000);
    ASSERT_TRUE(model.DropState(Record(AreaRhythm, shortKit), dialogs).has_value());
    EXPECT_EQ(dialogs.messages, kWarning);
}

TEST_F(RhythmModelTest, DragRecordCarriesTheCurrentSetFramedAfresh) {
    model.Load(Record(AreaPatch, Bytes(645, 0), 9), dialogs); // a zero set, zero framing
    const TransferRecord r = model.DragRecord();
    EXPECT_EQ(r.origin, RecordOrigin::RhythmEditor);
    EXPECT_EQ(r.kind, AreaRhythm);
    EXPECT_EQ(r.part, 0);
    EXPECT_EQ(r.channel, 9);
    // A drag hands out what Send would send, with fresh headers and checksums, even though the
    // image was made from zeros and had no framing of its own.
    EXPECT_EQ(r.data, model.SendData());
    EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(r.data).first(23)));
    // A separate model has to take the drop, since a model refuses its own drag record. This one
    // has not loaded anything yet.
    RhythmModel other(cards);
    EXPECT_TRUE(other.DropState(r, dialogs).has_value());
}

} // namespace
} // namespace orvex

namespace orvex {
namespace {

using testing::ExpectedDt1;
using testing::Record;
using testing::ScriptedDialogs;
using testing::ValidKit;

// Undo and redo over snapshots: the instrument gets only what differs in the set it holds.
class RhythmRestoreTest : public ::testing::Test {
protected:
    // Starts from an unedited bank with set 0 current. The seeds 0 and 9 keep the two sets' values
    // apart.
    void SetUp() override {
        Bytes bank = ValidKit("Kit One", 0);
        const Bytes two = ValidKit("Kit Two", 9);
        bank.insert(bank.end(), two.begin(), two.end());
        model.Load(Record(AreaRhythmBank, bank), dialogs);
    }
    WaveCards cards;
    RhythmModel model{cards};
    ScriptedDialogs dialogs;
};

// Restore puts both sets back but sends just the differences in the current one: the name first,
// then the level of note 3. The edit made in set 1 is undone without a message.
TEST_F(RhythmRestoreTest, RestoringSendsTheParametersThatDiffer) {
    const RhythmState before = model.State();
    // Read before the edit, as this is the value that the undo must send: note 3 of the seed 0 kit
    // holds (3 + 40) mod 128 = 43 in row 40.
    const int oldLevel = model.Value(3, 40);
    model.SelectNote(3);
    model.Apply(model.ValueEdit(40, 100));
    model.Apply(model.NameEdit("Renamed"));
    model.Apply(RhythmSetValue{1, 3, 40, 5}); // the other set: the instrument does not hold it
    const RhythmState edited = model.State();

    const RhythmChange c = model.Restore(before);
    ASSERT_TRUE(c.applied);
    EXPECT_FALSE(c.wholeImage);
    Bytes expected = ExpectedDt1({0x02, 0x09, 0x00, 0x00}, ByteView(before.sets[0]).subspan(9, 12));
    // Note 3 gives 23h + 3 = 26h, and row 40 lies at offset 29h.
    const Bytes level =
        ExpectedDt1({0x02, 0x09, 0x26, 0x29}, Bytes{static_cast<std::uint8_t>(oldLevel)});
    expected.insert(expected.end(), level.begin(), level.end());
    EXPECT_EQ(c.send, expected);
    EXPECT_EQ(model.State().sets, before.sets);
    EXPECT_FALSE(model.IsChanged());
    const RhythmChange redo = model.Restore(edited); // redo
    EXPECT_EQ(model.Name(), "Renamed");
    // The redo sends the same two parameters with the edited values: 23 bytes for the name and 12
    // for a one-byte parameter.
    EXPECT_EQ(redo.send.size(), 23u + 12u);
}

// Restoring a snapshot must not bring back its saved copy after a save, or the model would call
// itself unchanged while the file holds something else. IsChanged follows from comparing the sets
// with the latest saved bytes, so undo turns it on and redo turns it off again.
TEST_F(RhythmRestoreTest, UndoPastASaveReadsAsChangedAndRedoBackAsSaved) {
    const RhythmState loaded = model.State();
    model.Apply(model.ValueEdit(40, 100));
    const RhythmState edited = model.State();
    model.MarkSaved(true); // the file now holds the edit
    ASSERT_FALSE(model.IsChanged());

    const RhythmChange undo = model.Restore(loaded);
    EXPECT_TRUE(undo.changed);
    EXPECT_TRUE(model.IsChanged()) << "the window no longer shows what the file holds";
    Bytes written = edited.sets[0];
    written.insert(written.end(), edited.sets[1].begin(), edited.sets[1].end());
    EXPECT_EQ(model.State().saved, written) << "the saved copy stays what the save wrote";
    const RhythmChange redo = model.Restore(edited);
    EXPECT_FALSE(redo.changed);
    EXPECT_FALSE(model.IsChanged());
}

TEST_F(RhythmRestoreTest, ManyChangesOrAnotherSetSendTheWholeSet) {
    const RhythmState before = model.State();
    for (int note = 0; note < 40; ++note) {
        // Row 40 of notes 0 to 39 holds 40 to 79 in this kit, so setting it to 1 makes 40 real
        // differences. That is enough for Restore to send the set in one piece rather than message
        // by message.
        model.Apply(RhythmSetValue{0, note, 40, 1});
    }
    RhythmChange c = model.Restore(before);
    EXPECT_TRUE(c.wholeImage);
    EXPECT_EQ(c.send, model.SendData());

    model.SelectSet(1);
    // The images already match the snapshot, but the instrument holds set 1, so comparing
    // parameters would send nothing. A change of the current set therefore sends the whole set.
    c = model.Restore(before); // set 1 current again
    EXPECT_TRUE(c.wholeImage);
    EXPECT_EQ(model.CurrentSet(), 0);
    EXPECT_EQ(c.send, model.SendData());

    // A state without sets is refused here just as it is by Apply.
    EXPECT_FALSE(model.Restore(RhythmState{}).applied);
}

TEST(RhythmFrame, ReframingKeepsTheAddressesAndMendsTheChecksums) {
    Bytes set = ValidKit("Kit");
    testing::Poke(set, 7, 40, 3);
    // The index is the 23-byte name message, seven note messages of 69 bytes, then the last byte
    // of the next one: 23 + 483 + 68 = 574. The poke above has also left that message's checksum
    // out of date.
    set[23 + 7 * 69 + 68] = 0x00; // a lost F7
    ASSERT_TRUE(FrameRhythmImage(set));
    for (int note = 0; note < 64; ++note) {
        const ByteView m = RhythmModel::NoteMessage(set, note);
        // Framing rewrites the image in place but keeps the user set address 10 40 it was built
        // with. Readdressing to the temporary set is left to SendData.
        EXPECT_EQ(m[5], 0x10);
        EXPECT_EQ(m[6], 0x40);
        EXPECT_EQ(m[7], 0x23 + note);
        EXPECT_TRUE(testing::IsValidRolandMessage(m));
    }
    EXPECT_EQ(testing::Peek(set, 7, 40), 3);
    Bytes wrong(100, 0);
    // A buffer that is not the size of a set is refused and left as it was, as there is no layout
    // to frame it by.
    EXPECT_FALSE(FrameRhythmImage(wrong));
    EXPECT_EQ(wrong, Bytes(100, 0));
}

} // namespace
} // namespace orvex
