// Patches found in a bank file, the buffer or any other SysEx source, message by message, with
// damaged patches kept in their positions.
#include "engine/library/patch_scan.h"

#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

#include <algorithm>
#include <new>
#include <optional>

namespace orvex {

namespace {

constexpr int kTonesPerPatch = 4;
constexpr std::size_t kShortestCommon = kPatchCommonLength - 2; // the JV-1080's
// Messages up to this length are kept for a closer look; longer ones are no patch message.
constexpr std::size_t kLongestKept = 2 * kPatchToneLength;
// How far the reader looks at once.
constexpr std::size_t kWindow = std::size_t{64} << 10;

bool IsStatus(std::uint8_t b) {
    return b >= 0x80;
}

bool IsFramedDt1(ByteView m) {
    if (m.size() < kDt1Overhead || m.front() != kSysExStart || m.back() != kSysExEnd ||
        m[1] != kRolandId || m[3] != kModelId || m[4] != kCmdDt1) {
        return false;
    }
    // A status byte inside would end the message early on the wire.
    return std::none_of(m.begin() + 1, m.end() - 1, IsStatus);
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

// One SysEx message as the input holds it: from an F0 to the next F7, or to just before the next
// F0 or the end when its F7 is missing.
struct Frame {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t strayBefore = 0; // bytes since the previous frame that belong to none
    bool terminated = false;
    Bytes bytes; // the whole message when it is no longer than kLongestKept, else its start
};

class FrameReader {
public:
    explicit FrameReader(ByteSource& source) : reader_(source) {}

    bool Next(Frame& frame) {
        const std::uint64_t from = position_;
        for (;;) {
            const ByteView w = reader_.Window(position_, kWindow);
            if (w.empty()) {
                return false;
            }
            const auto f0 = std::find(w.begin(), w.end(), kSysExStart);
            position_ += static_cast<std::uint64_t>(f0 - w.begin());
            if (f0 != w.end()) {
                break;
            }
        }
        frame = Frame{};
        frame.offset = position_;
        frame.strayBefore = position_ - from;
        std::uint64_t scan = position_ + 1;
        bool first = true;
        for (;;) {
            const ByteView w = reader_.Window(first ? position_ : scan, kWindow);
            const std::size_t skip = first ? 1 : 0;
            if (w.size() <= skip) {
                frame.length = scan - frame.offset; // the end of the input
                break;
            }
            const auto stop =
                std::find_if(w.begin() + static_cast<std::ptrdiff_t>(skip), w.end(),
                             [](std::uint8_t b) { return b == kSysExStart || b == kSysExEnd; });
            const std::uint64_t base = first ? position_ : scan;
            if (first) {
                const auto end = stop == w.end() ? w.end() : stop + (*stop == kSysExEnd ? 1 : 0);
                const auto kept = std::min<std::ptrdiff_t>(
                    end - w.begin(), static_cast<std::ptrdiff_t>(kLongestKept));
                frame.bytes.assign(w.begin(), w.begin() + kept);
            }
            first = false;
            if (stop != w.end()) {
                frame.terminated = *stop == kSysExEnd;
                frame.length = base + static_cast<std::uint64_t>(stop - w.begin()) +
                               (frame.terminated ? 1 : 0) - frame.offset;
                break;
            }
            scan = base + w.size();
        }
        position_ = frame.offset + frame.length;
        return true;
    }

private:
    WindowReader reader_;
    std::uint64_t position_ = 0;
};

enum class FrameKind { Common, Tone, Broken, OtherOfFamily, Foreign };

struct Classified {
    FrameKind kind = FrameKind::Foreign;
    PatchDamage damage = PatchDamage::MissingMessages;
    Bytes message; // Common and Tone: the message, stray bytes after F0 left out
};

// What one frame is to the patch search. Up to three stray bytes between F0 and 41h are passed
// over, as the converter's extraction does.
Classified Classify(const Frame& f) {
    Classified c;
    const Bytes& b = f.bytes;
    std::size_t body = 1;
    for (std::size_t k = 1; k <= 3 && k < b.size(); ++k) {
        if (b[k] == kRolandId) {
            body = k;
            break;
        }
    }
    if (b.size() < body + 4 || b[body] != kRolandId || b[body + 2] != kModelId ||
        b[body + 3] != kCmdDt1) {
        return c; // another maker, model or command: no part of a patch
    }
    c.kind = FrameKind::Broken;
    const std::uint64_t length = f.length - (body - 1);
    if (!f.terminated) {
        c.damage = PatchDamage::NoEnd;
        return c;
    }
    const bool kept = f.length <= kLongestKept;
    if (kept && length < kDt1Overhead) {
        c.damage = PatchDamage::WrongLength;
        return c;
    }
    if (!kept ||
        std::any_of(b.begin() + static_cast<std::ptrdiff_t>(body), b.end() - 1, IsStatus)) {
        // A message this long cannot be told apart from its neighbours without a status byte.
        c.damage = kept ? PatchDamage::StatusByte : PatchDamage::WrongLength;
        return c;
    }
    c.message.reserve(static_cast<std::size_t>(length));
    c.message.push_back(kSysExStart);
    c.message.insert(c.message.end(), b.begin() + static_cast<std::ptrdiff_t>(body), b.end());
    const ByteView m(c.message);
    const bool checksumOk = RolandChecksum(m.first(m.size() - 2)) == m[m.size() - 2];
    const bool common = length >= kShortestCommon && length <= kPatchCommonLength;
    const bool tone = length == kPatchToneLength;
    if (!common && !tone) {
        // The temporary patches (of the patch mode and of the parts) and the user patches.
        const std::uint8_t area = m[5];
        const bool patchAddress = area == 0x02 || area == 0x03 || area == 0x11;
        if (checksumOk && !patchAddress) {
            c.kind = FrameKind::OtherOfFamily; // a performance, rhythm or system message
        } else {
            c.damage = PatchDamage::WrongLength; // a piece of a patch message, or damaged
        }
        return c;
    }
    if (!checksumOk) {
        c.damage = PatchDamage::WrongChecksum;
        return c;
    }
    c.kind = common ? FrameKind::Common : FrameKind::Tone;
    return c;
}

// Higher is the likelier cause of a stretch of damage.
int Weight(PatchDamage d) {
    switch (d) {
    case PatchDamage::NoEnd:
        return 5;
    case PatchDamage::StatusByte:
        return 4;
    case PatchDamage::WrongLength:
        return 3;
    case PatchDamage::WrongChecksum:
        return 2;
    case PatchDamage::MissingMessages:
        return 1;
    case PatchDamage::NotSysEx:
        return 0;
    }
    return 0;
}

// A whole patch, or a stretch of damaged messages between whole patches (or the start or end).
struct Item {
    bool whole = false;
    Bytes image;
    int model = 0;
    std::optional<int> user; // the user patch (0..127) a whole patch is addressed to
    std::uint64_t bytes = 0; // a stretch: the length of its messages
    PatchDamage damage = PatchDamage::MissingMessages;
    bool broken = false; // a message of the stretch is damaged, not only missing
};

// Collects the whole patches and the stretches of damage as the frames come.
class PatchCollector {
public:
    explicit PatchCollector(int maximum) : maximum_(maximum) {}

    // Enough is collected for any numbering: more positions than the maximum.
    bool Full() const { return positions_ > maximum_; }

    void Add(const Frame& f) {
        Classified c = Classify(f);
        if (f.strayBefore > 0 && run_.empty() && (open_ || whole_ > 0) &&
            c.kind != FrameKind::Foreign && c.kind != FrameKind::OtherOfFamily) {
            // Bytes that are no message, between patches: what is left of a message split by a
            // stray F7, or a piece the size of a patch that is none. (Between the messages of
            // one patch they do not harm it.)
            Damage(f.strayBefore, PatchDamage::NotSysEx, false);
        }
        switch (c.kind) {
        case FrameKind::Foreign:
            return; // passed over, as a message between a patch's tones always was
        case FrameKind::Common:
            RunToDamage();
            run_.push_back(std::move(c.message));
            return;
        case FrameKind::Tone:
            if (run_.empty()) {
                Damage(f.length, PatchDamage::MissingMessages, false);
                return;
            }
            run_.push_back(std::move(c.message));
            if (run_.size() == 1 + kTonesPerPatch) {
                Whole();
            }
            return;
        case FrameKind::Broken:
            RunToDamage();
            anyBroken_ = true;
            Damage(f.length, c.damage, true);
            return;
        case FrameKind::OtherOfFamily:
            // A performance or rhythm message inside a patch leaves that patch incomplete; it
            // takes no position of its own.
            RunToDamage();
            return;
        }
    }

    // `lastTerminated`: the input's last message has its F7 (or there is none).
    void End(bool lastTerminated, FoundPatches& found) {
        const bool insidePatch = !run_.empty();
        RunToDamage();
        const bool cut = !Full() && (insidePatch || (!lastTerminated && (open_ || whole_ > 0)));
        if (whole_ == 0 && !anyBroken_) {
            return; // a lone patch common or tone message is a dump of its own, not a damage
        }
        Number(found);
        if (cut) {
            found.cutOff = true;
            for (DamagedPatch& d : found.damaged) {
                d.cut = d.position > lastWholePosition_;
            }
        }
    }

private:
    void RunToDamage() {
        for (const Bytes& m : run_) {
            Damage(m.size(), PatchDamage::MissingMessages, false);
        }
        run_.clear();
    }

    void Damage(std::uint64_t length, PatchDamage damage, bool broken) {
        if (!open_) {
            items_.emplace_back();
            items_.back().damage = damage;
            open_ = true;
            ++positions_; // at least a guess, so that an endless input stops
        }
        Item& s = items_.back();
        if (Weight(damage) > Weight(s.damage)) {
            s.damage = damage;
        }
        s.bytes += length;
        s.broken = s.broken || broken;
    }

    void Whole() {
        Item item;
        item.whole = true;
        Bytes dump;
        dump.reserve(kPatchLength);
        for (const Bytes& m : run_) {
            dump.insert(dump.end(), m.begin(), m.end());
        }
        const Bytes& common = run_.front();
        if (common[5] == 0x11) {
            item.user = common[6];
        }
        run_.clear();
        if (IdentifyDumpArea(static_cast<std::int64_t>(dump.size()), item.model) != AreaPatch) {
            item.model = ModelJV2080;
        }
        item.bytes = dump.size();
        item.image = NormalizePatch(dump);
        items_.push_back(std::move(item));
        open_ = false;
        ++whole_;
        ++positions_;
    }

    // How many positions a stretch of damage takes: as many patches as fit in its length (at
    // least one when it holds a patch common's worth), and no more than `room` when known.
    static std::int64_t StretchCount(const Item& s, std::uint64_t patchLength,
                                     std::optional<std::int64_t> room) {
        auto count = static_cast<std::int64_t>((s.bytes + patchLength / 2) / patchLength);
        if (count == 0 && s.bytes >= kShortestCommon) {
            count = 1;
        }
        if (room) {
            if (count == 0 && *room > 0 && s.broken) {
                count = 1; // what is left of a patch whose neighbours leave its slot free
            }
            count = std::min(count, *room);
        }
        return count;
    }

    // Positions in the order of the input; each stretch of damage takes StretchCount of them.
    void Number(FoundPatches& found) {
        std::uint64_t patchLength = kPatchLength;
        std::optional<int> previous = -1; // the start: user patch 1 may follow
        for (std::size_t k = 0; k < items_.size(); ++k) {
            Item& item = items_[k];
            if (item.whole) {
                patchLength = item.bytes;
                previous = item.user;
                if (!Place(found, std::move(item.image), item.model)) {
                    return;
                }
                lastWholePosition_ = static_cast<int>(found.images.size());
                continue;
            }
            // The whole patch after the stretch, if it comes next.
            std::optional<int> next;
            if (k + 1 < items_.size() && items_[k + 1].whole) {
                next = items_[k + 1].user;
            }
            std::optional<std::int64_t> room;
            if (previous && next && *next > *previous) {
                room = *next - *previous - 1;
            }
            const std::int64_t count = StretchCount(item, patchLength, room);
            for (std::int64_t n = 0; n < count; ++n) {
                if (!Place(found, Bytes(), 0)) {
                    return;
                }
                found.damaged.push_back(
                    {static_cast<int>(found.images.size()), item.damage, false});
            }
        }
    }

    bool Place(FoundPatches& found, Bytes image, int model) const {
        if (static_cast<int>(found.images.size()) >= maximum_) {
            found.extraIgnored = true;
            return false;
        }
        found.images.push_back(std::move(image));
        found.models.push_back(model);
        return true;
    }

    int maximum_;
    std::vector<Bytes> run_;
    std::vector<Item> items_;
    bool open_ = false; // the last item is a stretch that is still growing
    std::int64_t positions_ = 0;
    int whole_ = 0;
    bool anyBroken_ = false;
    int lastWholePosition_ = 0;
};

void Scan(ByteSource& input, int maximum, FoundPatches& found) {
    FrameReader reader(input);
    PatchCollector collector(maximum);
    Frame frame;
    bool lastTerminated = true;
    while (!collector.Full() && reader.Next(frame)) {
        lastTerminated = frame.terminated;
        collector.Add(frame);
    }
    collector.End(lastTerminated, found);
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

std::string PositionList(const std::vector<const DamagedPatch*>& list, bool reasons) {
    std::string text;
    for (const DamagedPatch* d : list) {
        text += (text.empty() ? "" : ", ") + std::to_string(d->position);
        if (reasons) {
            text += std::string(" (") + PatchDamageText(d->damage) + ")";
        }
    }
    return text;
}

} // namespace

const char* PatchDamageText(PatchDamage damage) {
    switch (damage) {
    case PatchDamage::NoEnd:
        return "a message without its end byte F7";
    case PatchDamage::StatusByte:
        return "a status byte inside a message";
    case PatchDamage::WrongLength:
        return "a message of the wrong length";
    case PatchDamage::WrongChecksum:
        return "wrong checksum";
    case PatchDamage::MissingMessages:
        return "messages missing";
    case PatchDamage::NotSysEx:
        return "bytes that are no SysEx message";
    }
    return "";
}

int FoundPatches::WholeCount() const {
    return static_cast<int>(
        std::count_if(images.begin(), images.end(), [](const Bytes& i) { return !i.empty(); }));
}

std::string DamageSummary(const FoundPatches& found) {
    std::vector<const DamagedPatch*> damaged;
    std::vector<const DamagedPatch*> cut;
    for (const DamagedPatch& d : found.damaged) {
        (d.cut ? cut : damaged).push_back(&d);
    }
    std::string text;
    if (!damaged.empty()) {
        text = std::to_string(damaged.size()) +
               (damaged.size() == 1 ? " damaged patch left out: " : " damaged patches left out: ") +
               PositionList(damaged, true);
    }
    if (found.cutOff) {
        const int whole = found.WholeCount();
        text += (text.empty() ? "" : "; ") + std::string("cut off after ") + std::to_string(whole) +
                (whole == 1 ? " whole patch" : " whole patches");
        if (!cut.empty()) {
            text += (cut.size() == 1 ? ", patch " : ", patches ") + PositionList(cut, false) +
                    " left out";
        }
    }
    return text;
}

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
        common[4] != kCmdDt1 || std::any_of(common.begin() + 1, common.end(), IsStatus)) {
        return false;
    }
    return TonesFramed(patch, kPatchCommonLength);
}

FoundPatches FindPatches(ByteSource& input, int maximum) {
    FoundPatches found;
    try {
        const Bytes midiSysEx = MidiFileSysEx(input);
        if (!midiSysEx.empty()) {
            MemorySource events(midiSysEx);
            Scan(events, maximum, found);
        }
        if (found.images.empty() && !input.Failed()) {
            found = FoundPatches{};
            Scan(input, maximum, found);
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

FoundPatches FindPatches(ByteView input, int maximum) {
    MemorySource source(input);
    return FindPatches(source, maximum);
}

} // namespace orvex
