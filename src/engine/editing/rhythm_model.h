// The rhythm-set editor's image model: one rhythm set or a bank of two, the saved copy, the
// current set and note, range-checked reading, the one Apply through which every edit goes, copy
// and paste of notes, and the bytes of Test, Send and Save.
#pragma once

#include "engine/editing/editor_model.h"
#include "engine/editing/rhythm_envelope.h"
#include "engine/editing/value_rules.h"
#include "engine/params/param_tables.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvex {

inline constexpr int kRhythmNotes = 64;
inline constexpr int kRhythmFirstKey = 35; // note 0 is B1
inline constexpr int kRhythmNameLength = 12;
inline constexpr int kRhythmChannel = 9; // the rhythm part's channel, 0-based

// Messages of the editor.
inline constexpr const char* kRhythmInvalidData = "Invalid data!";
inline constexpr const char* kRhythmHadErrors = "Warning, rhythm set had some errors.";
inline constexpr const char* kRhythmAskWholeBank = "Save the whole bank?";
inline constexpr const char* kRhythmAskMidi = "Export as MIDI Format 0?";
inline constexpr const char* kRhythmAskQuit = "Rhythm set changed. Quit anyway?";
inline constexpr const char* kRhythmSending = "Sending Temp Rhythm ...";
inline constexpr const char* kRhythmLoading = "Loading ...";

// --- Edits -------------------------------------------------------------------------------------
// Each names the set it changes, so an undone edit lands where it was made.

// One parameter of one note.
struct RhythmSetValue {
    int set = 0;
    int note = 0;
    int row = 0;
    int value = 0;
};

// The 12 name bytes as stored (Latin-1).
struct RhythmSetName {
    int set = 0;
    std::array<std::uint8_t, kRhythmNameLength> name{};
};

// A note's whole 69-byte message written over `note`.
struct RhythmPasteNote {
    int set = 0;
    int note = 0;
    Bytes message;
};

// Everything the window holds: what a dropped set or bank replaces, and what undoing it restores.
struct RhythmState {
    std::vector<Bytes> sets; // one or two images of 4439 bytes
    Bytes saved;             // the sets as loaded or last saved, back to back
    int currentSet = 0;
    int channel = kRhythmChannel;
    friend bool operator==(const RhythmState&, const RhythmState&) = default;
};

using RhythmEdit = std::variant<RhythmSetValue, RhythmSetName, RhythmPasteNote, RhythmState>;

// What an Apply changed (EditResult: `send` is one message, or the whole current set when
// `wholeImage`, sent as Send does, with progress; empty when the edit was to a set not current,
// which the instrument does not hold; `refillAll` refills both grids), and what to refresh.
struct RhythmChange : EditResult {
    int set = 0;
    int note = -1;              // the note changed, -1 when none or all
    std::vector<int> rows;      // rows of `note` whose text changed
    bool directoryCell = false; // the wave cell of `note` in the directory
    bool noteSwitch = false;    // the note switch changed (the VALUE header shows it)
    unsigned envelopes = 0;     // bit k: envelope RhythmEnvelopeKind(k) changed
    bool name = false;          // the name and so the caption
    int corrections = 0;        // out-of-range values of a pasted note or dropped data put right

    bool Touches(RhythmEnvelopeKind kind) const {
        return (envelopes >> static_cast<unsigned>(kind)) & 1U;
    }
};

// The note menu's paste item.
struct RhythmPasteItem {
    std::string caption;
    bool enabled = false;
};

enum class RhythmSaveResult { Saved, Cancelled, Failed };

class RhythmModel {
public:
    using EditType = RhythmEdit;
    using StateType = RhythmState;
    using ChangeType = RhythmChange;

    // `cards` names the board and card waves and must outlive the model; `header` frames every
    // message (unit id of the configuration).
    explicit RhythmModel(const WaveCards& cards, SysExHeader header = kDefaultSysExHeader);

    // What identifies this editor in the transfer record; the model itself unless the window
    // sets its own (it must, when it also fills records itself, so drops and pastes agree).
    const void* Owner() const { return owner_ ? owner_ : this; }
    void SetOwner(const void* owner) { owner_ = owner; }

    // --- Loading -------------------------------------------------------------------------------
    // From a transfer record: kind 5 one set, kind 14 a bank of two; any other kind shows
    // "Invalid data!" and loads one set of zero bytes. Data shorter than its kind is completed
    // with zero bytes (a bank holding at most one whole set loads as that one set) and counts as
    // an error; longer data is cut. Every value of every note is range-checked: a value outside
    // its row's Min..Max becomes Min and counts as an error; any error shows "Warning, rhythm set
    // had some errors." once. The saved copy is the data as given; the current note becomes 0,
    // the current set 0, the channel the record's.
    void Load(const TransferRecord& record, Dialogs& dialogs);

    // The replacement a drop of `record` makes, or nothing when the window does not take it
    // (kinds other than 5 and 14, or data from this very window). Kind 5 replaces the current
    // set and its part of the saved copy, kind 14 both sets and the saved copy; the channel
    // comes from the record. Range-checked like Load, with the same warning; the error count
    // becomes the drop's. Apply it (the window clears "linked" first, so nothing is sent).
    std::optional<RhythmState> DropState(const TransferRecord& record, Dialogs& dialogs);

    // --- The one way to edit -------------------------------------------------------------------
    // Refused (applied false, nothing changed) for a set, note or row that does not exist, a
    // value outside the row's Min..Max, a pasted message that is not 69 bytes, or a state whose
    // sets are not one or two images of 4439 bytes with a saved copy of the same length.
    RhythmChange Apply(const RhythmEdit& edit);

    // Puts a state taken with State() back (undo and redo over snapshots). What a linked window
    // sends so the instrument follows: the DT1 of every parameter of the current set that differs
    // (the name as one message), or the whole set when the current set is another one, the
    // number of sets changed, or more than kRestoreMessagesMax messages would be needed. The
    // saved copy stays the one of the last save (unless the number of sets differs).
    RhythmChange Restore(const RhythmState& state);
    static constexpr std::size_t kRestoreMessagesMax = 32;

    // Edits of the current set and note, as the window makes them.
    RhythmSetValue ValueEdit(int row, int value) const;
    RhythmSetName NameEdit(std::string_view text) const; // UTF-8, padded or cut to 12
    std::optional<RhythmPasteNote> PasteEdit(const TransferRecord& record) const;

    // --- Selection (not edits) -----------------------------------------------------------------
    int SetCount() const { return static_cast<int>(state_.sets.size()); }
    bool IsBank() const { return SetCount() == 2; }
    int CurrentSet() const { return state_.currentSet; }
    // Makes set `set` current; what to send when linked is the whole set. Refused for a set
    // that does not exist or is already current.
    RhythmChange SelectSet(int set);
    int CurrentNote() const { return currentNote_; }
    // False for a note outside 0-63; true also when it is already current.
    bool SelectNote(int note);

    int Channel() const { return state_.channel; }
    void SetChannel(int channel) { state_.channel = channel & 0x0F; }
    int ErrorCount() const { return errors_; }
    const RhythmState& State() const { return state_; }
    const Bytes& CurrentImage() const {
        return state_.sets[static_cast<std::size_t>(CurrentSet())];
    }

    // The window counts as changed when set 1 followed by set 2 differs from the saved copy.
    bool IsChanged() const;

    // --- Reading -------------------------------------------------------------------------------
    // The grid's row names: RhythmNoteParams' (empty for a row that does not exist).
    static std::string_view ParamName(int row);
    // Min..Max of a row (0..0 for a row that does not exist): the value controls' range.
    static ValueRange Range(int row);
    // Raw value of a row of a note of the current set (every value is in range once loaded).
    int Value(int note, int row) const;
    int Value(int row) const { return Value(currentNote_, row); }
    // The display rule's text, with the note's own wave source and group for rows 2 and 3.
    std::string ValueText(int note, int row, int value) const;
    std::string ValueText(int note, int row) const {
        return ValueText(note, row, Value(note, row));
    }
    // All 57 value texts of a note, in row order: what the parameter grid shows.
    std::vector<std::string> NoteTexts(int note) const;

    // The trimmed name of the current set, Latin-1 shown as UTF-8.
    std::string Name() const;
    // "Rhythm #" + instance + ": " and the caption with the name.
    static std::string CaptionPrefix(int instance);
    std::string Caption(int instance) const;
    // lblMode: "Note", the 1-based note with a leading blank, " / Ch." and the channel + 1.
    std::string ModeText() const;

    // --- The directory -------------------------------------------------------------------------
    static int NoteKey(int note) { return kRhythmFirstKey + note; }
    static std::string NoteLabel(int note); // B1 for note 0, D7 for note 63
    std::string WaveText(int note) const;   // the text of row 3 ("Wave name") of the note

    // --- Value controls ------------------------------------------------------------------------
    // Every value from Min to Max of `row` for the current note: a blank and the text; for
    // "Wave group ID" a blank, the value, ". " and the text; for "Wave name" the same with the
    // 1-based wave number (value + 1). Entry i stands for Min + i.
    std::vector<std::string> ValueList(int row) const;
    // Five items: the values' texts when the row has at most five values, otherwise "min",
    // "lo/mid", "Mid", "mid/hi", "MAX" (the toolkit's PopupSetMenu shows them).
    std::vector<SetMenuItem> SetMenu(int row) const;

    // --- Envelope ------------------------------------------------------------------------------
    EnvelopeGeometry Envelope(int note, RhythmEnvelopeKind kind) const;

    // --- Copy and paste ------------------------------------------------------------------------
    // "Copy " + the note's wave text + " [note" + the 1-based note with a leading blank + "]".
    std::string CopyCaption(int note) const;
    // The record Copy fills for `note`: origin 5, the owner, the note, the current set (in the
    // channel field), kind 13, the note's 69-byte message and its paste label "Paste " + wave +
    // " [note n of NAME]".
    TransferRecord CopyNote(int note) const;
    // Enabled only for a record of kind 13 with a 69-byte message; its caption is the record's
    // label, cut before " of " and closed with "]" when the note came from this window and the
    // current set; otherwise "Paste", disabled.
    RhythmPasteItem PasteItem(const TransferRecord& record) const;

    // --- MIDI ----------------------------------------------------------------------------------
    // Clicking a note: note-on and its note-off, 9n k 7F 9n k 00, in one send.
    Bytes NoteClickMessage(int note) const;
    // Test button: 9n k 7F on pressing, 9n k 00 on release, for the current note.
    Bytes TestNoteOn() const;
    Bytes TestNoteOff() const;
    // Send: the current set addressed to the temporary rhythm set of part 10 (02 09 ...).
    Bytes SendData() const;
    // The drag of the whole set (kind 5, part 0, the channel, the current set as it stands).
    TransferRecord DragRecord() const;

    // --- Save ----------------------------------------------------------------------------------
    // The whole bank: set 1 to user rhythm set 1 (10 40 ...) then set 2 to user set 2 (10 41 ...);
    // otherwise the current set to the temporary rhythm set of part 10.
    Bytes SaveData(bool wholeBank) const;
    static std::string SaveTitle(bool wholeBank); // "Save Rhythm Bank" / "Save Rhythm Set"
    // "JV2080 Rhythm Bank" / "JV2080 Rhythm Set / Part 10 / " + the trimmed name.
    std::string SaveTrackName(bool wholeBank) const;
    // The whole Save button: asks "Save the whole bank?" for a bank, chooses the file (title
    // above, the last file), asks "Export as MIDI Format 0?" for a name ending in .MID (any case;
    // No cancels), writes a format-0 MIDI file or the SysEx bytes, each through a temporary file
    // that replaces the old one only when all is written. Then the saved copy of what was saved
    // (the whole bank, or the current set) becomes what is there. Failures show their message.
    RhythmSaveResult Save(Dialogs& dialogs, const std::string& ownerCaption);
    const std::string& LastFile() const { return lastFile_; }
    // Marks what was written as saved (Save does this itself).
    void MarkSaved(bool wholeBank);

    // The 69-byte message of note 0-63 of a set; empty for another note or a set too short.
    static ByteView NoteMessage(ByteView set, int note);

private:
    bool ValidSet(int set) const { return set >= 0 && set < SetCount(); }
    RhythmChange ApplyValue(const RhythmSetValue& e);
    RhythmChange ApplyName(const RhythmSetName& e);
    RhythmChange ApplyPaste(const RhythmPasteNote& e);
    RhythmChange ApplyState(const RhythmState& e);
    Bytes Dt1(std::uint8_t a3, std::uint8_t a4, ByteView data) const;

    const WaveCards* cards_;
    SysExHeader header_;
    const void* owner_ = nullptr;
    RhythmState state_;
    int currentNote_ = 0;
    int errors_ = 0;
    std::string lastFile_ = NoFile;
};

// Re-frames the 65 messages of a 4439-byte set in place: checksum recomputed, F7 at the end,
// the addresses kept. False for an image of another length.
bool FrameRhythmImage(Bytes& set);

// Puts every out-of-range value of every note of a 4439-byte set to its row's Min; returns how
// many were put right.
int CorrectRhythmSet(Bytes& set);

static_assert(EditorModel<RhythmModel>);

} // namespace orvex
