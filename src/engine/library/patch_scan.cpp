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
    bool terminated = false;
    Bytes bytes; // the whole message when it is no longer than kLongestKept, else its start
};

class FrameReader {
public:
    explicit FrameReader(ByteSource& source) : reader_(source) {}

    bool Next(Frame& frame) {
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
        std::uint64_t scan = position_ + 1;
        bool first = true;
        for (;;) {
            const ByteView w = reader_.Window(first ? position_ : scan, kWindow);
            const std::size_t skip = first ? 1 : 0;
            if (w.size() <= skip) {
                frame.length = scan - frame.offset; // the end of the input
                break;
            }
            const auto stop = std::find_if(w.begin() + static_cast<std::ptrdiff_t>(skip), w.end(),
                                           [](std::uint8_t b) {
                                               return b == kSysExStart || b == kSysExEnd;
                                           });
            const std::uint64_t base = first ? position_ : scan;
            if (first) {
                const auto end = stop == w.end() ? w.end() : stop + (*stop == kSysExEnd ? 1 : 0);
                const auto kept =
                    std::min<std::ptrdiff_t>(end - w.begin(), static_cast<std::ptrdiff_t>(kLongestKept));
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
    if (!kept || std::any_of(b.begin() + static_cast<std::ptrdiff_t>(body), b.end() - 1,
                             IsStatus)) {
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
        if (checksumOk) {
            c.kind = FrameKind::OtherOfFamily; // a performance, rhythm or system message
        } else {
            c.damage = PatchDamage::WrongLength;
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
    }
    return 0;
}

// Numbers the patches as the frames come.
class PatchCollector {
public:
    PatchCollector(FoundPatches& found, int maximum) : found_(found), maximum_(maximum) {}

    bool Full() const { return full_; }

    void Add(const Frame& f) {
        Classified c = Classify(f);
        switch (c.kind) {
        case FrameKind::Foreign:
            return; // passed over, as a message between a patch's tones always was
        case FrameKind::Common:
            RunToDamage();
            run_.push_back({std::move(c.message)});
            return;
        case FrameKind::Tone:
            if (run_.empty()) {
                Damage(f.length, PatchDamage::MissingMessages, false);
                return;
            }
            run_.push_back({std::move(c.message)});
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
    void End(bool lastTerminated) {
        const bool insidePatch = !run_.empty();
        RunToDamage();
        if (insidePatch || (!lastTerminated && (stretch_ || whole_ > 0))) {
            found_.cutOff = true;
            cutFrom_ = static_cast<int>(found_.images.size());
        }
        CloseStretch(std::nullopt);
        if (found_.cutOff) {
            for (DamagedPatch& d : found_.damaged) {
                d.cut = d.position > cutFrom_;
            }
        }
        if (whole_ == 0 && !anyBroken_) {
            // A lone patch common or tone message is a dump of its own, not a damaged patch.
            const bool extra = found_.extraIgnored;
            found_ = FoundPatches{};
            found_.extraIgnored = extra;
        }
    }

private:
    struct Message {
        Bytes bytes;
    };
    // Damaged messages between two whole patches (or the start or end of the input).
    struct Stretch {
        std::uint64_t bytes = 0; // the length of its messages
        PatchDamage damage = PatchDamage::MissingMessages;
        bool broken = false; // a message in it is damaged, not only missing
    };

    void RunToDamage() {
        for (const Message& m : run_) {
            Damage(m.bytes.size(), PatchDamage::MissingMessages, false);
        }
        run_.clear();
    }

    void Damage(std::uint64_t length, PatchDamage damage, bool broken) {
        if (!stretch_) {
            stretch_ = Stretch{0, damage, false};
        } else if (Weight(damage) > Weight(stretch_->damage)) {
            stretch_->damage = damage;
        }
        stretch_->bytes += length;
        stretch_->broken = stretch_->broken || broken;
    }

    // Ends a stretch of damage where a whole patch whose user patch is `nextUser` (when known)
    // or the end of the input comes. It takes as many positions as patches fit in its length,
    // at least one when it holds a patch common's worth, and no more than the user patches
    // between its neighbours leave free.
    void CloseStretch(std::optional<int> nextUser) {
        if (!stretch_) {
            return;
        }
        const std::uint64_t length = stretch_->bytes;
        const auto patch = static_cast<std::uint64_t>(lastPatchLength_);
        auto count = static_cast<std::int64_t>((length + patch / 2) / patch);
        if (count == 0 && length >= kShortestCommon) {
            count = 1;
        }
        if (previousUser_ && nextUser && *nextUser > *previousUser_) {
            const std::int64_t room = *nextUser - *previousUser_ - 1;
            if (count == 0 && room > 0 && stretch_->broken) {
                count = 1; // what is left of a patch whose neighbours leave its slot free
            }
            count = std::min(count, room);
        }
        const PatchDamage damage = stretch_->damage;
        stretch_.reset();
        for (std::int64_t k = 0; k < count; ++k) {
            if (!Place(Bytes(), 0)) {
                return;
            }
            found_.damaged.push_back({static_cast<int>(found_.images.size()), damage, false});
        }
    }

    void Whole() {
        Bytes dump;
        dump.reserve(kPatchLength);
        for (const Message& m : run_) {
            dump.insert(dump.end(), m.bytes.begin(), m.bytes.end());
        }
        const Bytes& common = run_.front().bytes;
        const std::optional<int> user =
            common[5] == 0x11 ? std::optional<int>(common[6]) : std::nullopt;
        run_.clear();
        CloseStretch(user);
        int model = 0;
        if (IdentifyDumpArea(static_cast<std::int64_t>(dump.size()), model) != AreaPatch) {
            model = ModelJV2080;
        }
        lastPatchLength_ = static_cast<int>(dump.size());
        if (Place(NormalizePatch(dump), model)) {
            ++whole_;
        }
        // Before any patch the bank begins: a damaged first patch has user patch 1's slot.
        previousUser_ = user;
    }

    bool Place(Bytes image, int model) {
        if (static_cast<int>(found_.images.size()) >= maximum_) {
            found_.extraIgnored = true;
            full_ = true;
            return false;
        }
        found_.images.push_back(std::move(image));
        found_.models.push_back(model);
        return true;
    }

    FoundPatches& found_;
    int maximum_;
    bool full_ = false;
    std::vector<Message> run_;
    std::optional<Stretch> stretch_;
    std::optional<int> previousUser_ = -1; // the start of the input: user patch 1 may follow
    int lastPatchLength_ = kPatchLength;
    int whole_ = 0;
    bool anyBroken_ = false;
    int cutFrom_ = 0;
};

void Scan(ByteSource& input, int maximum, FoundPatches& found) {
    FrameReader reader(input);
    PatchCollector collector(found, maximum);
    Frame frame;
    bool lastTerminated = true;
    while (!collector.Full() && reader.Next(frame)) {
        lastTerminated = frame.terminated;
        collector.Add(frame);
    }
    if (!collector.Full()) {
        collector.End(lastTerminated);
    }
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
