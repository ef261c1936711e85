// The performance editor's model: a performance image (alone, with the 16 patches of its parts,
// or as one entry of a bank of up to 32), its parameters read and written with the editor's
// rules, and every edit made through Apply, which returns what changed and the DT1 messages a
// linked window sends. No Qt, no MIDI: the window hands the returned bytes to the MIDI link.
#pragma once

#include "engine/editing/editor_model.h"
#include "engine/params/param_tables.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvex {

inline constexpr int kPerfBankMax = 32; // performances a bank holds
inline constexpr int kPerfVoices = 64;  // voices the parts' reserves share
inline constexpr int kRhythmPart = 9;   // part 10 plays a rhythm set
inline constexpr int kPartColumns = 8;  // "#", name, channel, level, pan, three of choice
inline constexpr int kChoosableColumns = 3;
inline constexpr int kFirstChoosableColumn = 5;
inline constexpr int kFirstChoosableRow = 3; // lstPara offers PerfPartParams rows 3..21

// PerfPartParams rows with rules of their own.
inline constexpr int kPartChannelRow = 0;
inline constexpr int kReceiveMidiRow = 12;
inline constexpr int kPerfEfxTypeRow = 0;

inline constexpr const char* kTooManyPerformances = "More than 32 performances, extra ignored.";
inline constexpr const char* kInvalidPerformanceData = "Attempting to load invalid data.";
inline constexpr const char* kPerformanceHadErrors = "Warning, performance had some errors.";
inline constexpr const char* kPerformanceChangedQuestion = "Performance changed. Quit anyway?";

// The three grids of the window: the 16 parts (PerfPartParams), the common rows
// (PerfCommonParams) and the EFX, chorus and reverb block (PatchEfxParams, one byte later).
enum class PerfGrid : int { Parts = 0, Common = 1, Efx = 2 };

// One parameter: a row of its grid's table and, in the parts grid, the part (0-15).
struct PerfParam {
    PerfGrid grid = PerfGrid::Parts;
    int row = 0;
    int part = 0;
    bool operator==(const PerfParam&) const = default;
};

struct PerfRange {
    int min = 0;
    int max = 0;
};

// The 16 part patches of a performance loaded with its parts: 645-byte patch images, entry 9
// (part 10) a 4439-byte rhythm image.
using PartPatches = std::array<Bytes, 16>;

// What an edit replaces and what undoing it restores. Shared, never changed in place: a
// snapshot costs one image and two pointers.
struct PerfSnapshot {
    Bytes image;
    bool extraChanged = false;
    std::shared_ptr<const PartPatches> parts; // null unless loaded with parts
    // The same parts are the same pointer: parts are copied when changed, never in place.
    friend bool operator==(const PerfSnapshot&, const PerfSnapshot&) = default;
};

// --- The edits --------------------------------------------------------------------------------

// A value typed, scrolled or chosen. Voice Reserve is cut to the voices left plus the part's
// own reserve, "Key Range Lower" to the part's upper key, "Key Range Upper" raised to its lower
// key; the EFX type brings every slot the value remembered for the new type. A value outside
// the row's range is refused.
struct PerfSetValue {
    PerfParam param;
    int value = 0;
};
// The name as Latin-1 bytes, padded with blanks or cut to 12; bytes above 7Fh become '?', as a
// SysEx data byte cannot carry them.
struct PerfSetName {
    std::string latin1;
};
// Column 0's double click.
struct PerfToggleReceiveMidi {
    int part = 0;
};
// A part's settings (and in mode 4 its patch) dropped on another row of the same window; part
// 10 stays where it is.
struct PerfMovePart {
    int from = 0;
    int to = 0;
};
// Settings from another window: a 37-byte part message, followed in mode 4 by a 645-byte patch
// that becomes the part's patch.
struct PerfReplacePartSettings {
    int part = 0;
    Bytes data;
};
// A patch of any model dropped on a part (mode 4, not part 10).
struct PerfReplacePartPatch {
    int part = 0;
    Bytes patch;
};
// A rhythm set (4439 bytes) for part 10 (mode 4).
struct PerfReplaceRhythm {
    Bytes rhythm;
};
// Undo and redo: back to a snapshot an earlier change returned. Load and SelectBankEntry start
// a new history (a snapshot from before them belongs to another performance).
struct PerfRestore {
    PerfSnapshot state;
};

using PerfEdit =
    std::variant<PerfSetValue, PerfSetName, PerfToggleReceiveMidi, PerfMovePart,
                 PerfReplacePartSettings, PerfReplacePartPatch, PerfReplaceRhythm, PerfRestore>;

// What an edit did (EditResult: `send` in sending order; `wholeImage` when it is the whole
// performance or part 10's rhythm set, sent with progress).
struct PerfChange : EditResult {
    // The parts now play other patches: a linked window asks the instrument for the part names
    // again (never in mode 4, where the names come from the part patches).
    bool askPartNames = false;
    std::vector<PerfParam> values; // cells whose value changed
    std::vector<int> partNames;    // parts whose name cell (column 1) changed
    bool nameChanged = false;
    bool efxLabelsChanged = false; // the EFX type changed: rows 1-12 have new labels
    bool partsRefilled = false;    // every cell of the parts grid may have changed
    PerfSnapshot before;           // Apply(PerfRestore{before}) undoes the edit
};

// A drag from this window: the TransferRecord fields it fills (origin and window are the
// caller's).
struct PerfDrag {
    int kind = 0;
    int part = 0;
    int channel = 0;
    Bytes data;
};

// What a drop on this window would do, decided before it happens (also while dragging over).
struct PerfDropPlan {
    enum class Action { Refuse, LoadPerformance, Edit };
    Action action = Action::Refuse;
    int highlightRow = -1; // the part row to highlight, -1 for none
    std::string question;  // asked first when not empty; No cancels
    int loadKind = 0;      // LoadPerformance: the kind and data to Load
    PerfEdit edit;         // Edit: what to Apply
    // The drop takes "linked" off while it runs and puts it back whatever the answer: after No
    // too, a ticked linked sends the whole performance, as ticking it does.
    bool resendWhenDeclined = false;
};

struct PerfLoadResult {
    int errors = 0; // out-of-range values replaced while filling
};

class PerformanceModel {
public:
    using EditType = PerfEdit;
    using StateType = PerfSnapshot;
    using ChangeType = PerfChange;

    // `cards` (the wave-list boards and cards) must outlive the model.
    explicit PerformanceModel(const SysExHeader& header = kDefaultSysExHeader,
                              const WaveCards* cards = nullptr);

    // --- Loading -------------------------------------------------------------------------------
    // By the TransferRecord's kind: 3 a performance (in bank mode it takes the place of the one
    // being edited), 4 a performance with parts, 8 a bank (the first 32 are kept, with
    // kTooManyPerformances). Anything else, or data that is not what the kind says, shows
    // kInvalidPerformanceData and loads an all-zero performance in mode 3. Then the grids'
    // values are checked: one out of range is replaced by its Min (EFX slots: the type's
    // remembered value) and counted. The extra-changed flag is cleared.
    PerfLoadResult Load(int kind, ByteView data, Dialogs& dialogs);

    // --- State ---------------------------------------------------------------------------------
    int Mode() const { return mode_; } // 3, 4 or 8
    bool HasParts() const { return mode_ == AreaPerfParts; }
    const Bytes& Image() const { return image_; }
    const Bytes& LoadedImage() const { return loaded_; }
    bool ExtraChanged() const { return extraChanged_; }
    // The image or a part's patch differs from the saved copy, or a change that cannot be read
    // from them was made (a bank entry renamed, a part moved or given a sound from elsewhere).
    bool IsChanged() const;
    int ErrorCount() const { return errors_; }
    // Part k's patch (entry 9: the rhythm set); empty unless mode 4.
    ByteView PartPatch(int part) const;
    const SysExHeader& Header() const { return header_; }
    PerfSnapshot State() const;

    // A part's sound as the editor opened on it holds it now (mode 4; a patch, or for part 10 a
    // rhythm set): taken as it stands, outside any undo step and with nothing to send (that
    // editor sends its own edits). Not applied when it is the part's sound already. Whether the
    // performance is changed then follows from the parts: an editor that undoes back to the
    // saved sound leaves the performance as saved.
    PerfChange TakePartPatch(int part, ByteView patch);

    // The 12 characters as stored (Latin-1 shown as UTF-8), and trimmed.
    std::string Name() const;
    std::string TrimmedName() const;

    // --- The bank (mode 8) ---------------------------------------------------------------------
    int BankCount() const { return static_cast<int>(bank_.size()); }
    int BankIndex() const { return bankIndex_; }
    // "01. NAME" ... as the bank list shows them.
    const std::vector<std::string>& BankEntries() const { return bankEntries_; }
    // cmdBank's click: when the image differs from its bank copy, the window counts as changed
    // and the entry takes the current name. True when the entry was renamed.
    bool SyncBankEntry();
    // The image goes back into its slot and entry `index` is loaded and checked. False for an
    // index outside the bank.
    bool SelectBankEntry(int index, PerfLoadResult* result = nullptr);

    // --- Values --------------------------------------------------------------------------------
    static int RowCount(PerfGrid grid);
    bool IsValid(const PerfParam& p) const;
    int Value(const PerfParam& p) const;
    // The row's Min..Max; the EFX slots' of the current type.
    PerfRange Range(const PerfParam& p) const;
    // The display rule's text of the current value, and of any value of the row.
    std::string Text(const PerfParam& p) const;
    std::string ValueText(const PerfParam& p, int value) const;
    // The value list: " " + the text of every value of the range, Min first.
    std::vector<std::string> ListEntries(const PerfParam& p) const;
    // Row names as the grids show them; EFX rows 1-12 the current type's slot labels.
    std::string RowName(PerfGrid grid, int row) const;
    int EfxType() const;
    int PartChannel(int part) const;
    bool ReceivesMidi(int part) const;
    // 64 less the parts' reserves, 0 when they reserve more.
    int VoicesLeft() const;
    // The largest reserve `part` may take now.
    int VoiceReserveLimit(int part) const;

    // --- The parts grid ------------------------------------------------------------------------
    // The PerfPartParams row shown in each column: -1, -1, 0, 1, 2 and the three of choice.
    const std::array<int, kPartColumns>& Columns() const { return columns_; }
    // Shows `row` (3..21) in choosable column `index` (0..2), checking its values as the
    // column is filled; the change carries the corrections.
    PerfChange SetChoosableColumn(int index, int row);
    // Column 0: the part number when the part receives MIDI, else OffText.
    std::string PartNumberText(int part) const;
    // Column 1 as filled from the data: in mode 4 the part patch's trimmed name (part 10: the
    // rhythm set's), otherwise the patch-source label.
    std::string PartNameText(int part) const;
    // "USER : 001", "Preset-A : 012", "GM : 128", "Pr-008 : 001", the board's or card's name,
    // "<unknown>" ...
    std::string PatchSourceLabel(int part) const;
    // The text of any cell.
    std::string CellText(int part, int column) const;
    // lblMode: " Part 3 / Ch.3".
    std::string CurrentPartText(int part) const;
    // lblVoices: " Voices left:4".
    std::string VoicesLeftText() const;

    // --- Editing -------------------------------------------------------------------------------
    PerfChange Apply(const PerfEdit& edit);
    // Undo and redo: Apply(PerfRestore{state}).
    PerfChange Restore(const PerfSnapshot& state) { return Apply(PerfRestore{state}); }

    // --- Sending, saving, dragging -------------------------------------------------------------
    // Send: the image to the temporary performance; in mode 4 then the patches of parts 1-9 to
    // their temporary patches, the rhythm set to part 10's, the patches of parts 11-16.
    Bytes SendBytes() const;
    // A SysEx file: mode 3 the performance (temporary); mode 4 the same as SendBytes; mode 8
    // the whole bank addressed to user performances 1..n when `wholeBank` (the image standing
    // for its entry), otherwise the image to the temporary performance.
    Bytes SysExFileBytes(bool wholeBank) const;
    // After a save: with `wholeBank` the image goes back into its slot; the window is no longer
    // changed.
    void MarkSaved(bool wholeBank);

    PerfDrag DragPerformance() const;
    PerfDrag DragPartSettings(int part) const;
    // Mode 4 only (kind 0 otherwise).
    PerfDrag DragPartPatch(int part) const;
    // `fromThisWindow`: the record was filled by this window. `partsView`: the parts grid is
    // showing; `targetRow`: the part row under the mouse.
    PerfDropPlan PlanDrop(const TransferRecord& record, bool fromThisWindow, bool partsView,
                          int targetRow) const;

private:
    int Pos(const PerfParam& p) const;
    int Size(const PerfParam& p) const;
    std::uint16_t ParamAddress(const PerfParam& p) const;
    void AppendValueMessage(Bytes& out, const PerfParam& p) const;
    void AppendNameMessage(Bytes& out) const;
    void AppendPartMessage(Bytes& out, int part) const;
    void AppendPartPatchDump(Bytes& out, int part) const;
    void SetImageValue(const PerfParam& p, int value);

    void Clear();
    void LoadInvalid(Dialogs& dialogs);
    // The grids' fill: parts, EFX (resetting the EFX memory), common.
    int Fill();
    int FillParts(Bytes* fixes);
    int CheckValue(const PerfParam& p, Bytes* fixes);
    void EfxTypeSwitch(int type, bool initial, Bytes* out, int* errors);

    PerfChange SetValue(const PerfSetValue& e);
    PerfChange SetName(const PerfSetName& e);
    PerfChange MovePart(const PerfMovePart& e);
    PerfChange ReplacePartSettings(const PerfReplacePartSettings& e);
    PerfChange ReplacePartPatch(const PerfReplacePartPatch& e);
    PerfChange ReplaceRhythm(const PerfReplaceRhythm& e);
    PerfChange RestoreSnapshot(const PerfRestore& e);
    // After a move or a settings drop: the parts grid checked again and, as when "linked" is
    // ticked again, the whole performance to send.
    void FinishPartsChange(PerfChange& change);
    PartPatches& MutableParts();

    SysExHeader header_;
    const WaveCards* cards_;
    int mode_ = 3;
    Bytes image_;
    Bytes loaded_;
    bool extraChanged_ = false;
    std::shared_ptr<const PartPatches> parts_;
    std::shared_ptr<const PartPatches> loadedParts_; // the parts as loaded or last saved
    std::vector<Bytes> bank_;
    std::vector<std::string> bankEntries_;
    int bankIndex_ = 0;
    std::array<int, kPartColumns> columns_{-1, -1, 0, 1, 2, 4, 5, 6};
    // [type][slot - 1]: what each EFX type's slots take when the type is chosen.
    std::array<std::array<int, 12>, 40> efxMemory_{};
    int errors_ = 0;
};

// The 16 RQ1 messages that ask the instrument for the names of the patches on its parts (12
// bytes at 02 k 00 00), back to back, and the length of the whole answer.
Bytes PartNameRequests(const SysExHeader& header);
inline constexpr std::size_t kPartNameAnswerLength = 16 * 23;
// The 16 trimmed names of an answer; nothing when the answer is not the 16 DT1 messages asked
// for (the names then stay as they were).
std::optional<std::array<std::string, 16>> PartNamesFromAnswer(ByteView answer);

// Re-frames the 17 messages of a performance image in place, keeping their addresses: checksum
// recomputed, F7 at the end. False for an image that is not 671 bytes.
bool FramePerformanceImage(Bytes& image);

// The parameter a `orvex-tool show --tsv` line names: SECTION "Common", "EFX" or "Part 1".."Part
// 16", NAME as printed (EFX slots by the label of `efxType`, or as "EFX:Parameter N"), letter
// case aside. Nothing for an unknown pair; the name row ("Common", "Name") is not a parameter.
std::optional<PerfParam> FindPerfParam(std::string_view section, std::string_view name,
                                       int efxType);

static_assert(EditorModel<PerformanceModel>);

} // namespace orvex
