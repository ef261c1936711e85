// The patch being edited, without any window: the 645-byte image, its clean copy, patch or part
// mode, the EFX memory, and the one Apply through which every edit changes the image and returns
// the bytes a linked editor sends.
#pragma once

#include "engine/editing/editor_model.h"
#include "engine/params/param_tables.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

#include <array>
#include <string>
#include <variant>
#include <vector>

namespace orvex {

// The three grids of the patch editor; a grid number selects its parameter table.
enum PatchGrid : int { GridTones = 0, GridCommon = 1, GridEfx = 2 };
inline constexpr int kPatchGrids = 3;
inline constexpr int kPatchTones = 4;

// One parameter: a row of a grid, and for the tone grid the tone 1..4 (0 for the other grids).
struct PatchParam {
    int grid = GridCommon;
    int row = 0;
    int tone = 0;
    friend bool operator==(const PatchParam&, const PatchParam&) = default;
};

struct ValueRange {
    int min = 0;
    int max = 127;
};

// Which envelope a tone row belongs to, for the guide picture.
enum class EnvelopeKind { None, Pitch, Tvf, Tva };
EnvelopeKind EnvelopeOfRow(int toneRow);

// The points of an envelope of one tone in the picture's own units: 4 per time step across,
// y = 4 x (127 - level) down. points[0] is the start on the zero line, points[1..4] the ends of
// the four stages; zeroY is the zero line (level 64 for pitch, 0 for TVF and TVA) and releaseX
// the start of the release stage.
struct EnvelopeShape {
    std::array<int, 5> x{};
    std::array<int, 5> y{};
    int zeroY = 0;
    int releaseX = 0;
};

// What one edit did (EditResult: the bytes a linked editor sends, `wholeImage` for the whole
// patch as one long message, `refillAll` for a new image or mode), and the cells whose value or
// text changed, for the window to refresh.
struct PatchChange : EditResult {
    std::vector<PatchParam> cells;
    bool nameChanged = false;
    bool toneLabelsChanged = false;
    bool efxSlotsChanged = false;
};

// Where the editor sends: the temporary patch, or a part's patch in the temporary performance.
struct PatchTarget {
    bool partMode = false;
    int part = 0;    // 0..15 in part mode
    int channel = 0; // 0..15, the test note's channel
    // 0 in patch mode, -(part + 1) in part mode: the target of BuildPatchDump.
    int DumpTarget() const { return partMode ? -(part + 1) : 0; }
    // "Temp:Patch / Ch.1" or " Part 3 / Ch.3".
    std::string ModeText() const;
    friend bool operator==(const PatchTarget&, const PatchTarget&) = default;
};

// The editor's whole edit state, as the undo stack restores it.
struct PatchState {
    Bytes image;
    std::array<std::array<int, 12>, 40> efxMemory{};
    PatchTarget target;
    friend bool operator==(const PatchState&, const PatchState&) = default;
};

// The edits. Each is one undo step in the editor.
struct SetValueEdit {
    PatchParam param;
    int value = 0;
};
struct SetNameEdit {
    std::string latin1; // padded with blanks or cut to 12 bytes
};
struct ReplaceToneEdit {
    int tone = 1;
    Bytes message; // the 140-byte tone message of a patch image
};
using PatchEdit = std::variant<SetValueEdit, SetNameEdit, ReplaceToneEdit>;

// How a payload was taken.
enum class LoadStatus { Loaded, Empty, WrongLength, NotPatchMessages };

struct LoadResult {
    LoadStatus status = LoadStatus::Empty;
    int errors = 0;      // values out of range that were corrected
    std::string message; // for a refused payload: what to tell the user
    bool ok() const { return status == LoadStatus::Loaded; }
};

// "Warning, patch had some errors."
inline constexpr const char* kPatchErrorsWarning = "Warning, patch had some errors.";

class PatchModel {
public:
    using EditType = PatchEdit;
    using StateType = PatchState;
    using ChangeType = PatchChange;

    // `cards` must outlive the model (the wave names of tones 2 and 3).
    PatchModel(SysExHeader header, const WaveCards& cards);

    // Takes transfer data (a patch of any model: 643, 644 or 645 bytes) into the image: part mode
    // when it comes from part 0-8 or 10-15 of a performance editor, every value checked
    // as the editor fills its grids (out-of-range values become Min, EFX slots their Default,
    // each counted), the EFX memory filled with the Defaults and the patch's slots, clean copy =
    // the data before those corrections, so a corrected load reads as changed. A refused payload
    // changes nothing.
    LoadResult Load(ByteView data, RecordOrigin origin, int part, int channel);

    const Bytes& Image() const { return state_.image; }
    const Bytes& CleanCopy() const { return clean_; }
    // What Compare plays: the patch as loaded (its values corrected) or last saved.
    const Bytes& Reference() const { return reference_; }
    bool IsChanged() const { return state_.image != clean_; }
    void MarkSaved() { clean_ = reference_ = state_.image; }
    int ErrorCount() const { return errors_; }
    const PatchTarget& Target() const { return state_.target; }
    const SysExHeader& Header() const { return header_; }

    // The raw value of a parameter (one byte, or two nibbles for size 2).
    int GetParamValue(const PatchParam& p) const;
    // GetParamValue, corrected to Min (and counted) when outside the row's range.
    int ReadParamValid(const PatchParam& p);
    // Writes a value into the image and returns the single-parameter DT1 of a linked edit.
    Bytes SetParamValue(int value, const PatchParam& p);
    // The DT1 of a parameter's current value, as SetParamValue sends it.
    Bytes ParamMessage(const PatchParam& p) const;

    int Rows(int grid) const;
    // Row name; EFX rows 1-12 carry the slot label of the current EFX type.
    std::string RowName(int grid, int row) const;
    // The row's range; EFX rows 1-12 that of the slot of the current EFX type.
    ValueRange Range(int grid, int row) const;
    // The display rule's text of a value of a parameter (wave names by the tone's source and
    // group, EFX slots by the image's EFX type).
    std::string ParamText(const PatchParam& p, int value) const;
    std::string ValueText(const PatchParam& p) const { return ParamText(p, GetParamValue(p)); }
    // The value list of a parameter: " " + text, except wave group and wave name, whose entries
    // are " " + number + ". " + text (the group id; the wave number counted from 1).
    std::vector<std::string> ListEntries(const PatchParam& p) const;

    int EfxType() const;
    int EfxMemory(int type, int slot) const { return state_.efxMemory[type][slot - 1]; }
    bool ToneOn(int tone) const { return GetParamValue({GridTones, kToneSwitchRow, tone}) != 0; }
    // The name as stored (12 Latin-1 bytes).
    std::string NameBytes() const;
    // The name without trailing blanks, Latin-1.
    std::string TrimmedName() const;
    // The tone's 140-byte message.
    Bytes ToneMessage(int tone) const;

    // The one place where edits happen. Value edits apply the editor's rules: velocity and key
    // range clamps, the EFX type switch (type, then the 12 slots from the EFX memory, each sent),
    // EFX slot values stored in the memory. A replaced tone sends the whole patch.
    PatchChange Apply(const PatchEdit& edit);

    // The whole patch addressed to the target (BuildPatchDump).
    Bytes PatchDump() const;
    // Save/export data: the same dump.
    Bytes SaveData() const { return PatchDump(); }
    // Track name of a MIDI export: "JV2080 Patch /" + mode text + " / " + trimmed name.
    std::string MidiTrackName() const;

    const PatchState& State() const { return state_; }
    // Puts a saved state back (undo, redo) and returns what a linked editor sends so the
    // instrument follows: the single-parameter DT1 of every parameter that differs (the name as
    // one message), or the whole patch when the mode changed or much changed.
    PatchChange Restore(const PatchState& state);

    EnvelopeShape Envelope(EnvelopeKind kind, int tone) const;

private:
    Bytes Dt1(int a3, int a4, ByteView data) const;
    PatchChange Finished(PatchChange& change) const;
    void FillEfxSlots(bool readValid);

    SysExHeader header_;
    const WaveCards* cards_;
    PatchState state_;
    Bytes clean_;
    Bytes reference_;
    int errors_ = 0;
};

// Where the five messages of a patch image (common, tones 1-4) start.
inline constexpr std::array<std::size_t, 5> kPatchMessageStarts{0, 85, 225, 365, 505};

// Re-frames the five messages of a patch image in place: F7 at the end of each, checksum
// recomputed; the addresses are kept. False for an image that is not 645 bytes.
bool FramePatchImage(Bytes& image);

// The parameter table row of a grid's row (0 <= row < the grid's rows).
const ParamDef& PatchRowDef(int grid, int row);
// The image positions of a parameter (1-based) and its size.
int PatchParamPos(const PatchParam& p);
int PatchParamSize(const PatchParam& p);
// The range of a row of a grid; EFX rows 1-12 take that of the slot of `efxType`.
ValueRange PatchRowRange(int grid, int row, int efxType);

// The range of a row of `image`; EFX rows 1-12 that of the slot of the image's EFX type.
ValueRange PatchParamRange(ByteView image, int grid, int row);
// The value a parameter of `image` takes when `value` is set: within the row's range, and a
// velocity or key range's lower end never above its upper end nor the upper below the lower.
// Every edit of a patch value goes through this rule, in the editor and in the variation tools.
int AllowedPatchValue(ByteView image, const PatchParam& p, int value);

static_assert(EditorModel<PatchModel>);

} // namespace orvex
