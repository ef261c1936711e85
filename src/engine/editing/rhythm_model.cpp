// The rhythm-set editor's image model: loading, range checking, Apply, copy and paste, MIDI bytes.
#include "engine/editing/rhythm_model.h"

#include "engine/params/display_rules.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace orvex {

namespace {

// Keeps one or two rhythm-set images in state_ and turns every edit into changed bytes plus a
// RhythmChange that says what to redraw and what to send. Load replaces the state directly, while
// DropState only prepares one for the caller to apply. Edits made by ValueEdit, NameEdit and
// PasteEdit go through Apply to the method for their type; Restore goes through ApplyState and
// then tries to shorten what is sent. state_.saved holds the sets joined in order, and IsChanged
// compares the images with it byte by byte, so its length has to match the number of sets.
constexpr std::size_t kSetLength = kRhythmLength;
constexpr std::size_t kNameIndex = 9; // image position 10

const ParamDef& Row(int row) {
    return RhythmNoteParams[static_cast<std::size_t>(row)];
}

bool ValidNote(int note) {
    return note >= 0 && note < kRhythmNotes;
}

bool ValidRow(int row) {
    return row >= 0 && row < kRhythmNoteRows;
}

// Checks neither note nor row, so callers must do so first, as Value does.
int ReadNoteValue(ByteView set, int note, int row) {
    const ParamDef& d = Row(row);
    return ReadImageValue(set, d.pos + note * kNoteStride, d.size);
}

// Puts the out-of-range values of one note right; returns how many.
int CorrectNote(Bytes& set, int note) {
    int corrected = 0;
    for (int row = 0; row < kRhythmNoteRows; ++row) {
        const ParamDef& d = Row(row);
        const int pos = d.pos + note * kNoteStride;
        const int v = ReadImageValue(set, pos, d.size);
        if (v < d.min || v > d.max) {
            // A bad value becomes the minimum, not the nearest limit: in a range of 0 to 100, a
            // stored 120 turns into 0.
            WriteImageValue(set, pos, d.size, d.min);
            ++corrected;
        }
    }
    return corrected;
}

// `length` bytes of `data` from `from`, completed with zero bytes where the data end.
Bytes Slice(ByteView data, std::size_t from, std::size_t length) {
    Bytes out(length, 0);
    // Without this test, data.size() - from would wrap round to a huge unsigned number when the
    // data end before `from`. With 10 bytes, from 4 and length 8, six bytes are copied and two
    // stay zero.
    if (from < data.size()) {
        const std::size_t n = std::min(length, data.size() - from);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, out.begin());
    }
    return out;
}

// The sets of a record's data as given (not yet range-checked). Missing bytes count one error.
std::vector<Bytes> ReadSets(const TransferRecord& record, int& errors, Dialogs& dialogs) {
    std::vector<Bytes> sets;
    const ByteView data(record.data);
    if (record.kind == AreaRhythm || (record.kind == AreaRhythmBank && data.size() <= kSetLength)) {
        // A bank holding at most one whole set is that set; a zero second set would only wait
        // to overwrite user rhythm set 2 when the bank is saved.
        sets.push_back(Slice(data, 0, kSetLength));
        // A bank gets here only with its second set missing, so it counts an error even when its
        // one set is complete.
        if (data.size() < kSetLength || record.kind == AreaRhythmBank) {
            ++errors;
        }
    } else if (record.kind == AreaRhythmBank) {
        // A bank of 5000 bytes gives a full first set of 4439 bytes and a second made of the
        // remaining 561 followed by zeros, with one error. Bytes after the second set are ignored.
        sets.push_back(Slice(data, 0, kSetLength));
        sets.push_back(Slice(data, kSetLength, kSetLength));
        if (data.size() < 2 * kSetLength) {
            ++errors;
        }
    } else {
        // Load does not filter kinds, so it can get here; DropState turns such records away
        // beforehand. The zero set gives the caller a full-length image to work on even so.
        dialogs.ShowMessage(kRhythmInvalidData);
        sets.emplace_back(kSetLength, 0);
    }
    return sets;
}

// Set n starts at n * kSetLength in the result, the layout that DropState and IsChanged rely on
// for the saved copy.
Bytes Concat(const std::vector<Bytes>& sets) {
    Bytes out;
    out.reserve(sets.size() * kSetLength);
    for (const Bytes& s : sets) {
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// The texts one after another. Built by appending: GCC 12 misreports "literal" + string at -O3.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (std::string_view p : parts) {
        length += p.size();
    }
    std::string out;
    out.reserve(length);
    for (std::string_view p : parts) {
        out.append(p);
    }
    return out;
}

// A number as the old system printed it: with a leading blank.
std::string NumberWithBlank(int n) {
    return Join({" ", std::to_string(n)});
}

// UTF-8 to Latin-1 bytes; characters outside Latin-1 become '?', control characters blanks.
std::vector<std::uint8_t> ToLatin1(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (const char ch : Utf8ToLatin1(text)) {
        // Where char is signed, a byte such as 0xE9 would be negative, pass the `< 0x20` test and
        // become a blank. The cast keeps the accented letters.
        const auto c = static_cast<std::uint8_t>(ch);
        out.push_back(c < 0x20 || c == 0x7F ? std::uint8_t{' '} : c);
    }
    return out;
}

} // namespace

// A set of the wrong length is left alone and returns 0, the same answer as for a set with nothing
// to correct. Only note parameters are checked; the name and the messages' own framing bytes are
// not touched.
int CorrectRhythmSet(Bytes& set) {
    if (set.size() != kSetLength) {
        return 0;
    }
    int corrected = 0;
    for (int note = 0; note < kRhythmNotes; ++note) {
        corrected += CorrectNote(set, note);
    }
    return corrected;
}

bool FrameRhythmImage(Bytes& set) {
    if (set.size() != kSetLength) {
        return false;
    }
    // `length` counts the whole message, including the checksum and end byte that close it. Later
    // edits to the image make the checksum out of date, so framing belongs after the last change.
    const auto frame = [&set](std::size_t at, std::size_t length) {
        const ByteView message(set.data() + at, length - 2);
        set[at + length - 2] = RolandChecksum(message);
        set[at + length - 1] = kSysExEnd;
    };
    frame(0, kRhythmCommonLength);
    for (int note = 0; note < kRhythmNotes; ++note) {
        frame(kRhythmCommonLength + static_cast<std::size_t>(note) * kRhythmNoteLength,
              kRhythmNoteLength);
    }
    return true;
}

// Only the address of `cards` is kept, so the cards have to outlive the model.
RhythmModel::RhythmModel(const WaveCards& cards, SysExHeader header)
    : cards_(&cards), header_(header) {
    // An empty editor holds a zero set made valid, so whatever it sends the instrument takes.
    state_.sets.emplace_back(kSetLength, 0);
    CorrectRhythmSet(state_.sets.front());
    // Copied after the correction, so a new editor reads as unchanged.
    state_.saved = state_.sets.front();
}

// Returns a view into `set`, not a copy: it holds only as long as those bytes stay where they are.
// An invalid note or a set that is too short gives an empty view.
ByteView RhythmModel::NoteMessage(ByteView set, int note) {
    // A negative note wraps round here, which is defined for unsigned numbers, and ValidNote
    // rejects it before `at` is used.
    const std::size_t at = kRhythmCommonLength + static_cast<std::size_t>(note) * kRhythmNoteLength;
    if (!ValidNote(note) || at + kRhythmNoteLength > set.size()) {
        return {};
    }
    return set.subspan(at, kRhythmNoteLength);
}

// --- Loading -----------------------------------------------------------------------------------

void RhythmModel::Load(const TransferRecord& record, Dialogs& dialogs) {
    int errors = 0;
    RhythmState s;
    s.sets = ReadSets(record, errors, dialogs);
    // The saved copy is taken before the correction. If any value then has to be put right, the
    // images differ from it and the editor reads as changed, so the corrected set can be saved.
    s.saved = Concat(s.sets);
    for (Bytes& set : s.sets) {
        errors += CorrectRhythmSet(set);
    }
    s.currentSet = 0;
    // Keeps the channel within 0 to 15, the range that fits in a MIDI status byte; 17 would become
    // 1.
    s.channel = record.channel & 0x0F;
    if (errors > 0) {
        dialogs.ShowMessage(kRhythmHadErrors);
    }
    state_ = std::move(s);
    currentNote_ = 0;
    errors_ = errors;
}

// Returns the state that a drop would lead to and leaves state_ as it is, so the caller can pass
// the result to Apply. Records of other kinds, and those dragged from this same window, give
// nothing.
std::optional<RhythmState> RhythmModel::DropState(const TransferRecord& record, Dialogs& dialogs) {
    if ((record.kind != AreaRhythm && record.kind != AreaRhythmBank) ||
        record.originWindow == Owner()) {
        return std::nullopt;
    }
    int errors = 0;
    std::vector<Bytes> sets = ReadSets(record, errors, dialogs);
    RhythmState s;
    if (record.kind == AreaRhythm) {
        // A single set replaces only the current one. Starting from a copy keeps the other set
        // with its saved bytes, so unsaved edits there still count as changes.
        s = state_;
        const auto at = static_cast<std::ptrdiff_t>(kSetLength) * s.currentSet;
        // This copy has to come before the move on the next line, which takes the bytes out of
        // `sets`. With currentSet 1 it writes from byte 4439 of the saved copy. As in Load, the
        // bytes go in uncorrected.
        std::copy(sets.front().begin(), sets.front().end(), s.saved.begin() + at);
        s.sets[static_cast<std::size_t>(s.currentSet)] = std::move(sets.front());
        errors += CorrectRhythmSet(s.sets[static_cast<std::size_t>(s.currentSet)]);
    } else {
        s.sets = std::move(sets);
        s.saved = Concat(s.sets);
        for (Bytes& set : s.sets) {
            errors += CorrectRhythmSet(set);
        }
        s.currentSet = 0;
    }
    s.channel = record.channel & 0x0F;
    if (errors > 0) {
        dialogs.ShowMessage(kRhythmHadErrors);
    }
    errors_ = errors;
    return s;
}

// --- Apply -------------------------------------------------------------------------------------

Bytes RhythmModel::Dt1(std::uint8_t a3, std::uint8_t a4, ByteView data) const {
    // Only the last two address bytes differ between calls: 00 00 for the name, or 0x23 + note
    // with an offset into that note. Notes 0 to 63 give 0x23 to 0x62, which stays below 0x80 as
    // SysEx data bytes must.
    std::uint8_t a1 = 0, a2 = 0;
    RhythmTargetAddress(0, a1, a2); // 02 09: the temporary rhythm set of part 10
    return BuildDt1(header_, Address{a1, a2, a3, a4}, data);
}

// The type of the edit picks the method at compile time. The last branch takes whatever the others
// did not, so a new kind of edit needs its own branch above it.
RhythmChange RhythmModel::Apply(const RhythmEdit& edit) {
    RhythmChange change = std::visit(
        [this](const auto& e) -> RhythmChange {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, RhythmSetValue>) {
                return ApplyValue(e);
            } else if constexpr (std::is_same_v<T, RhythmSetName>) {
                return ApplyName(e);
            } else if constexpr (std::is_same_v<T, RhythmPasteNote>) {
                return ApplyPaste(e);
            } else {
                return ApplyState(e);
            }
        },
        edit);
    // Worked out after the edit and filled in for refused edits too, so the caller can rely on it
    // either way.
    change.changed = IsChanged();
    return change;
}

RhythmChange RhythmModel::ApplyValue(const RhythmSetValue& e) {
    RhythmChange c;
    if (!ValidSet(e.set) || !ValidNote(e.note) || !ValidRow(e.row)) {
        return c;
    }
    const ParamDef& d = Row(e.row);
    // An edit out of range is refused, not corrected as loaded data are; neither the image nor the
    // instrument sees it.
    if (e.value < d.min || e.value > d.max) {
        return c;
    }
    Bytes& set = state_.sets[static_cast<std::size_t>(e.set)];
    const int pos = d.pos + e.note * kNoteStride;
    WriteImageValue(set, pos, d.size, e.value);

    c.applied = true;
    c.set = e.set;
    c.note = e.note;
    c.rows.push_back(e.row);
    // The wave rows' texts depend on the note's wave source and group.
    for (const int row : RowsFollowing(RhythmNoteParams, e.row)) {
        c.rows.push_back(row);
    }
    c.directoryCell = IsWaveRow(d);
    c.noteSwitch = d.role == ParamRole::Switch;
    if (const auto env = RhythmEnvelopeOfRow(e.row)) {
        // Bit n stands for the kind with enum value n, so a TVA row gives 1 << 2 = 4. The methods
        // that redraw everything set 0b111.
        c.envelopes = 1U << static_cast<unsigned>(*env);
    }
    // The instrument holds only the current set. An edit to the other one changes its image and
    // sends nothing; SelectSet sends that set whole once it is chosen.
    if (e.set == CurrentSet()) {
        // Table positions count from 1 and vector indexes from 0. The d.size bytes are sent just
        // as they were written to the image, so a value that takes several bytes goes out in one
        // message.
        const auto first = static_cast<std::size_t>(pos - 1);
        c.send = Dt1(static_cast<std::uint8_t>(0x23 + e.note), static_cast<std::uint8_t>(d.offset),
                     ByteView(set).subspan(first, static_cast<std::size_t>(d.size)));
    }
    return c;
}

RhythmChange RhythmModel::ApplyName(const RhythmSetName& e) {
    RhythmChange c;
    if (!ValidSet(e.set)) {
        return c;
    }
    Bytes& set = state_.sets[static_cast<std::size_t>(e.set)];
    // The whole name field is overwritten. NameEdit pads with blanks, so nothing of a longer old
    // name remains behind a shorter one.
    std::copy(e.name.begin(), e.name.end(), set.begin() + kNameIndex);
    c.applied = true;
    c.set = e.set;
    c.name = true;
    if (e.set == CurrentSet()) {
        c.send = Dt1(0x00, 0x00, e.name);
    }
    return c;
}

RhythmChange RhythmModel::ApplyPaste(const RhythmPasteNote& e) {
    RhythmChange c;
    // The length must match exactly, because the copy below takes the whole message and a longer
    // one would run into the next note.
    if (!ValidSet(e.set) || !ValidNote(e.note) || e.message.size() != kRhythmNoteLength) {
        return c;
    }
    Bytes& set = state_.sets[static_cast<std::size_t>(e.set)];
    const auto at = static_cast<std::ptrdiff_t>(kRhythmCommonLength + e.note * kRhythmNoteLength);
    std::copy(e.message.begin(), e.message.end(), set.begin() + at);
    // Corrected before the message is built below, so the instrument gets the same values as the
    // image.
    c.corrections = CorrectNote(set, e.note);

    c.applied = true;
    c.set = e.set;
    c.note = e.note;
    for (int row = 0; row < kRhythmNoteRows; ++row) {
        c.rows.push_back(row);
    }
    c.directoryCell = true;
    c.noteSwitch = true;
    c.envelopes = 0b111;
    if (e.set == CurrentSet()) {
        // The pasted message keeps its own address bytes in the image; what is sent is built
        // from its data bytes for this note.
        const ByteView data =
            NoteMessage(set, e.note).subspan(kDt1DataOffset, kRhythmNoteLength - kDt1Overhead);
        c.send = Dt1(static_cast<std::uint8_t>(0x23 + e.note), 0x00, data);
    }
    return c;
}

RhythmChange RhythmModel::ApplyState(const RhythmState& e) {
    RhythmChange c;
    const std::size_t n = e.sets.size();
    // Everything is checked before state_ is touched, so a refused state changes nothing. These
    // conditions are what other methods rely on when they index sets by currentSet and walk
    // through the saved copy.
    if (n < 1 || n > 2 || e.saved.size() != n * kSetLength || e.currentSet < 0 ||
        e.currentSet >= static_cast<int>(n) ||
        std::any_of(e.sets.begin(), e.sets.end(),
                    [](const Bytes& s) { return s.size() != kSetLength; })) {
        return c;
    }
    state_ = e;
    state_.channel &= 0x0F;
    for (Bytes& set : state_.sets) {
        // The saved copy is not corrected along with the sets, so a value put right here shows up
        // as a change.
        c.corrections += CorrectRhythmSet(set);
    }
    c.applied = true;
    c.set = state_.currentSet;
    c.refillAll = true;
    c.name = true;
    c.directoryCell = true;
    c.noteSwitch = true;
    c.envelopes = 0b111;
    // SendData reads state_, so it has to follow both the assignment and the correction.
    c.send = SendData();
    c.wholeImage = true;
    return c;
}

RhythmChange RhythmModel::Restore(const RhythmState& state) {
    // A full copy, because ApplyState overwrites state_ and the comparison below needs the old
    // images.
    const RhythmState before = state_;
    RhythmState restored = state;
    // The saved copy is what the last save wrote, whichever state is brought back: undoing
    // past a save must read as changed. Only a state with another number of sets takes its own.
    if (before.saved.size() == restored.saved.size()) {
        restored.saved = before.saved;
    }
    RhythmChange c = ApplyState(restored);
    // Undo does not pass through Apply, so the flag is filled in here.
    c.changed = IsChanged();
    // With another number of sets or another current set there is no common image to compare, so
    // the whole dump from ApplyState stays in c.send. A refused state also leaves here, with
    // nothing to send.
    if (!c.applied || before.sets.size() != state_.sets.size() ||
        before.currentSet != state_.currentSet) {
        return c;
    }
    // Only what differs in the set the instrument holds.
    const Bytes& was = before.sets[static_cast<std::size_t>(before.currentSet)];
    const Bytes& now = CurrentImage();
    Bytes messages;
    std::size_t count = 0;
    if (!std::equal(now.begin() + kNameIndex, now.begin() + kNameIndex + kRhythmNameLength,
                    was.begin() + kNameIndex)) {
        const Bytes m = Dt1(0x00, 0x00, ByteView(now).subspan(kNameIndex, kRhythmNameLength));
        messages.insert(messages.end(), m.begin(), m.end());
        ++count;
    }
    // Both loops stop as soon as the count passes the limit, since the collected messages are then
    // dropped in favour of the whole dump. Exactly kRestoreMessagesMax messages are still sent one
    // by one.
    for (int note = 0; note < kRhythmNotes && count <= kRestoreMessagesMax; ++note) {
        for (int row = 0; row < kRhythmNoteRows && count <= kRestoreMessagesMax; ++row) {
            // Comparing values rather than raw bytes leaves out differences in a note's address or
            // checksum bytes, which a pasted message can bring along.
            if (ReadNoteValue(was, note, row) == ReadNoteValue(now, note, row)) {
                continue;
            }
            const ParamDef& d = Row(row);
            const auto first = static_cast<std::size_t>(d.pos + note * kNoteStride - 1);
            const Bytes m =
                Dt1(static_cast<std::uint8_t>(0x23 + note), static_cast<std::uint8_t>(d.offset),
                    ByteView(now).subspan(first, static_cast<std::size_t>(d.size)));
            messages.insert(messages.end(), m.begin(), m.end());
            ++count;
        }
    }
    // When no value or name differs, the count is 0 and c.send becomes empty: undoing a change in
    // the other set sends nothing.
    if (count <= kRestoreMessagesMax) {
        c.send = std::move(messages);
        c.wholeImage = false;
    }
    return c;
}

// The edit carries its set and note, so it still reaches the same place if the selection moves
// before it is applied.
RhythmSetValue RhythmModel::ValueEdit(int row, int value) const {
    return RhythmSetValue{CurrentSet(), currentNote_, row, value};
}

RhythmSetName RhythmModel::NameEdit(std::string_view text) const {
    RhythmSetName e{CurrentSet(), {}};
    e.name.fill(' ');
    // Converted before it is cut to length, so the limit counts characters: an "ä" takes two bytes
    // in UTF-8 but one here. Characters past kRhythmNameLength are dropped.
    const auto bytes = ToLatin1(text);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), kRhythmNameLength),
                e.name.begin());
    return e;
}

std::optional<RhythmPasteNote> RhythmModel::PasteEdit(const TransferRecord& record) const {
    // Asking PasteItem keeps the menu entry and the edit under one rule for what can be pasted.
    if (!PasteItem(record).enabled) {
        return std::nullopt;
    }
    return RhythmPasteNote{CurrentSet(), currentNote_, record.data};
}

// --- Selection ---------------------------------------------------------------------------------

RhythmChange RhythmModel::SelectSet(int set) {
    RhythmChange c;
    if (!ValidSet(set) || set == CurrentSet()) {
        return c;
    }
    // Has to be set before SendData, which builds the dump from the current image. Choosing the
    // set already current is refused above, which spares a needless transfer.
    state_.currentSet = set;
    c.applied = true;
    c.set = set;
    c.refillAll = true;
    c.name = true;
    c.directoryCell = true;
    c.noteSwitch = true;
    c.envelopes = 0b111;
    c.send = SendData();
    c.wholeImage = true;
    return c;
}

bool RhythmModel::SelectNote(int note) {
    if (!ValidNote(note)) {
        return false;
    }
    currentNote_ = note;
    return true;
}

bool RhythmModel::IsChanged() const {
    // Besides meaning a change, unequal lengths would make the comparison below read past the end
    // of the saved copy.
    if (state_.saved.size() != state_.sets.size() * kSetLength) {
        return true;
    }
    auto at = state_.saved.begin();
    // Because bytes are compared, setting a value back to what was saved reads as unchanged.
    // Switching between sets does not count as a change.
    for (const Bytes& set : state_.sets) {
        if (!std::equal(set.begin(), set.end(), at)) {
            return true;
        }
        at += static_cast<std::ptrdiff_t>(kSetLength);
    }
    return false;
}

// --- Reading -----------------------------------------------------------------------------------

ValueRange RhythmModel::Range(int row) {
    if (!ValidRow(row)) {
        return {0, 0};
    }
    return {Row(row).min, Row(row).max};
}

std::string_view RhythmModel::ParamName(int row) {
    return ValidRow(row) ? Row(row).name : std::string_view{};
}

int RhythmModel::Value(int note, int row) const {
    // An invalid note or row gives 0, which looks the same as a stored 0.
    if (!ValidNote(note) || !ValidRow(row)) {
        return 0;
    }
    return ReadNoteValue(CurrentImage(), note, row);
}

std::string RhythmModel::ValueText(int note, int row, int value) const {
    if (!ValidRow(row)) {
        return {};
    }
    // The value comes from the caller, so ValueList can ask for the text of values the note does
    // not hold. Wave source and group are still the note's stored ones.
    return RhythmNoteText(row, value, Value(note, kRhythmWaveSourceRow),
                          Value(note, kRhythmWaveGroupRow), *cards_);
}

std::vector<std::string> RhythmModel::NoteTexts(int note) const {
    std::vector<std::string> texts;
    texts.reserve(kRhythmNoteRows);
    // Read once for all rows; ValueText would fetch both again for each row.
    const int source = Value(note, kRhythmWaveSourceRow);
    const int group = Value(note, kRhythmWaveGroupRow);
    for (int row = 0; row < kRhythmNoteRows; ++row) {
        texts.push_back(RhythmNoteText(row, Value(note, row), source, group, *cards_));
    }
    return texts;
}

std::string RhythmModel::Name() const {
    return TrimSpaces(ImageName(CurrentImage(), false));
}

std::string RhythmModel::CaptionPrefix(int instance) {
    return Join({"Rhythm #", std::to_string(instance), ": "});
}

std::string RhythmModel::Caption(int instance) const {
    std::string caption = CaptionPrefix(instance);
    caption += Name();
    return caption;
}

std::string RhythmModel::ModeText() const {
    // Notes and channels count from 0 inside and from 1 on screen: note 0 on channel 9 reads "Note
    // 1 / Ch.10".
    return Join(
        {"Note", NumberWithBlank(currentNote_ + 1), " / Ch.", std::to_string(Channel() + 1)});
}

std::string RhythmModel::NoteLabel(int note) {
    return NoteName(NoteKey(note));
}

std::string RhythmModel::WaveText(int note) const {
    return ValueText(note, kRhythmWaveNameRow);
}

// --- Value controls ----------------------------------------------------------------------------

std::vector<std::string> RhythmModel::ValueList(int row) const {
    std::vector<std::string> entries;
    if (!ValidRow(row)) {
        return entries;
    }
    const ParamDef& d = Row(row);
    // Both limits are included, hence the + 1. Entry i stands for value d.min + i.
    entries.reserve(static_cast<std::size_t>(d.max - d.min + 1));
    for (int v = d.min; v <= d.max; ++v) {
        const std::string text = ValueText(currentNote_, row, v);
        if (row == kRhythmWaveGroupRow) {
            entries.push_back(Join({NumberWithBlank(v), ". ", text}));
        } else if (row == kRhythmWaveNameRow) {
            // Wave numbers are shown from 1, so value 0 is listed as " 1. " and its name, while
            // the group above keeps its number as stored.
            entries.push_back(Join({NumberWithBlank(v + 1), ". ", text}));
        } else {
            entries.push_back(Join({" ", text}));
        }
    }
    return entries;
}

std::vector<SetMenuItem> RhythmModel::SetMenu(int row) const {
    std::vector<SetMenuItem> items;
    if (!ValidRow(row)) {
        return items;
    }
    const ParamDef& d = Row(row);
    const int count = d.max - d.min + 1;
    // Up to five values are listed one by one; a longer range gets five marks instead. From six
    // values on the marks all differ: 0 to 5 gives 0, 1, 3, 4 and 5.
    if (count <= 5) {
        for (int v = d.min; v <= d.max; ++v) {
            items.push_back({ValueText(currentNote_, row, v), v});
        }
        return items;
    }
    // For a range of 0 to 127 the count is 128 and the marks are 0, 32, 64, 96 and 127.
    items = {{"min", d.min},
             {"lo/mid", d.min + count / 4},
             {"Mid", d.min + count / 2},
             {"mid/hi", d.min + 3 * count / 4},
             {"MAX", d.max}};
    return items;
}

EnvelopeGeometry RhythmModel::Envelope(int note, RhythmEnvelopeKind kind) const {
    // RhythmNoteEnvelope does not check the note, so an invalid one is drawn as note 0.
    return RhythmNoteEnvelope(CurrentImage(), ValidNote(note) ? note : 0, kind);
}

// --- Copy and paste ----------------------------------------------------------------------------

std::string RhythmModel::CopyCaption(int note) const {
    return Join({"Copy ", WaveText(note), " [note", NumberWithBlank(note + 1), "]"});
}

TransferRecord RhythmModel::CopyNote(int note) const {
    // Channel carries the set index here, not a MIDI channel, and PasteItem compares it with its
    // current set. PasteItem also searches the label for " [note" and " of ", so the wording has
    // to change in both places together. An invalid note gives empty data, which PasteItem then
    // refuses.
    return RecordBuilder(RecordOrigin::RhythmEditor, Owner(), AreaRhythmNote,
                         NoteMessage(CurrentImage(), note))
        .Part(note)
        .Channel(CurrentSet())
        .Label(Join(
            {"Paste ", WaveText(note), " [note", NumberWithBlank(note + 1), " of ", Name(), "]"}));
}

RhythmPasteItem RhythmModel::PasteItem(const TransferRecord& record) const {
    if (record.kind != AreaRhythmNote || record.data.size() != kRhythmNoteLength) {
        return {"Paste", false};
    }
    if (record.label.empty()) {
        return {"Paste", true};
    }
    if (record.origin == RecordOrigin::RhythmEditor && record.originWindow == Owner() &&
        record.channel == CurrentSet()) {
        // Same window and set: the set's name says nothing. The " of " looked for is the one
        // after the note number, so a wave name holding " of " is kept whole.
        const std::size_t noteAt = record.label.rfind(" [note");
        const std::size_t of = record.label.find(" of ", noteAt == std::string::npos ? 0 : noteAt);
        if (of != std::string::npos) {
            // "Paste Kick [note 5 of Drums]" is cut before " of " and closed again, giving "Paste
            // Kick [note 5]". A label without " of " is shown whole.
            std::string caption = record.label.substr(0, of);
            caption += ']';
            return {caption, true};
        }
    }
    return {record.label, true};
}

// --- MIDI --------------------------------------------------------------------------------------

Bytes RhythmModel::NoteClickMessage(int note) const {
    if (!ValidNote(note)) {
        return {};
    }
    const auto status = static_cast<std::uint8_t>(0x90 | (Channel() & 0x0F));
    const auto key = static_cast<std::uint8_t>(NoteKey(note));
    // Two messages of three bytes: note-on at full velocity, then note-on with velocity 0, which
    // MIDI treats as note-off. On channel 9 both start with 0x99.
    return {status, key, 0x7F, status, key, 0x00};
}

Bytes RhythmModel::TestNoteOn() const {
    // Taking the first three bytes needs a valid currentNote_, because an invalid note gives an
    // empty message. SelectNote refuses invalid notes and Load goes back to note 0.
    const Bytes both = NoteClickMessage(currentNote_);
    return Bytes(both.begin(), both.begin() + 3);
}

Bytes RhythmModel::TestNoteOff() const {
    const Bytes both = NoteClickMessage(currentNote_);
    return Bytes(both.begin() + 3, both.end());
}

Bytes RhythmModel::SendData() const {
    return BuildRhythmDump(header_, 0, CurrentImage());
}

// Carries the current set alone, with the MIDI channel in the field that CopyNote uses for the set
// index. The owner in the record is what lets DropState turn away a drop on the same window.
TransferRecord RhythmModel::DragRecord() const {
    // Framed afresh, so a window or the buffer receiving it gets valid messages even from a set
    // that was loaded from zero bytes.
    return RecordBuilder(RecordOrigin::RhythmEditor, Owner(), AreaRhythm, SendData())
        .Channel(Channel());
}

} // namespace orvex
