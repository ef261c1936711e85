// Taking the patches out of one file's bytes with the converter's own extraction, unpacking and
// import, and bringing each to the JV-2080 layout.
#include "engine/library/patch_finder.h"

#include "engine/convert/byte_source.h"
#include "engine/convert/extract_objects.h"
#include "engine/convert/input_kind.h"
#include "engine/convert/svd.h"
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <climits>

namespace orvex {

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

// A DT1 message of the family whose bytes are all 7-bit and whose checksum is right. The
// extraction takes messages by their length alone; a damaged patch must not enter the library.
bool IsSoundMessage(ByteView m) {
    if (m.size() < kDt1Overhead || m.front() != kSysExStart || m.back() != kSysExEnd ||
        m[1] != kRolandId || m[3] != kModelId || m[4] != kCmdDt1) {
        return false;
    }
    for (std::size_t i = 1; i + 1 < m.size(); ++i) {
        if (m[i] > 0x7F) {
            return false;
        }
    }
    return RolandChecksum(m.first(m.size() - 2)) == m[m.size() - 2];
}

int ModelOfPatchLength(std::size_t length) {
    int model = 0;
    return IdentifyDumpArea(static_cast<std::int64_t>(length), model) == AreaPatch ? model : 0;
}

// True when some message starts F0 41 dev 46 12 (the older family's DT1).
bool HoldsOldMessages(ByteView sysex) {
    for (std::size_t i = 0; i + 4 < sysex.size(); ++i) {
        if (sysex[i] == kSysExStart && sysex[i + 1] == kRolandId && sysex[i + 3] == 0x46 &&
            sysex[i + 4] == kCmdDt1) {
            return true;
        }
    }
    return false;
}

void Take(FilePatches& found, ByteView dump, int model) {
    const Bytes normal = NormalizePatch(dump);
    if (normal.size() != kPatchLength) {
        ++found.damaged;
        return;
    }
    FoundPatch p;
    p.image = BuildPatchDump(kDefaultSysExHeader, 0, normal);
    p.model = model;
    p.position = static_cast<int>(found.patches.size()) + 1;
    found.patches.push_back(std::move(p));
}

// SysEx of the family: the converter's patch extraction, without its limit of one bank.
void FromFamilySysEx(ByteView sysex, FilePatches& found) {
    Bytes extracted;
    if (ExtractObjects(sysex, PatchExtractTable(), INT_MAX, extracted) == 0) {
        return;
    }
    // The extraction appends each patch's five messages unchanged and nothing else.
    std::size_t at = 0;
    while (at < extracted.size()) {
        std::size_t end = at;
        bool sound = true;
        for (int m = 0; m < 5; ++m) {
            std::size_t stop = end;
            while (stop < extracted.size() && extracted[stop] != kSysExEnd) {
                ++stop;
            }
            if (stop == extracted.size()) {
                return; // cannot happen: every object is complete
            }
            sound = sound && IsSoundMessage(ByteView(extracted).subspan(end, stop + 1 - end));
            end = stop + 1;
        }
        const ByteView dump = ByteView(extracted).subspan(at, end - at);
        const int model = ModelOfPatchLength(dump.size());
        if (sound && model != 0) {
            Take(found, dump, model);
        } else {
            ++found.damaged;
        }
        at = end;
    }
}

void FromOldSysEx(ByteView sysex, const ExternalWaveAsker& ask, FilePatches& found) {
    MemorySource source(sysex);
    Bytes out;
    int model = 0;
    // The import names the old model in its progress text ("Importing JV-" + label + count).
    const auto progress = [&model](const std::string& text) {
        for (int n = 1; n <= 3 && model == 0; ++n) {
            const std::string prefix = "Importing JV-" + std::string(OldModelOf(n)->label);
            if (text.rfind(prefix, 0) == 0) {
                model = SourceOld80 + n - 1;
            }
        }
    };
    const ExternalWaveAsker asker = ask ? ask : [](int) { return 0; };
    const ImportResult r = ImportOldPatches(source, out, asker, kDefaultSysExHeader, progress);
    found.moreThanImportable = found.moreThanImportable || r.extraIgnored;
    found.externalWaves = found.externalWaves || r.externalWaves;
    for (int i = 0; i < r.patches; ++i) {
        Take(found, ByteView(out).subspan(std::size_t(i) * kPatchLength, kPatchLength), model);
    }
}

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
        const Bytes sysex = ExtractSysExFromMidiData(content);
        FromFamilySysEx(sysex, found);
        if (HoldsOldMessages(sysex)) {
            FromOldSysEx(sysex, ask, found);
        }
        break;
    }
    case InputSvd:
        found.kind = PatchFileKind::Svd;
        FromSvd(content, found);
        break;
    default:
        break;
    }
    return found;
}

} // namespace orvex
