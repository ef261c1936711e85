// Patches found in a bank file, the buffer or any other SysEx source, normalised.
#include "engine/library/patch_scan.h"

#include "engine/convert/extract_objects.h"
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

#include <algorithm>
#include <new>

namespace orvex {

namespace {

constexpr int kTonesPerPatch = 4;

bool IsFramedDt1(ByteView m) {
    if (m.size() < kDt1Overhead || m.front() != kSysExStart || m.back() != kSysExEnd ||
        m[1] != kRolandId || m[3] != kModelId || m[4] != kCmdDt1) {
        return false;
    }
    // A status byte inside would end the message early on the wire.
    return std::all_of(m.begin() + 1, m.end() - 1, [](std::uint8_t b) { return b < 0x80; });
}

// The four tone messages that follow a common message of `common` bytes.
bool TonesFramed(ByteView dump, std::size_t common) {
    for (int t = 0; t < kTonesPerPatch; ++t) {
        if (!IsFramedDt1(dump.subspan(common + static_cast<std::size_t>(t) * kPatchToneLength,
                                      kPatchToneLength))) {
            return false;
        }
    }
    return true;
}

// The images of the extracted objects, each five whole messages back to back.
void SplitObjects(ByteView objects, FoundPatches& found) {
    std::size_t pos = 0;
    while (pos < objects.size()) {
        std::size_t length = 0;
        for (int m = 0; m <= kTonesPerPatch; ++m) {
            const std::size_t n = NextMessageLength(objects, pos + length);
            if (n == 0) {
                return;
            }
            length += n;
        }
        const ByteView dump = objects.subspan(pos, length);
        pos += length;
        if (!IsPatchDump(dump)) {
            continue; // longer than any model's patch, or a status byte inside
        }
        if (static_cast<int>(found.images.size()) == kBankSlots) {
            found.extraIgnored = true;
            return;
        }
        found.images.push_back(NormalizePatch(dump));
    }
}

// The patches of a bare run of patch dumps of one model, or false when the input is not one.
bool ReadBareRun(ByteSource& input, FoundPatches& found) {
    int patchLength = 0;
    const int count = CountPatches(static_cast<std::int64_t>(input.Size()), patchLength);
    if (count == 0) {
        return false;
    }
    const int kept = std::min(count, kBankSlots);
    const auto length = static_cast<std::size_t>(patchLength);
    const Bytes run = input.ReadBytes(0, static_cast<std::size_t>(kept) * length);
    if (run.size() != static_cast<std::size_t>(kept) * length) {
        return false; // a read error: the caller sees it on the source
    }
    std::vector<Bytes> images;
    images.reserve(static_cast<std::size_t>(kept));
    for (int k = 0; k < kept; ++k) {
        const ByteView dump = ByteView(run).subspan(static_cast<std::size_t>(k) * length, length);
        if (!IsPatchDump(dump)) {
            return false; // the length fits by chance; look for the patches instead
        }
        images.push_back(NormalizePatch(dump));
    }
    found.images = std::move(images);
    found.extraIgnored = count > kBankSlots;
    return true;
}

// MIDI files up to this size are read whole to take their SysEx events out, split ones too;
// a larger one is scanned as it stands, which finds every event that is not split.
constexpr std::uint64_t kMaxMidiInMemory = std::uint64_t{64} << 20;

// The SysEx of a Standard MIDI File, or nothing when the input is not one.
Bytes MidiFileSysEx(ByteSource& input) {
    static constexpr std::uint8_t kMidiMagic[4] = {'M', 'T', 'h', 'd'};
    const Bytes head = input.ReadBytes(0, sizeof kMidiMagic);
    if (head.size() != sizeof kMidiMagic || !std::equal(head.begin(), head.end(), kMidiMagic) ||
        input.Size() > kMaxMidiInMemory) {
        return {};
    }
    const Bytes whole = input.ReadBytes(0, static_cast<std::size_t>(input.Size()));
    if (whole.size() != input.Size() || !IsMidiFile(whole)) {
        return {};
    }
    return ExtractSysExFromMidiData(whole);
}

} // namespace

bool IsPatchDump(ByteView dump) {
    if (dump.size() < kPatchLength - 2 || dump.size() > kPatchLength) {
        return false;
    }
    const std::size_t common = dump.size() - kTonesPerPatch * kPatchToneLength;
    return IsFramedDt1(dump.first(common)) && TonesFramed(dump, common);
}

bool IsPatchImage(ByteView patch) {
    if (IsPatchDump(patch)) {
        return true;
    }
    if (patch.size() != kPatchLength) {
        return false;
    }
    // The common message of a shorter model, zero-extended by NormalizePatch.
    const ByteView common = patch.first(kPatchCommonLength);
    if (common[0] != kSysExStart || common[1] != kRolandId || common[3] != kModelId ||
        common[4] != kCmdDt1 ||
        !std::all_of(common.begin() + 1, common.end(), [](std::uint8_t b) { return b < 0x80; })) {
        return false;
    }
    return TonesFramed(patch, kPatchCommonLength);
}

FoundPatches FindPatches(ByteSource& input) {
    FoundPatches found;
    try {
        if (!ReadBareRun(input, found) && !input.Failed()) {
            Bytes objects;
            const Bytes midiSysEx = MidiFileSysEx(input);
            // One more than a bank holds, so that a larger input is noticed.
            if (!midiSysEx.empty()) {
                ExtractObjects(midiSysEx, PatchExtractTable(), kBankSlots + 1, objects);
            }
            if (objects.empty() && !input.Failed()) {
                ExtractObjects(input, PatchExtractTable(), kBankSlots + 1, objects);
            }
            SplitObjects(objects, found);
        }
    } catch (const std::bad_alloc&) {
        found = FoundPatches{};
        found.readFailed = true;
    }
    if (input.Failed()) {
        found = FoundPatches{};
        found.readFailed = true;
    }
    return found;
}

FoundPatches FindPatches(ByteView input) {
    MemorySource source(input);
    return FindPatches(source);
}

} // namespace orvex
