// The display rules of the parameter tables and the shared value formatters.
#include "engine/params/display_rules.h"

#include "engine/params/efx_types.h"
#include "engine/params/internal_waves.h"
#include "engine/params/value_texts.h"

#include <cstdio>

namespace orvex {

namespace {

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

std::string FromList(std::span<const std::string_view> pool, TextList list, int v) {
    const auto text = ListText(pool, list, v);
    return text ? Trimmed(*text) : std::to_string(v);
}

std::string CommonText(TextList list, int v) {
    return FromList(CommonTexts, list, v);
}

std::string PerfText(TextList list, int v) {
    return FromList(PerfTexts, list, v);
}

std::string TwoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// 0-10 as they are, then 20-100 in tens, then 200-1200 in hundreds.
std::string RandomPitchDepthText(int v) {
    if (v <= 10) {
        return std::to_string(v);
    }
    if (v >= 20) {
        return std::to_string(100 * v - 1800);
    }
    return std::to_string(10 * v - 90);
}

std::string StructureTypeText(int v) {
    std::string text = "Type ";
    text += std::to_string(v + 1);
    return text;
}

} // namespace

std::string FormatSigned(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, n > 0 ? "+%d" : "%d", n);
    return buf;
}

std::string NoteName(int n) {
    static constexpr std::string_view kNames = "C C#D D#E F F#G G#A A# B";
    const int note = ((n % 12) + 12) % 12;
    const int octave = (n - note) / 12 - 1;
    std::string text = Trimmed(kNames.substr(static_cast<std::size_t>(2 * note), 2));
    text += std::to_string(octave);
    return text;
}

std::string PanText(int v) {
    if (v == 64) {
        return "0";
    }
    std::string text;
    if (v > 64) {
        text = TwoDigits(v - 64);
        text += 'R';
    } else {
        text = "L";
        text += TwoDigits(64 - v);
    }
    return text;
}

std::string WaveName(const WaveCards& cards, int source, int group, int number) {
    std::string_view text;
    switch (source) {
    case 0:
        text = InternalWaves(group, number);
        break;
    case 1:
    case 2: {
        const CardWaves& kind = source == 1 ? cards.pcm : cards.expansion;
        const int slot = kind.SlotOfGroup(group);
        if (slot != 0) {
            text = kind.Name(slot, number);
        }
        break;
    }
    default:
        break;
    }
    std::string name(text);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' '; // a tab typed in a wave list must not split a column
        }
    }
    std::string out = Trimmed(name);
    return out.empty() ? std::string(OffText) : out;
}

std::string PatchCommonText(int row, int v) {
    using namespace common_list;
    switch (row) {
    case 2:
        return PanText(v);
    case 6:
        return CommonText(KeyAssign, v);
    case 7:
    case 8:
    case 19:
        return CommonText(OffOn, v);
    case 9:
        return CommonText(PortamentoMode, v);
    case 10:
        return CommonText(PortamentoType, v);
    case 11:
        return CommonText(PortamentoStart, v);
    case 13:
    case 14:
        return CommonText(ControllerSources, v);
    case 15:
    case 16:
    case 17:
    case 18:
        return CommonText(HoldPeak, v);
    case 20:
        return FormatSigned(v - 3);
    case 22:
        return CommonText(VoicePriority, v);
    case 23:
    case 25:
        return StructureTypeText(v);
    case 24:
    case 26:
        return FormatSigned(6 * v);
    case 27:
        return CommonText(ClockSource, v);
    case 28:
        return CommonText(PatchCategories, v);
    default:
        return std::to_string(v);
    }
}

std::string EfxBlockText(int row, int v, int efxType) {
    using namespace common_list;
    if (row >= 1 && row <= kEfxSlotCount) {
        return Trimmed(EfxSlotText(efxType, row, v));
    }
    switch (row) {
    case 0:
        return Trimmed(EfxTypeText(v));
    case 13:
        return CommonText(EfxOutput, v);
    case 17:
    case 19:
        return CommonText(ControllerSources, v);
    case 18:
    case 20:
        return FormatSigned(v - 63);
    case 26:
        return CommonText(ChorusOutput, v);
    case 27:
        return CommonText(ReverbTypes, v);
    case 30:
        return CommonText(HfDamp, v);
    default:
        return std::to_string(v);
    }
}

std::string PatchToneText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards) {
    using namespace common_list;
    // The controller matrix alternates destination and depth rows.
    if (row >= 20 && row <= 43) {
        return row % 2 == 0 ? CommonText(ControlDestinations, v) : FormatSigned(v - 63);
    }
    switch (row) {
    case 0:
    case 5:
    case 15:
    case 16:
    case 17:
    case 18:
    case 45:
    case 53:
        return CommonText(OffOn, v);
    case 1:
        return CommonText(WaveSource, v);
    case 2:
        return WaveName(cards, waveSource, v, -1);
    case 3:
        return WaveName(cards, waveSource, waveGroup, v);
    case 4:
        return FormatSigned(6 * v - 6);
    case 6:
    case 7:
    case 85:
    case 104:
        return std::to_string(v + 1);
    case 8:
        return CommonText(ToneDelayMode, v);
    case 13:
    case 14:
    case 102:
        return NoteName(v);
    case 19:
        return CommonText(PanRx, v);
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
    case 78:
    case 84:
    case 98:
    case 99:
    case 116:
    case 117:
    case 122:
    case 123:
        return FormatSigned(v - 63);
    case 44:
    case 52:
        return CommonText(LfoWaveforms, v);
    case 47:
    case 55:
        return FormatSigned(50 * v - 100);
    case 49:
    case 57:
        return CommonText(LfoFadeModes, v);
    case 51:
    case 59:
        return CommonText(LfoExternalSync, v);
    case 60:
        return FormatSigned(v - 48);
    case 61:
        return FormatSigned(v - 50);
    case 62:
        return RandomPitchDepthText(v);
    case 63:
    case 81:
        return CommonText(Keyfollow, v);
    case 64:
        return FormatSigned(v - 12);
    case 65:
    case 83:
    case 86:
    case 105:
        return FormatSigned(2 * v - 100);
    case 66:
    case 67:
    case 68:
    case 87:
    case 88:
    case 89:
    case 103:
    case 106:
    case 107:
    case 108:
    case 119:
        return CommonText(Sensitivity, v);
    case 79:
        return CommonText(TvfTypes, v);
    case 101:
        return CommonText(BiasDirection, v);
    case 118:
    case 121:
        return PanText(v);
    case 124:
        return CommonText(OutputAssign, v);
    default:
        return std::to_string(v);
    }
}

std::string RhythmNoteText(int row, int v, int waveSource, int waveGroup, const WaveCards& cards) {
    using namespace common_list;
    switch (row) {
    case 0:
    case 8:
    case 9:
        return CommonText(OffOn, v);
    case 1:
        return CommonText(WaveSource, v);
    case 2:
        return WaveName(cards, waveSource, v, -1);
    case 3:
        return WaveName(cards, waveSource, waveGroup, v);
    case 4:
        return FormatSigned(6 * v - 6);
    case 5:
    case 6:
        return v == 0 ? std::string(OffText) : std::to_string(v);
    case 7:
        return CommonText(EnvelopeMode, v);
    case 10:
        return CommonText(PanRx, v);
    case 11:
        return NoteName(v);
    case 12:
        return FormatSigned(v - 50);
    case 13:
        return RandomPitchDepthText(v);
    case 14:
        return FormatSigned(v - 12);
    case 15:
    case 28:
    case 30:
    case 41:
        return FormatSigned(2 * v - 100);
    case 16:
    case 31:
    case 42:
        return CommonText(Sensitivity, v);
    case 21:
    case 22:
    case 23:
    case 24:
    case 29:
        return FormatSigned(v - 63);
    case 25:
        return CommonText(TvfTypes, v);
    case 50:
    case 52:
        return PanText(v);
    case 53:
        return CommonText(OutputAssign, v);
    default:
        return std::to_string(v);
    }
}

std::string PerfCommonText(int row, int v) {
    using namespace perf_list;
    switch (row) {
    case 0:
    case 5:
    case 6:
        return PerfText(EfxSources, v);
    case 2:
        return PerfText(OffOn, v);
    case 3:
        return PerfText(KeyboardMode, v);
    case 4:
        return PerfText(ClockSource, v);
    default:
        return std::to_string(v);
    }
}

std::string PerfPartText(int row, int v) {
    using namespace perf_list;
    switch (row) {
    case 0:
        return std::to_string(v + 1);
    case 2:
        return PanText(v);
    case 3:
        return PerfText(PartOutputAssign, v);
    case 8:
    case 9:
        return NoteName(v);
    case 10:
        return FormatSigned(v - 48);
    case 11:
        return FormatSigned(v - 50);
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
        return PerfText(OffOn, v);
    case 16:
        return FormatSigned(v - 3);
    case 19:
        return PerfText(TxBankGroup, v);
    case 20:
        return v == 128 ? std::string(OffText) : std::to_string(v);
    case 21:
        if (v >= 0 && v <= 2) {
            return std::string(1, static_cast<char>('A' + v));
        }
        return std::to_string(v);
    default:
        return std::to_string(v);
    }
}

} // namespace orvex
