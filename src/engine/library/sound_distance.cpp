// The sound vector of a patch and the distance between two, from the parameter tables' rows,
// ranges and groups.
#include "engine/library/sound_distance.h"

#include "engine/editing/patch_model.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvex {

namespace {

// How much each part of a tone counts. The wave is compared as a whole (the same wave, another
// wave of its group, or another group); the other parts by their scaled values.
constexpr double kWaveWeight = 3.0;
double ToneGroupWeight(ParamGroup g) {
    switch (g) {
    case ParamGroup::Envelopes:
        return 2.5;
    case ParamGroup::Filter:
        return 1.5;
    case ParamGroup::Waves: // gain, FXM, delay, key and velocity ranges
    case ParamGroup::Pitch:
    case ParamGroup::Amplifier:
        return 1.0;
    case ParamGroup::Lfos:
    case ParamGroup::Output:
        return 0.5;
    default:
        return 0; // controllers only change a sound as it is played; None is no sound
    }
}
// The parts of a patch: its tones, the EFX (type and values), the common rows.
constexpr double kTonesWeight = 0.7;
constexpr double kEfxWeight = 0.1;
constexpr double kCommonWeight = 0.2;

constexpr std::size_t kStoredToneHead = 3; // wave source, group, number (a stored tone is on)
constexpr std::size_t kEfxSlots = 12;
// A stored vector: layout, tone count, EFX type, the EFX slots, the common values, the tones.
constexpr std::size_t kVectorHead = 3;

struct Feature {
    PatchParam param;
    double weight = 0; // per row: the group's weight shared by its rows
};

// Where a tone row of each tone sits in the image, and its range (no tone row depends on the
// EFX type), so that a vector is read straight off the image.
struct TonePlace {
    std::array<int, kPatchTones> pos{};
    int size = 1;
    ValueRange range;
};

struct Layout {
    std::vector<Feature> tone; // tone 1's rows, grouped
    std::vector<TonePlace> tonePlaces;
    std::vector<Feature> common; // common and EFX rows other than the EFX type and slots
    PatchParam efxType;
    std::array<PatchParam, kEfxSlots> efxSlots{};
    std::size_t toneStride = 0; // bytes of one stored tone
    std::size_t head = 0;       // bytes before the first stored tone
    double maxWeight = 0;
    // The bytes of a vector of `tones` switched-on tones.
    std::size_t Length(std::size_t tones) const { return head + tones * toneStride; }
};

// The switch and the wave, which the distance compares as a whole rather than value by value.
bool IsWaveIdentity(int row) {
    const ParamDef& d = PatchToneParams[static_cast<std::size_t>(row)];
    return d.role == ParamRole::Switch || IsWaveRow(d);
}

const Layout& TheLayout() {
    static const Layout layout = [] {
        Layout l;
        constexpr ParamGroup order[] = {
            ParamGroup::Waves,     ParamGroup::Pitch, ParamGroup::Filter, ParamGroup::Amplifier,
            ParamGroup::Envelopes, ParamGroup::Lfos,  ParamGroup::Output};
        for (const ParamGroup g : order) {
            std::vector<int> rows;
            for (int r = 0; r < kPatchToneRows; ++r) {
                if (PatchToneParams[std::size_t(r)].group == g && !IsWaveIdentity(r)) {
                    rows.push_back(r);
                }
            }
            for (const int r : rows) {
                const double w = ToneGroupWeight(g) / double(rows.size());
                l.tone.push_back({{GridTones, r, 1}, w});
                l.maxWeight = std::max(l.maxWeight, w);
                TonePlace place;
                for (int t = 1; t <= kPatchTones; ++t) {
                    place.pos[std::size_t(t - 1)] = PatchParamPos({GridTones, r, t});
                }
                place.size = PatchParamSize({GridTones, r, 1});
                place.range = PatchRowRange(GridTones, r, 0);
                l.tonePlaces.push_back(place);
            }
        }
        int slot = 0;
        for (int r = 0; r < kPatchEfxRows; ++r) {
            const ParamDef& d = PatchEfxParams[std::size_t(r)];
            if (d.rule == ValueRule::EfxType) {
                l.efxType = {GridEfx, r, 0};
            } else if (d.rule == ValueRule::EfxSlot) {
                l.efxSlots[std::size_t(slot++)] = {GridEfx, r, 0};
            } else if (d.group != ParamGroup::Controllers && d.group != ParamGroup::None) {
                l.common.push_back({{GridEfx, r, 0}, 1});
            }
        }
        for (int r = 0; r < kPatchCommonRows; ++r) {
            const ParamDef& d = PatchCommonParams[std::size_t(r)];
            if (d.group != ParamGroup::Controllers && d.group != ParamGroup::None) {
                l.common.push_back({{GridCommon, r, 0}, 1});
            }
        }
        l.toneStride = kStoredToneHead + l.tone.size();
        l.head = kVectorHead + kEfxSlots + l.common.size();
        return l;
    }();
    return layout;
}

// A value scaled by its range to 0..255 (values outside the range are held at its ends).
std::uint8_t Scaled(int v, ValueRange range) {
    if (range.max <= range.min) {
        return 0;
    }
    const int c = std::clamp(v, range.min, range.max);
    return static_cast<std::uint8_t>((c - range.min) * 255 / (range.max - range.min));
}

int Value(ByteView image, const PatchParam& p) {
    return ReadImageValue(image, PatchParamPos(p), PatchParamSize(p));
}

unsigned Sad(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    unsigned sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(x, y));
    }
    sum = static_cast<unsigned>(_mm_cvtsi128_si32(acc)) +
          static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
#endif
    for (; i < n; ++i) {
        sum += static_cast<unsigned>(std::abs(int(a[i]) - int(b[i])));
    }
    return sum;
}

// Integer costs keep the distance exactly symmetric.
struct Form {
    // Per tone value, its weighted form for each scaled value (its weight / the largest weight,
    // applied and rounded): what a vector stores.
    std::vector<std::array<std::uint8_t, 256>> weighted;
    unsigned waveCostSameGroup = 0;
    unsigned waveCostPerStep = 0;
    unsigned waveCostOther = 0;
    unsigned toneMax = 0; // a tone pair's cost when nothing is alike
};

const Form& TheForm() {
    static const Form form = [] {
        const Layout& l = TheLayout();
        Form f;
        double total = kWaveWeight;
        for (const Feature& feat : l.tone) {
            const double scale = feat.weight / l.maxWeight;
            std::array<std::uint8_t, 256> w{};
            for (int v = 0; v < 256; ++v) {
                w[std::size_t(v)] = static_cast<std::uint8_t>(std::lround(v * scale));
            }
            f.weighted.push_back(w);
            total += feat.weight;
        }
        // One weighted step of a value of the heaviest rows is 1/255 of that row's weight.
        const double unit = l.maxWeight / 255.0;
        f.waveCostOther = static_cast<unsigned>(std::lround(kWaveWeight / unit));
        f.waveCostSameGroup = static_cast<unsigned>(std::lround(0.6 * kWaveWeight / unit));
        f.waveCostPerStep = static_cast<unsigned>(std::lround(0.05 * kWaveWeight / unit));
        f.toneMax = static_cast<unsigned>(std::lround(total / unit));
        return f;
    }();
    return form;
}

// What the waves of two stored tones (wave source, group and number, then the tone's weighted
// values) cost: nothing for the same wave, more for another of its group, most for another group.
unsigned WaveCost(const std::uint8_t* a, const std::uint8_t* b) {
    const Form& f = TheForm();
    if (a[0] != b[0] || a[1] != b[1]) {
        return f.waveCostOther;
    }
    if (a[2] != b[2]) {
        const unsigned steps = static_cast<unsigned>(std::abs(int(a[2]) - int(b[2])));
        return std::min(f.waveCostOther, f.waveCostSameGroup + f.waveCostPerStep * steps);
    }
    return 0;
}

unsigned ToneCost(const std::uint8_t* a, const std::uint8_t* b) {
    const Layout& l = TheLayout();
    const unsigned cost = WaveCost(a, b) + Sad(a + kStoredToneHead, b + kStoredToneHead,
                                               l.toneStride - kStoredToneHead);
    return std::min(cost, TheForm().toneMax);
}

// No more than ToneSetDistance: each tone of the smaller set at the cost of the wave nearest to
// its own, without the values (every matching pays at least that).
double ToneSetBound(const std::uint8_t* a, int na, const std::uint8_t* b, int nb) {
    if (na == 0 || nb == 0) {
        return na == nb ? 0.0 : 1.0;
    }
    const Layout& l = TheLayout();
    const Form& f = TheForm();
    if (na > nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    unsigned sum = 0;
    for (int i = 0; i < na; ++i) {
        unsigned least = f.toneMax;
        for (int j = 0; j < nb; ++j) {
            least = std::min(least, WaveCost(a + std::size_t(i) * l.toneStride,
                                             b + std::size_t(j) * l.toneStride));
        }
        sum += least;
    }
    return (double(sum) + double(nb - na) * f.toneMax) / (double(nb) * f.toneMax);
}

// The tones of two sounds as sets: the matching of least cost, each tone left over at the
// highest cost; 0..1.
double ToneSetDistance(const std::uint8_t* a, int na, const std::uint8_t* b, int nb) {
    if (na == 0 && nb == 0) {
        return 0;
    }
    if (na == 0 || nb == 0) {
        return 1;
    }
    const Layout& l = TheLayout();
    const Form& f = TheForm();
    if (na > nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    std::array<std::array<unsigned, 4>, 4> cost{};
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < nb; ++j) {
            cost[std::size_t(i)][std::size_t(j)] =
                ToneCost(a + std::size_t(i) * l.toneStride, b + std::size_t(j) * l.toneStride);
        }
    }
    unsigned best = ~0u;
    if (na == 1) {
        // One tone: its best match (the common case, and a search looks at every sound).
        for (int j = 0; j < nb; ++j) {
            best = std::min(best, cost[0][std::size_t(j)]);
        }
    } else {
        std::array<int, 4> perm{0, 1, 2, 3};
        do {
            unsigned sum = 0;
            for (int i = 0; i < na; ++i) {
                sum += cost[std::size_t(i)][std::size_t(perm[std::size_t(i)])];
            }
            best = std::min(best, sum);
        } while (std::next_permutation(perm.begin(), perm.begin() + nb));
    }
    const double total = double(best) + double(nb - na) * f.toneMax;
    return total / (double(nb) * f.toneMax);
}

// The EFX and common parts of two vectors, 0..1 weighted: what does not depend on the tones.
double OuterDistance(const std::uint8_t* a, const std::uint8_t* b) {
    const Layout& l = TheLayout();
    const double efx = a[2] != b[2] ? 1.0
                                    : Sad(a + kVectorHead, b + kVectorHead, kEfxSlots) /
                                          (255.0 * double(kEfxSlots));
    const std::size_t at = kVectorHead + kEfxSlots;
    const double common =
        l.common.empty() ? 0.0
                         : Sad(a + at, b + at, l.common.size()) / (255.0 * double(l.common.size()));
    return kEfxWeight * efx + kCommonWeight * common;
}

// The distance of two vectors known to be vectors.
double Distance(const std::uint8_t* a, const std::uint8_t* b) {
    const Layout& l = TheLayout();
    return kTonesWeight * ToneSetDistance(a + l.head, a[1], b + l.head, b[1]) + OuterDistance(a, b);
}

} // namespace

std::size_t SoundVectorLength(int tones) {
    return TheLayout().Length(std::size_t(tones));
}

bool IsSoundVector(ByteView v) {
    return v.size() >= kVectorHead && v[0] == kSoundVectorLayout && v[1] <= kPatchTones &&
           v.size() == TheLayout().Length(v[1]);
}

Bytes SoundVectorOf(ByteView image) {
    if (image.size() != static_cast<std::size_t>(kPatchLength)) {
        return {};
    }
    const Layout& l = TheLayout();
    const Form& f = TheForm();
    std::array<int, kPatchTones> on{};
    std::size_t tones = 0;
    for (int t = 1; t <= kPatchTones; ++t) {
        if (Value(image, {GridTones, kToneSwitchRow, t}) != 0) {
            on[tones++] = t;
        }
    }
    Bytes v(l.Length(tones), 0);
    v[0] = kSoundVectorLayout;
    v[1] = static_cast<std::uint8_t>(tones);
    const int efxType = Value(image, l.efxType);
    v[2] = static_cast<std::uint8_t>(efxType);
    std::uint8_t* rest = v.data() + kVectorHead;
    for (std::size_t s = 0; s < kEfxSlots; ++s) {
        const PatchParam& p = l.efxSlots[s];
        rest[s] = Scaled(Value(image, p), PatchRowRange(p.grid, p.row, efxType));
    }
    for (std::size_t k = 0; k < l.common.size(); ++k) {
        const PatchParam& p = l.common[k].param;
        rest[kEfxSlots + k] = Scaled(Value(image, p), PatchRowRange(p.grid, p.row, efxType));
    }
    for (std::size_t n = 0; n < tones; ++n) {
        const int t = on[n];
        std::uint8_t* out = v.data() + l.head + n * l.toneStride;
        out[0] = static_cast<std::uint8_t>(Value(image, {GridTones, kWaveSourceRow, t}));
        out[1] = static_cast<std::uint8_t>(Value(image, {GridTones, kWaveGroupRow, t}));
        out[2] = static_cast<std::uint8_t>(Value(image, {GridTones, kWaveNameRow, t}));
        for (std::size_t k = 0; k < l.tonePlaces.size(); ++k) {
            const TonePlace& place = l.tonePlaces[k];
            out[kStoredToneHead + k] = f.weighted[k][Scaled(
                ReadImageValue(image, place.pos[std::size_t(t - 1)], place.size), place.range)];
        }
    }
    return v;
}

double SoundDistance(ByteView a, ByteView b) {
    if (!IsSoundVector(a) || !IsSoundVector(b)) {
        return 1;
    }
    return Distance(a.data(), b.data());
}

double PatchDistance(ByteView imageA, ByteView imageB) {
    return SoundDistance(SoundVectorOf(imageA), SoundVectorOf(imageB));
}

SoundScan::SoundScan(ByteView vector, std::size_t limit)
    : query_(IsSoundVector(vector) ? Bytes(vector.begin(), vector.end()) : Bytes()),
      limit_(query_.empty() ? 0 : limit) {
    best_.reserve(limit_ + 1);
}

bool SoundScan::Worse(const Hit& x, const Hit& y) {
    return x.distance < y.distance || (x.distance == y.distance && x.id < y.id);
}

void SoundScan::Offer(std::int64_t id, ByteView vector) {
    if (limit_ == 0 || !IsSoundVector(vector)) {
        return;
    }
    const std::uint8_t* q = query_.data();
    const std::uint8_t* v = vector.data();
    // A sound whose parts without the tones, with the least its tones can cost, already reach the
    // worst kept is passed over without comparing its tones; the margin keeps rounding from
    // passing over one as near as the worst.
    const Layout& l = TheLayout();
    const double outer = OuterDistance(q, v);
    if (best_.size() == limit_ &&
        outer + kTonesWeight * ToneSetBound(q + l.head, q[1], v + l.head, v[1]) >
            best_.front().distance + 1e-9) {
        return;
    }
    Keep({id, kTonesWeight * ToneSetDistance(q + l.head, q[1], v + l.head, v[1]) + outer});
}

void SoundScan::Keep(const Hit& hit) {
    if (limit_ == 0) {
        return;
    }
    if (best_.size() < limit_) {
        best_.push_back(hit);
        std::push_heap(best_.begin(), best_.end(), Worse);
    } else if (Worse(hit, best_.front())) {
        std::pop_heap(best_.begin(), best_.end(), Worse);
        best_.back() = hit;
        std::push_heap(best_.begin(), best_.end(), Worse);
    }
}

std::vector<SoundScan::Hit> SoundScan::Nearest() const {
    std::vector<Hit> out = best_;
    std::sort(out.begin(), out.end(), Worse);
    return out;
}

struct SoundIndex::Data {
    std::vector<std::int64_t> ids;
    std::vector<std::size_t> starts;   // where each sound's vector starts in `vectors`
    std::vector<std::uint8_t> vectors; // the vectors back to back, as stored
};

SoundIndex::SoundIndex() : d_(std::make_unique<Data>()) {}
SoundIndex::~SoundIndex() = default;
SoundIndex::SoundIndex(SoundIndex&&) noexcept = default;
SoundIndex& SoundIndex::operator=(SoundIndex&&) noexcept = default;

bool SoundIndex::Add(std::int64_t id, ByteView vector) {
    if (!IsSoundVector(vector)) {
        return false;
    }
    d_->ids.push_back(id);
    d_->starts.push_back(d_->vectors.size());
    d_->vectors.insert(d_->vectors.end(), vector.begin(), vector.end());
    return true;
}

std::size_t SoundIndex::Size() const {
    return d_->ids.size();
}

void SoundIndex::Clear() {
    *d_ = Data{};
}

std::vector<SoundIndex::Hit> SoundIndex::Nearest(ByteView vector, std::size_t limit) const {
    SoundScan scan(vector, limit);
    const Data& d = *d_;
    for (std::size_t i = 0; i < d.ids.size(); ++i) {
        const std::size_t end = i + 1 < d.ids.size() ? d.starts[i + 1] : d.vectors.size();
        scan.Offer(d.ids[i], ByteView(d.vectors.data() + d.starts[i], end - d.starts[i]));
    }
    return scan.Nearest();
}

} // namespace orvex
