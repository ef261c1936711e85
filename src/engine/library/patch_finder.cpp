// Taking the patches out of one file's bytes with the organizer's patch search and the
// converter's unpacking and import, and bringing each to the JV-2080 layout.
#include "engine/library/patch_finder.h"

#include "engine/convert/byte_source.h"
#include "engine/convert/input_kind.h"
#include "engine/convert/svd.h"
#include "engine/files/midi_file.h"
#include "engine/library/patch_scan.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <algorithm>
#include <climits>

namespace orvex {

// Family models share their numbers with the Model enum, so ModelName supplies their text, while
// the three older ones are spelled out here. Any other number gives an empty string, including the
// 0 a patch keeps when FromOldSysEx never learned its model.
std::string SourceModelName(int model) {
    switch (model) {
    case SourceJV1080:
    case SourceXP50:
    case SourceXP80:
    case SourceJV2080:
        return std::string(ModelName(model));
    case SourceOld80:
        return "JV-80";
    case SourceOld880:
        return "JV-880";
    case SourceOld1000:
        return "JV-1000";
    default:
        return {};
    }
}

const char* PatchFileKindName(PatchFileKind kind) {
    switch (kind) {
    case PatchFileKind::SysEx:
        return "SysEx";
    case PatchFileKind::Midi:
        return "MIDI";
    case PatchFileKind::Svd:
        return "SVD";
    case PatchFileKind::Old46:
        return "model 46h";
    default:
        return "";
    }
}

namespace {

// True when some message starts F0 41 dev 46 12 (the older family's DT1).
bool HoldsOldMessages(ByteView sysex) {
    // Testing i + 4 against the size keeps every index in range and lets input under five bytes
    // fall through to false, where size() - 4 would wrap around. The byte at i + 2, the device
    // number, may be anything.
    for (std::size_t i = 0; i + 4 < sysex.size(); ++i) {
        if (sysex[i] == kSysExStart && sysex[i + 1] == kRolandId && sysex[i + 3] == 0x46 &&
            sysex[i + 4] == kCmdDt1) {
            return true;
        }
    }
    return false;
}

// A damaged patch raises lastPosition without entering `patches`, so both are consulted: with
// patches stored at 1 and 2 and a damaged one at 3, the next is 4.
int NextPosition(const FilePatches& found) {
    return found.patches.empty() ? found.lastPosition + 1
                                 : std::max(found.patches.back().position, found.lastPosition) + 1;
}

// The position is claimed before the patch is checked, so an unreadable one still uses up its
// number and later patches keep theirs.
void Take(FilePatches& found, ByteView dump, int model) {
    const Bytes normal = NormalizePatch(dump);
    const int position = NextPosition(found);
    found.lastPosition = position;
    if (normal.size() != kPatchLength) {
        ++found.damaged;
        found.damage += (found.damage.empty() ? "" : "; ") + std::string("patch ") +
                        std::to_string(position) + " cannot be read";
        return;
    }
    FoundPatch p;
    // Rebuilding the dump replaces whatever header and address the source had, so stored images
    // differ only in their patch data.
    p.image = BuildPatchDump(kDefaultSysExHeader, 0, normal);
    p.model = model;
    p.position = position;
    found.patches.push_back(std::move(p));
}

// SysEx of the family: the patches as the organizer finds them, numbered the same way, without
// its limit of one bank. A damaged patch keeps its position and is named.
void FromFamilySysEx(ByteView sysex, FilePatches& found) {
    // INT_MAX lifts the limit of one bank. An empty image marks a damaged patch, and `models` runs
    // parallel to `images`.
    const FoundPatches family = FindPatches(sysex, INT_MAX);
    const int base = found.lastPosition;
    for (std::size_t k = 0; k < family.images.size(); ++k) {
        if (family.images[k].empty()) {
            continue;
        }
        FoundPatch p;
        p.image = BuildPatchDump(kDefaultSysExHeader, 0, family.images[k]);
        p.model = family.models[k];
        p.position = base + static_cast<int>(k) + 1;
        found.patches.push_back(std::move(p));
    }
    // Empty images count too: with three images of which the second is empty, the patches get base
    // + 1 and base + 3, and lastPosition becomes base + 3.
    found.lastPosition = base + static_cast<int>(family.images.size());
    found.damaged += static_cast<int>(family.damaged.size());
    found.cutOff = found.cutOff || family.cutOff;
    if (const std::string text = DamageSummary(family); !text.empty()) {
        found.damage += (found.damage.empty() ? "" : "; ") + text;
    }
}

void FromOldSysEx(ByteView sysex, const ExternalWaveAsker& ask, FilePatches& found) {
    MemorySource source(sysex);
    Bytes out;
    // Filled in by the progress callback while ImportOldPatches runs, so it is read only
    // afterwards. The first match stays, and one model then applies to every patch of the import.
    int model = 0;
    // The import names the old model in its progress text ("Importing JV-" + label + count).
    const auto progress = [&model](const std::string& text) {
        for (int n = 1; n <= 3 && model == 0; ++n) {
            const std::string prefix = "Importing JV-" + std::string(OldModelOf(n)->label);
            if (text.rfind(prefix, 0) == 0) {
                // The older models are numbered consecutively, so n = 2 gives 12, SourceOld880.
                model = SourceOld80 + n - 1;
            }
        }
    };
    // Calling an empty std::function throws, so without an asker every question is answered with
    // group 0.
    const ExternalWaveAsker asker = ask ? ask : [](int) { return 0; };
    const ImportResult r = ImportOldPatches(source, out, asker, kDefaultSysExHeader, progress);
    found.moreThanImportable = found.moreThanImportable || r.extraIgnored;
    found.externalWaves = found.externalWaves || r.externalWaves;
    // The import writes its patches back to back, kPatchLength bytes each, so patch i starts at i
    // * kPatchLength.
    for (int i = 0; i < r.patches; ++i) {
        Take(found, ByteView(out).subspan(std::size_t(i) * kPatchLength, kPatchLength), model);
    }
}

// The unpacked dumps have the XP-50 length, not kPatchLength, so they are cut by that stride and
// Take converts them. The size test stops before a dump that `out` does not hold whole.
void FromSvd(ByteView content, FilePatches& found) {
    Bytes out;
    const int count = UnpackSvd(SvdPatches, content, out);
    const std::size_t length = DumpSize(ModelXP50, AreaPatch);
    for (int i = 0; i < count && (std::size_t(i) + 1) * length <= out.size(); ++i) {
        Take(found, ByteView(out).subspan(std::size_t(i) * length, length), SourceXP50);
    }
}

} // namespace

FilePatches FindFilePatches(ByteView content, const ExternalWaveAsker& ask) {
    FilePatches found;
    switch (DetectInputKind(content).kind) {
    case InputSysEx6A:
        found.kind = PatchFileKind::SysEx;
        FromFamilySysEx(content, found);
        break;
    case InputSysEx46:
        found.kind = PatchFileKind::Old46;
        FromOldSysEx(content, ask, found);
        break;
    case InputMidi: {
        found.kind = PatchFileKind::Midi;
        // Held in a local because the calls below only view these bytes.
        const Bytes sysex = ExtractSysExFromMidiData(content);
        FromFamilySysEx(sysex, found);
        // Both families can share one MIDI file. Old patches are numbered after all the family's,
        // wherever their events stand, and the kind stays Midi.
        if (HoldsOldMessages(sysex)) {
            FromOldSysEx(sysex, ask, found);
        }
        break;
    }
    case InputSvd:
        found.kind = PatchFileKind::Svd;
        FromSvd(content, found);
        break;
    case InputAny:
        // A dump of the family cut off inside its last message (a partly received bank).
        if (content.size() > 4 && content[0] == kSysExStart && content[1] == kRolandId &&
            content[3] == kModelId) {
            FromFamilySysEx(content, found);
            // Damaged patches alone are enough to call it SysEx. When neither kind turns up, the
            // file stays Unknown.
            if (!found.patches.empty() || found.damaged > 0) {
                found.kind = PatchFileKind::SysEx;
            }
        }
        break;
    default:
        break;
    }
    return found;
}

} // namespace orvex
