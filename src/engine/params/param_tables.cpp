// The parameter tables of the JV-2080 data blocks and the patch groups of each model.
#include "engine/params/param_tables.h"

#include "engine/sysex/models.h"

namespace orvex {

namespace {

using R = ValueRule;
using G = ParamGroup;

using S = ParamSection;
using E = ParamEnvelope;
using Role = ParamRole;

// A row as the block map gives it, with the rule of its value texts; the image position follows
// from the rows before it. The first row of a section names it, and the rows after it belong to
// it until the next section; each envelope row names its envelope.
struct RowSpec {
    // Rows are filled by position, so the order of these fields is part of the format of the
    // tables below. The last four have defaults, which lets a row stop after its rule or its
    // group.
    std::string_view name;
    // This is the offset inside the device's data block, not a place in the image. Chain copies it
    // through unchanged and works out the image position on its own from the sizes.
    int offset;
    // The lower and upper limits are raw stored values, both inclusive. The rule turns them into
    // text, so a depth shown around a centre is still kept here as 0..126.
    int min;
    int max;
    // Counts image bytes and is 1 or 2 in these tables. A two-byte row also takes two offsets:
    // "Wave name" at 0x03 is followed by "Wave gain" at 0x05.
    int size;
    ValueRule rule;
    // The rhythm note rows leave this at None. Where one of them has to reach the envelope field,
    // it writes G::None and S::None as placeholders.
    ParamGroup group = ParamGroup::None;
    // None means "same section as the row before" here, because Chain carries the last named
    // section forward. In the finished ParamDef the inherited section is filled in.
    ParamSection section = ParamSection::None;
    // Unlike the section, the envelope is not carried forward, so a row that leaves it out belongs
    // to none. That is why all the time and level rows repeat it.
    ParamEnvelope envelope = ParamEnvelope::None;
    // This is the last field, so setting it in place would mean spelling out the section and
    // envelope before it; Tagged avoids that.
    ParamRole role = ParamRole::None;
};

// A row with a role beside its other tags.
constexpr RowSpec Tagged(RowSpec spec, ParamRole role) {
    // The spec is a copy, so just the role changes and a section given in the row survives. "Tone
    // switch" keeps S::Wave and gains Role::Switch this way.
    spec.role = role;
    return spec;
}
// Short names for the three roles that the tone table repeats. Lower and Upper also serve the part
// table and the assertions further down.
constexpr ParamRole Lower = ParamRole::RangeLower;
constexpr ParamRole Upper = ParamRole::RangeUpper;
constexpr ParamRole Curve = ParamRole::VelocityCurve;

// Row 0 sits at `firstPos`; each following row starts where the previous one ends.
template <std::size_t N>
constexpr std::array<ParamDef, N> Chain(const RowSpec (&rows)[N], int firstPos) {
    std::array<ParamDef, N> out{};
    // Image positions count from 1, as ReadImageValue and WriteImageValue expect, so firstPos has
    // to be given in that form too.
    int pos = firstPos;
    // Rows ahead of the first named section keep None. The EFX, common and rhythm tables name no
    // section at all, so their rows all stay at None.
    ParamSection section = ParamSection::None;
    for (std::size_t r = 0; r < N; ++r) {
        const RowSpec& s = rows[r];
        // A named section replaces the current one and holds until the next. "LFO 1 waveform"
        // names S::Lfo, and the fifteen LFO rows after it get the same value until "Pitch coarse
        // tune" starts S::Pitch.
        if (s.section != ParamSection::None) {
            section = s.section;
        }
        // The section written is the running one, not s.section; the other values come straight
        // from the row. ParamDef is filled by position, so its field order and this list have to
        // change together.
        out[r] = ParamDef{s.name, s.offset, s.min,   s.max,      s.size, pos,
                          s.rule, s.group,  section, s.envelope, s.role};
        // The next position depends on the sizes alone, so rows must stand in data order without
        // gaps. In the tone table "Wave name" is at firstPos + 3 with size 2, which puts "Wave
        // gain" at firstPos + 5, in step with its offset 0x05. A wrong size would shift all the
        // rows after it.
        pos += s.size;
    }
    return out;
}

// Offsets in the patch common.
constexpr RowSpec kPatchEfxRowSpecs[] = {
    {"EFX:Type", 0x0C, 0, 39, 1, R::EfxType, G::Effects},                          // 0
    {"EFX:Parameter 1", 0x0D, 0, 127, 1, R::EfxSlot, G::Effects},                  // 1
    {"EFX:Parameter 2", 0x0E, 0, 127, 1, R::EfxSlot, G::Effects},                  // 2
    {"EFX:Parameter 3", 0x0F, 0, 127, 1, R::EfxSlot, G::Effects},                  // 3
    {"EFX:Parameter 4", 0x10, 0, 127, 1, R::EfxSlot, G::Effects},                  // 4
    {"EFX:Parameter 5", 0x11, 0, 127, 1, R::EfxSlot, G::Effects},                  // 5
    {"EFX:Parameter 6", 0x12, 0, 127, 1, R::EfxSlot, G::Effects},                  // 6
    {"EFX:Parameter 7", 0x13, 0, 127, 1, R::EfxSlot, G::Effects},                  // 7
    {"EFX:Parameter 8", 0x14, 0, 127, 1, R::EfxSlot, G::Effects},                  // 8
    {"EFX:Parameter 9", 0x15, 0, 127, 1, R::EfxSlot, G::Effects},                  // 9
    {"EFX:Parameter 10", 0x16, 0, 127, 1, R::EfxSlot, G::Effects},                 // 10
    {"EFX:Parameter 11", 0x17, 0, 127, 1, R::EfxSlot, G::Effects},                 // 11
    {"EFX:Parameter 12", 0x18, 0, 127, 1, R::EfxSlot, G::Effects},                 // 12
    {"EFX:Output Assign", 0x19, 0, 2, 1, R::EfxOutput, G::Output},                 // 13
    {"EFX:Output Level", 0x1A, 0, 127, 1, R::Number, G::Output},                   // 14
    {"EFX:Chorus Send Level", 0x1B, 0, 127, 1, R::Number, G::Output},              // 15
    {"EFX:Reverb Send Level", 0x1C, 0, 127, 1, R::Number, G::Output},              // 16
    {"EFX:Control Source ¹", 0x1D, 0, 10, 1, R::ControllerSource, G::Controllers}, // 17
    {"EFX:Control Depth ¹", 0x1E, 0, 126, 1, R::CentredOn63, G::Controllers},      // 18
    {"EFX:Control Source ²", 0x1F, 0, 10, 1, R::ControllerSource, G::Controllers}, // 19
    {"EFX:Control Depth ²", 0x20, 0, 126, 1, R::CentredOn63, G::Controllers},      // 20
    {"Chorus:Level", 0x21, 0, 127, 1, R::Number, G::Effects},                      // 21
    {"Chorus:Rate", 0x22, 0, 127, 1, R::Number, G::Effects},                       // 22
    {"Chorus:Depth", 0x23, 0, 127, 1, R::Number, G::Effects},                      // 23
    {"Chorus:Pre Delay", 0x24, 0, 127, 1, R::Number, G::Effects},                  // 24
    {"Chorus:Feedback", 0x25, 0, 127, 1, R::Number, G::Effects},                   // 25
    {"Chorus:Output Assign", 0x26, 0, 2, 1, R::ChorusOutput, G::Effects},          // 26
    {"Reverb:Type", 0x27, 0, 7, 1, R::ReverbType, G::Effects},                     // 27
    {"Reverb:Level", 0x28, 0, 127, 1, R::Number, G::Effects},                      // 28
    {"Reverb:Time", 0x29, 0, 127, 1, R::Number, G::Effects},                       // 29
    {"Reverb:HF damp", 0x2A, 0, 17, 1, R::HfDamp, G::Effects},                     // 30
    {"Reverb:Feedback", 0x2B, 0, 127, 1, R::Number, G::Effects},                   // 31
};

// Offsets in the patch common.
constexpr RowSpec kPatchCommonRowSpecs[] = {
    {"Default tempo", 0x2C, 20, 250, 2, R::Number, G::Lfos},                      // 0
    {"Patch level", 0x2E, 0, 127, 1, R::Number, G::Amplifier},                    // 1
    {"Patch pan", 0x2F, 0, 127, 1, R::Pan, G::Output},                            // 2
    {"Analog feel depth", 0x30, 0, 127, 1, R::Number, G::Pitch},                  // 3
    {"Bender range up", 0x31, 0, 12, 1, R::Number, G::Controllers},               // 4
    {"Bender range down", 0x32, 0, 48, 1, R::Number, G::Controllers},             // 5
    {"Key Assign Mode", 0x33, 0, 1, 1, R::KeyAssign, G::Pitch},                   // 6
    {"Solo Legato", 0x34, 0, 1, 1, R::OffOn, G::Pitch},                           // 7
    {"Portamento switch", 0x35, 0, 1, 1, R::OffOn, G::Pitch},                     // 8
    {"Portamento mode", 0x36, 0, 1, 1, R::PortamentoMode, G::Pitch},              // 9
    {"Portamento type", 0x37, 0, 1, 1, R::PortamentoType, G::Pitch},              // 10
    {"Portamento start", 0x38, 0, 1, 1, R::PortamentoStart, G::Pitch},            // 11
    {"Portamento time", 0x39, 0, 127, 1, R::Number, G::Pitch},                    // 12
    {"Patch Ctrl 2 Source", 0x3A, 0, 15, 1, R::ControllerSource, G::Controllers}, // 13
    {"Patch Ctrl 3 Source", 0x3B, 0, 15, 1, R::ControllerSource, G::Controllers}, // 14
    {"EFX Ctrl hold/peak", 0x3C, 0, 2, 1, R::HoldPeak, G::Controllers},           // 15
    {"Patch Ctrl 1 hold/peak", 0x3D, 0, 2, 1, R::HoldPeak, G::Controllers},       // 16
    {"Patch Ctrl 2 hold/peak", 0x3E, 0, 2, 1, R::HoldPeak, G::Controllers},       // 17
    {"Patch Ctrl 3 hold/peak", 0x3F, 0, 2, 1, R::HoldPeak, G::Controllers},       // 18
    {"Velocity range switch", 0x40, 0, 1, 1, R::OffOn, G::Waves},                 // 19
    {"Octave Shift", 0x41, 0, 6, 1, R::CentredOn3, G::Pitch},                     // 20
    {"Stretch Tune Depth", 0x42, 0, 3, 1, R::Number, G::Pitch},                   // 21
    {"Voice Priority", 0x43, 0, 1, 1, R::VoicePriority, G::Amplifier},            // 22
    {"Structure Type 1/2", 0x44, 0, 9, 1, R::StructureType, G::Waves},            // 23
    {"Booster Level 1/2", 0x45, 0, 3, 1, R::BoosterLevel, G::Waves},              // 24
    {"Structure Type 3/4", 0x46, 0, 9, 1, R::StructureType, G::Waves},            // 25
    {"Booster Level 3/4", 0x47, 0, 3, 1, R::BoosterLevel, G::Waves},              // 26
    {"Clock source", 0x48, 0, 1, 1, R::PatchClockSource, G::Lfos},                // 27
    {"Patch Category", 0x49, 0, 38, 1, R::PatchCategory, G::None},                // 28
};

// Offsets in the tone block.
constexpr RowSpec kPatchToneRowSpecs[] = {
    Tagged({"Tone switch", 0x00, 0, 1, 1, R::OffOn, G::Waves, S::Wave}, Role::Switch),        // 0
    {"Wave source", 0x01, 0, 2, 1, R::WaveSource, G::Waves},                                  // 1
    {"Wave group ID", 0x02, 0, 127, 1, R::WaveGroup, G::Waves},                               // 2
    {"Wave name", 0x03, 0, 255, 2, R::WaveNumber, G::Waves},                                  // 3
    {"Wave gain", 0x05, 0, 3, 1, R::WaveGain, G::Waves},                                      // 4
    {"FXM switch", 0x06, 0, 1, 1, R::OffOn, G::Waves},                                        // 5
    {"FXM color", 0x07, 0, 3, 1, R::NumberPlusOne, G::Waves},                                 // 6
    {"FXM depth", 0x08, 0, 15, 1, R::NumberPlusOne, G::Waves},                                // 7
    {"Tone delay mode", 0x09, 0, 6, 1, R::ToneDelayMode, G::Waves},                           // 8
    {"Tone delay time", 0x0A, 0, 127, 1, R::Number, G::Waves},                                // 9
    {"Velocity X-fade depth", 0x0B, 0, 127, 1, R::Number, G::Waves},                          // 10
    Tagged({"Velocity range lower", 0x0C, 1, 127, 1, R::Number, G::Waves}, Lower),            // 11
    Tagged({"Velocity range upper", 0x0D, 1, 127, 1, R::Number, G::Waves}, Upper),            // 12
    Tagged({"Key range lower", 0x0E, 0, 127, 1, R::Note, G::Waves}, Lower),                   // 13
    Tagged({"Key range upper", 0x0F, 0, 127, 1, R::Note, G::Waves}, Upper),                   // 14
    {"Redamper Rx switch", 0x10, 0, 1, 1, R::OffOn, G::Controllers, S::Control},              // 15
    {"Volume Rx switch", 0x11, 0, 1, 1, R::OffOn, G::Controllers},                            // 16
    {"Hold-1 Rx switch", 0x12, 0, 1, 1, R::OffOn, G::Controllers},                            // 17
    {"Bender Rx switch", 0x13, 0, 1, 1, R::OffOn, G::Controllers},                            // 18
    {"Pan Rx switch", 0x14, 0, 2, 1, R::PanRx, G::Controllers},                               // 19
    {"Controller 1 dest.1", 0x15, 0, 18, 1, R::ControlDestination, G::Controllers},           // 20
    {"Controller 1 depth 1", 0x16, 0, 126, 1, R::CentredOn63, G::Controllers},                // 21
    {"Controller 1 dest.2", 0x17, 0, 18, 1, R::ControlDestination, G::Controllers},           // 22
    {"Controller 1 depth 2", 0x18, 0, 126, 1, R::CentredOn63, G::Controllers},                // 23
    {"Controller 1 dest.3", 0x19, 0, 18, 1, R::ControlDestination, G::Controllers},           // 24
    {"Controller 1 depth 3", 0x1A, 0, 126, 1, R::CentredOn63, G::Controllers},                // 25
    {"Controller 1 dest.4", 0x1B, 0, 18, 1, R::ControlDestination, G::Controllers},           // 26
    {"Controller 1 depth 4", 0x1C, 0, 126, 1, R::CentredOn63, G::Controllers},                // 27
    {"Controller 2 dest.1", 0x1D, 0, 18, 1, R::ControlDestination, G::Controllers},           // 28
    {"Controller 2 depth 1", 0x1E, 0, 126, 1, R::CentredOn63, G::Controllers},                // 29
    {"Controller 2 dest.2", 0x1F, 0, 18, 1, R::ControlDestination, G::Controllers},           // 30
    {"Controller 2 depth 2", 0x20, 0, 126, 1, R::CentredOn63, G::Controllers},                // 31
    {"Controller 2 dest.3", 0x21, 0, 18, 1, R::ControlDestination, G::Controllers},           // 32
    {"Controller 2 depth 3", 0x22, 0, 126, 1, R::CentredOn63, G::Controllers},                // 33
    {"Controller 2 dest.4", 0x23, 0, 18, 1, R::ControlDestination, G::Controllers},           // 34
    {"Controller 2 depth 4", 0x24, 0, 126, 1, R::CentredOn63, G::Controllers},                // 35
    {"Controller 3 dest.1", 0x25, 0, 18, 1, R::ControlDestination, G::Controllers},           // 36
    {"Controller 3 depth 1", 0x26, 0, 126, 1, R::CentredOn63, G::Controllers},                // 37
    {"Controller 3 dest.2", 0x27, 0, 18, 1, R::ControlDestination, G::Controllers},           // 38
    {"Controller 3 depth 2", 0x28, 0, 126, 1, R::CentredOn63, G::Controllers},                // 39
    {"Controller 3 dest.3", 0x29, 0, 18, 1, R::ControlDestination, G::Controllers},           // 40
    {"Controller 3 depth 3", 0x2A, 0, 126, 1, R::CentredOn63, G::Controllers},                // 41
    {"Controller 3 dest.4", 0x2B, 0, 18, 1, R::ControlDestination, G::Controllers},           // 42
    {"Controller 3 depth 4", 0x2C, 0, 126, 1, R::CentredOn63, G::Controllers},                // 43
    {"LFO 1 waveform", 0x2D, 0, 7, 1, R::LfoWaveform, G::Lfos, S::Lfo},                       // 44
    {"LFO 1 key trigger", 0x2E, 0, 1, 1, R::OffOn, G::Lfos},                                  // 45
    {"LFO 1 rate", 0x2F, 0, 127, 1, R::Number, G::Lfos},                                      // 46
    {"LFO 1 level offset", 0x30, 0, 4, 1, R::LfoLevelOffset, G::Lfos},                        // 47
    {"LFO 1 delay time", 0x31, 0, 127, 1, R::Number, G::Lfos},                                // 48
    {"LFO 1 fade mode", 0x32, 0, 3, 1, R::LfoFadeMode, G::Lfos},                              // 49
    {"LFO 1 fade time", 0x33, 0, 127, 1, R::Number, G::Lfos},                                 // 50
    {"LFO 1 external sync", 0x34, 0, 2, 1, R::LfoExternalSync, G::Lfos},                      // 51
    {"LFO 2 waveform", 0x35, 0, 7, 1, R::LfoWaveform, G::Lfos},                               // 52
    {"LFO 2 key trigger", 0x36, 0, 1, 1, R::OffOn, G::Lfos},                                  // 53
    {"LFO 2 rate", 0x37, 0, 127, 1, R::Number, G::Lfos},                                      // 54
    {"LFO 2 level offset", 0x38, 0, 4, 1, R::LfoLevelOffset, G::Lfos},                        // 55
    {"LFO 2 delay time", 0x39, 0, 127, 1, R::Number, G::Lfos},                                // 56
    {"LFO 2 fade mode", 0x3A, 0, 3, 1, R::LfoFadeMode, G::Lfos},                              // 57
    {"LFO 2 fade time", 0x3B, 0, 127, 1, R::Number, G::Lfos},                                 // 58
    {"LFO 2 external sync", 0x3C, 0, 2, 1, R::LfoExternalSync, G::Lfos},                      // 59
    {"Pitch coarse tune", 0x3D, 0, 96, 1, R::CentredOn48, G::Pitch, S::Pitch},                // 60
    {"Pitch fine tune", 0x3E, 0, 100, 1, R::CentredOn50, G::Pitch},                           // 61
    {"Pitch random depth", 0x3F, 0, 30, 1, R::RandomPitchDepth, G::Pitch},                    // 62
    {"Pitch keyfollow", 0x40, 0, 15, 1, R::Keyfollow, G::Pitch},                              // 63
    {"Pitch ENV depth", 0x41, 0, 24, 1, R::CentredOn12, G::Pitch},                            // 64
    {"Pitch ENV velo.sens.", 0x42, 0, 125, 1, R::VelocitySens, G::Pitch},                     // 65
    {"Pitch ENV velo.T1 sens.", 0x43, 0, 14, 1, R::Sensitivity, G::Pitch},                    // 66
    {"Pitch ENV velo.T4 sens.", 0x44, 0, 14, 1, R::Sensitivity, G::Pitch},                    // 67
    {"Pitch ENV keyfollow", 0x45, 0, 14, 1, R::Sensitivity, G::Pitch},                        // 68
    {"Pitch ENV time T1", 0x46, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Pitch},       // 69
    {"Pitch ENV time T2", 0x47, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Pitch},       // 70
    {"Pitch ENV time T3", 0x48, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Pitch},       // 71
    {"Pitch ENV time T4", 0x49, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Pitch},       // 72
    {"Pitch ENV level L1", 0x4A, 0, 126, 1, R::CentredOn63, G::Envelopes, S::None, E::Pitch}, // 73
    {"Pitch ENV level L2", 0x4B, 0, 126, 1, R::CentredOn63, G::Envelopes, S::None, E::Pitch}, // 74
    {"Pitch ENV level L3", 0x4C, 0, 126, 1, R::CentredOn63, G::Envelopes, S::None, E::Pitch}, // 75
    {"Pitch ENV level L4", 0x4D, 0, 126, 1, R::CentredOn63, G::Envelopes, S::None, E::Pitch}, // 76
    {"Pitch LFO 1 depth", 0x4E, 0, 126, 1, R::CentredOn63, G::Pitch},                         // 77
    {"Pitch LFO 2 depth", 0x4F, 0, 126, 1, R::CentredOn63, G::Pitch},                         // 78
    {"TVF Type", 0x50, 0, 4, 1, R::TvfType, G::Filter, S::Tvf},                               // 79
    {"TVF Cutoff freq", 0x51, 0, 127, 1, R::Number, G::Filter},                               // 80
    {"TVF Cutoff keyfollow", 0x52, 0, 15, 1, R::Keyfollow, G::Filter},                        // 81
    {"TVF Resonance", 0x53, 0, 127, 1, R::Number, G::Filter},                                 // 82
    {"TVF Resonance velo.sens.", 0x54, 0, 125, 1, R::VelocitySens, G::Filter},                // 83
    {"TVF ENV depth", 0x55, 0, 126, 1, R::CentredOn63, G::Filter},                            // 84
    Tagged({"TVF ENV velo.curve", 0x56, 0, 6, 1, R::NumberPlusOne, G::Filter}, Curve),        // 85
    {"TVF ENV velo.sens.", 0x57, 0, 125, 1, R::VelocitySens, G::Filter},                      // 86
    {"TVF ENV velo.T1 sens.", 0x58, 0, 14, 1, R::Sensitivity, G::Filter},                     // 87
    {"TVF ENV velo.T4 sens.", 0x59, 0, 14, 1, R::Sensitivity, G::Filter},                     // 88
    {"TVF ENV time keyfollow", 0x5A, 0, 14, 1, R::Sensitivity, G::Filter},                    // 89
    {"TVF ENV time T1", 0x5B, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},           // 90
    {"TVF ENV time T2", 0x5C, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},           // 91
    {"TVF ENV time T3", 0x5D, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},           // 92
    {"TVF ENV time T4", 0x5E, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},           // 93
    {"TVF ENV level L1", 0x5F, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},          // 94
    {"TVF ENV level L2", 0x60, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},          // 95
    {"TVF ENV level L3", 0x61, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},          // 96
    {"TVF ENV level L4", 0x62, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tvf},          // 97
    {"TVF LFO 1 depth", 0x63, 0, 126, 1, R::CentredOn63, G::Filter},                          // 98
    {"TVF LFO 2 depth", 0x64, 0, 126, 1, R::CentredOn63, G::Filter},                          // 99
    {"TVA Tone level", 0x65, 0, 127, 1, R::Number, G::Amplifier, S::Tva},                     // 100
    {"TVA Bias direction", 0x66, 0, 3, 1, R::BiasDirection, G::Amplifier},                    // 101
    {"TVA Bias point", 0x67, 0, 127, 1, R::Note, G::Amplifier},                               // 102
    {"TVA Bias level", 0x68, 0, 14, 1, R::Sensitivity, G::Amplifier},                         // 103
    Tagged({"TVA ENV velo.curve", 0x69, 0, 6, 1, R::NumberPlusOne, G::Amplifier}, Curve),     // 104
    {"TVA ENV velo.sens.", 0x6A, 0, 125, 1, R::VelocitySens, G::Amplifier},                   // 105
    {"TVA ENV velo.T1 sens.", 0x6B, 0, 14, 1, R::Sensitivity, G::Amplifier},                  // 106
    {"TVA ENV velo.T4 sens.", 0x6C, 0, 14, 1, R::Sensitivity, G::Amplifier},                  // 107
    {"TVA ENV time keyfollow", 0x6D, 0, 14, 1, R::Sensitivity, G::Amplifier},                 // 108
    {"TVA ENV time T1", 0x6E, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},           // 109
    {"TVA ENV time T2", 0x6F, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},           // 110
    {"TVA ENV time T3", 0x70, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},           // 111
    {"TVA ENV time T4", 0x71, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},           // 112
    {"TVA ENV level L1", 0x72, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},          // 113
    {"TVA ENV level L2", 0x73, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},          // 114
    {"TVA ENV level L3", 0x74, 0, 127, 1, R::Number, G::Envelopes, S::None, E::Tva},          // 115
    {"TVA LFO 1 depth", 0x75, 0, 126, 1, R::CentredOn63, G::Amplifier},                       // 116
    {"TVA LFO 2 depth", 0x76, 0, 126, 1, R::CentredOn63, G::Amplifier},                       // 117
    {"Tone Pan", 0x77, 0, 127, 1, R::Pan, G::Output, S::Pan},                                 // 118
    {"Pan keyfollow", 0x78, 0, 14, 1, R::Sensitivity, G::Output},                             // 119
    {"Random Pan depth", 0x79, 0, 63, 1, R::Number, G::Output},                               // 120
    {"Alternate Pan depth", 0x7A, 1, 127, 1, R::Pan, G::Output},                              // 121
    {"Pan LFO 1 depth", 0x7B, 0, 126, 1, R::CentredOn63, G::Output},                          // 122
    {"Pan LFO 2 depth", 0x7C, 0, 126, 1, R::CentredOn63, G::Output},                          // 123
    {"Output assign", 0x7D, 0, 3, 1, R::OutputAssign, G::Output},                             // 124
    {"Output level", 0x7E, 0, 127, 1, R::Number, G::Output},                                  // 125
    {"Chorus send level", 0x7F, 0, 127, 1, R::Number, G::Output},                             // 126
    {"Reverb send level", 0x80, 0, 127, 1, R::Number, G::Output},                             // 127
};

// Offsets in the note block.
constexpr RowSpec kRhythmNoteRowSpecs[] = {
    Tagged({"Note switch", 0x00, 0, 1, 1, R::OffOn}, Role::Switch),                      // 0
    {"Wave source", 0x01, 0, 2, 1, R::WaveSource},                                       // 1
    {"Wave group ID", 0x02, 0, 127, 1, R::WaveGroup},                                    // 2
    {"Wave name", 0x03, 0, 255, 2, R::WaveNumber},                                       // 3
    {"Wave gain", 0x05, 0, 3, 1, R::WaveGain},                                           // 4
    {"Bender range", 0x06, 0, 12, 1, R::OffForZero},                                     // 5
    {"Mute group", 0x07, 0, 31, 1, R::OffForZero},                                       // 6
    {"Envelope mode", 0x08, 0, 1, 1, R::EnvelopeMode},                                   // 7
    {"Volume Rx switch", 0x09, 0, 1, 1, R::OffOn},                                       // 8
    {"Hold-1 Rx switch", 0x0A, 0, 1, 1, R::OffOn},                                       // 9
    {"Pan Rx switch", 0x0B, 0, 2, 1, R::PanRx},                                          // 10
    {"Pitch coarse tune", 0x0C, 0, 127, 1, R::Note},                                     // 11
    {"Pitch fine tune", 0x0D, 0, 100, 1, R::CentredOn50},                                // 12
    {"Pitch random depth", 0x0E, 0, 30, 1, R::RandomPitchDepth},                         // 13
    {"Pitch ENV depth", 0x0F, 0, 24, 1, R::CentredOn12},                                 // 14
    {"Pitch ENV velo.sens.", 0x10, 0, 125, 1, R::VelocitySens},                          // 15
    {"Pitch ENV velo.T1 sens.", 0x11, 0, 14, 1, R::Sensitivity},                         // 16
    {"Pitch ENV time T1", 0x12, 0, 127, 1, R::Number, G::None, S::None, E::Pitch},       // 17
    {"Pitch ENV time T2", 0x13, 0, 127, 1, R::Number, G::None, S::None, E::Pitch},       // 18
    {"Pitch ENV time T3", 0x14, 0, 127, 1, R::Number, G::None, S::None, E::Pitch},       // 19
    {"Pitch ENV time T4", 0x15, 0, 127, 1, R::Number, G::None, S::None, E::Pitch},       // 20
    {"Pitch ENV level L1", 0x16, 0, 126, 1, R::CentredOn63, G::None, S::None, E::Pitch}, // 21
    {"Pitch ENV level L2", 0x17, 0, 126, 1, R::CentredOn63, G::None, S::None, E::Pitch}, // 22
    {"Pitch ENV level L3", 0x18, 0, 126, 1, R::CentredOn63, G::None, S::None, E::Pitch}, // 23
    {"Pitch ENV level L4", 0x19, 0, 126, 1, R::CentredOn63, G::None, S::None, E::Pitch}, // 24
    {"TVF Type", 0x1A, 0, 4, 1, R::TvfType},                                             // 25
    {"TVF Cutoff freq", 0x1B, 0, 127, 1, R::Number},                                     // 26
    {"TVF Resonance", 0x1C, 0, 127, 1, R::Number},                                       // 27
    {"TVF Resonance velo.sens.", 0x1D, 0, 125, 1, R::VelocitySens},                      // 28
    {"TVF ENV depth", 0x1E, 0, 126, 1, R::CentredOn63},                                  // 29
    {"TVF ENV velo.sens.", 0x1F, 0, 125, 1, R::VelocitySens},                            // 30
    {"TVF ENV velo.T1 sens.", 0x20, 0, 14, 1, R::Sensitivity},                           // 31
    {"TVF ENV time T1", 0x21, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},           // 32
    {"TVF ENV time T2", 0x22, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},           // 33
    {"TVF ENV time T3", 0x23, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},           // 34
    {"TVF ENV time T4", 0x24, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},           // 35
    {"TVF ENV level L1", 0x25, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},          // 36
    {"TVF ENV level L2", 0x26, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},          // 37
    {"TVF ENV level L3", 0x27, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},          // 38
    {"TVF ENV level L4", 0x28, 0, 127, 1, R::Number, G::None, S::None, E::Tvf},          // 39
    {"TVA Note level", 0x29, 0, 127, 1, R::Number},                                      // 40
    {"TVA ENV velo.sens.", 0x2A, 0, 125, 1, R::VelocitySens},                            // 41
    {"TVA ENV velo.T1 sens.", 0x2B, 0, 14, 1, R::Sensitivity},                           // 42
    {"TVA ENV time T1", 0x2C, 0, 127, 1, R::Number, G::None, S::None, E::Tva},           // 43
    {"TVA ENV time T2", 0x2D, 0, 127, 1, R::Number, G::None, S::None, E::Tva},           // 44
    {"TVA ENV time T3", 0x2E, 0, 127, 1, R::Number, G::None, S::None, E::Tva},           // 45
    {"TVA ENV time T4", 0x2F, 0, 127, 1, R::Number, G::None, S::None, E::Tva},           // 46
    {"TVA ENV level L1", 0x30, 0, 127, 1, R::Number, G::None, S::None, E::Tva},          // 47
    {"TVA ENV level L2", 0x31, 0, 127, 1, R::Number, G::None, S::None, E::Tva},          // 48
    {"TVA ENV level L3", 0x32, 0, 127, 1, R::Number, G::None, S::None, E::Tva},          // 49
    {"Note Pan", 0x33, 0, 127, 1, R::Pan},                                               // 50
    {"Random Pan depth", 0x34, 0, 63, 1, R::Number},                                     // 51
    {"Alternate Pan depth", 0x35, 1, 127, 1, R::Pan},                                    // 52
    {"Output assign", 0x36, 0, 3, 1, R::OutputAssign},                                   // 53
    {"Output level", 0x37, 0, 127, 1, R::Number},                                        // 54
    {"Chorus send level", 0x38, 0, 127, 1, R::Number},                                   // 55
    {"Reverb send level", 0x39, 0, 127, 1, R::Number},                                   // 56
};

} // namespace

// Chain takes its length from the row list, so a list whose row count differs from kPatchEfxRows
// does not compile. The tables are constexpr so that the assertions below can read them.
constexpr std::array<ParamDef, kPatchEfxRows> kPatchEfx =
    Chain(kPatchEfxRowSpecs, kPatchEfxFirstPos);
// Covers the same block as the EFX table and carries on where that one stops: the last EFX offset
// is 0x2B and the first one here is 0x2C. The 29 rows take 30 bytes, since "Default tempo" uses
// two.
constexpr std::array<ParamDef, kPatchCommonRows> kPatchCommon =
    Chain(kPatchCommonRowSpecs, kPatchCommonFirstPos);
// The positions are those of tone 1. The 128 rows fill 129 bytes, offsets 0x00 to 0x80, because
// "Wave name" takes two.
constexpr std::array<ParamDef, kPatchToneRows> kPatchTone =
    Chain(kPatchToneRowSpecs, kPatchToneFirstPos);
// The positions are those of the first note block. The 57 rows fill 58 bytes, offsets 0x00 to
// 0x39, again with one two-byte row for the wave name.
constexpr std::array<ParamDef, kRhythmNoteRows> kRhythmNote =
    Chain(kRhythmNoteRowSpecs, kRhythmNoteFirstPos);

namespace {

// The first row whose tag `field` is `tag`; -1 when none.
template <typename Tag>
constexpr int FirstRowWith(std::span<const ParamDef> table, Tag ParamDef::*field, Tag tag) {
    // The field is passed as a pointer to member, so one search serves rule, section, envelope and
    // role. Tag is deduced from both arguments, so a tag of another enum than the field's does not
    // compile. Being constexpr, it works in the assertions as well as at run time.
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (table[r].*field == tag) {
            return static_cast<int>(r);
        }
    }
    // An empty table also ends here. RowsFollowing accepts -1 as a row and returns an empty list
    // for it, but other code has to test for it before indexing.
    return -1;
}

} // namespace

// The rows named in the header are the rows of their tags.
static_assert(kToneSwitchRow == FirstRowWith(kPatchTone, &ParamDef::role, ParamRole::Switch));
// The wave rows are found by their rule rather than their text. In the tone table source, group
// and number are rows 1, 2 and 3, so inserting a row ahead of them without changing the header
// constants stops the build.
static_assert(kWaveSourceRow == FirstRowWith(kPatchTone, &ParamDef::rule, R::WaveSource));
static_assert(kWaveGroupRow == FirstRowWith(kPatchTone, &ParamDef::rule, R::WaveGroup));
static_assert(kWaveNameRow == FirstRowWith(kPatchTone, &ParamDef::rule, R::WaveNumber));
// R::EfxType occurs in one row, row 0 of the EFX table, so the first match is the right one.
static_assert(kEfxTypeRow == FirstRowWith(kPatchEfx, &ParamDef::rule, R::EfxType));
// The rhythm table has its own set of constants. Its first rows line up with those of the tone
// table, but the two part ways after "Wave gain", so a row number from one must not be used on the
// other.
static_assert(kRhythmSwitchRow == FirstRowWith(kRhythmNote, &ParamDef::role, ParamRole::Switch));
static_assert(kRhythmWaveSourceRow == FirstRowWith(kRhythmNote, &ParamDef::rule, R::WaveSource));
static_assert(kRhythmWaveGroupRow == FirstRowWith(kRhythmNote, &ParamDef::rule, R::WaveGroup));
static_assert(kRhythmWaveNameRow == FirstRowWith(kRhythmNote, &ParamDef::rule, R::WaveNumber));
// A search by role would do for the velocity range but not for the key range, since both lower
// ends carry the role Lower. The role is therefore checked at the given row, and the name tells
// which range it is.
static_assert(kPatchTone[kVelocityLowerRow].role == Lower &&
              kVelocityUpperRow == kVelocityLowerRow + 1 &&
              kPatchTone[kVelocityLowerRow].name == "Velocity range lower");
// FirstRowWith would return row 11, the velocity range, for the role Lower. This check has to look
// at row 13 directly.
static_assert(kPatchTone[kKeyLowerRow].role == Lower && kKeyUpperRow == kKeyLowerRow + 1 &&
              kPatchTone[kKeyLowerRow].name == "Key range lower");

// Returns the row that opened the section, because Chain copied the section to the rows after it;
// S::Pitch gives row 60 in the tone table. Asking for None there gives -1, since its first row
// already names a section.
int FirstRowOf(std::span<const ParamDef> table, ParamSection section) {
    return FirstRowWith(table, &ParamDef::section, section);
}

// Gives the first time of the envelope, T1, with the other times and the levels in the rows after
// it. For E::Tvf that is row 90 in the tone table and row 32 in the rhythm table.
int FirstRowOf(std::span<const ParamDef> table, ParamEnvelope envelope) {
    return FirstRowWith(table, &ParamDef::envelope, envelope);
}

// Where a role occurs more than once this reports the first row. In the tone table RangeLower
// gives 11 and not 13, and VelocityCurve gives 85 and not 104, so the later ones need their row
// constants or a search of their own.
int FirstRowOf(std::span<const ParamDef> table, ParamRole role) {
    return FirstRowWith(table, &ParamDef::role, role);
}

// These four copy the constexpr tables, whose values are known at compile time, so they are filled
// before any start-up code runs and can be used from other static initialisers.
const std::array<ParamDef, kPatchEfxRows> PatchEfxParams = kPatchEfx;
const std::array<ParamDef, kPatchCommonRows> PatchCommonParams = kPatchCommon;
const std::array<ParamDef, kPatchToneRows> PatchToneParams = kPatchTone;
const std::array<ParamDef, kRhythmNoteRows> RhythmNoteParams = kRhythmNote;

// A range's upper end is the row after its lower end, with the same range.
constexpr bool RangeEndsPaired(std::span<const ParamDef> table) {
    // Checks the pairing from both sides: a lower end needs an upper end after it, and an upper
    // end needs a lower end before it. Together these rule out a stray end of either kind.
    for (std::size_t r = 0; r < table.size(); ++r) {
        const bool lower = table[r].role == ParamRole::RangeLower;
        const bool upper = table[r].role == ParamRole::RangeUpper;
        // The bounds test comes first so that a lower end in the last row fails without reading
        // past the table. Equal limits let both ends share one scale, as with rows 11 and 12, both
        // 1..127.
        if (lower && (r + 1 >= table.size() || table[r + 1].role != ParamRole::RangeUpper ||
                      table[r + 1].min != table[r].min || table[r + 1].max != table[r].max)) {
            return false;
        }
        // The test for row 0 comes first for the same reason, here to keep r - 1 from wrapping
        // around.
        if (upper && (r == 0 || table[r - 1].role != ParamRole::RangeLower)) {
            return false;
        }
    }
    // A table without range roles passes as well, since there is nothing to pair.
    return true;
}
// The tone table is the one ParamDef table with range roles. The key range of the performance
// parts lives in another type and has its own assertion below.
static_assert(RangeEndsPaired(kPatchTone));

// The last tone parameter is the last data byte of tone 1's message.
static_assert(kPatchTone.back().pos == kPatchCommonLength + kToneStride - 2);
// Ties three things together: the first position, the sum of the row sizes and the message length.
// A row that is added, dropped or given the wrong size moves the last position and fails here. The
// two positions after the last row belong to the end of the message.
static_assert(kRhythmNote.back().pos == kRhythmCommonLength + kNoteStride - 2);
// The same check for the patch common. Its message comes first in the image, so no earlier length
// is added, and "Patch Category" at offset 0x49 is its last data byte.
static_assert(kPatchCommon.back().pos == kPatchCommonLength - 2);

// The order carries meaning: PerfCommonRowCount gives each model a number of rows counted from the
// top, so a row may not move across the boundaries after the third and fifth. The limits stand
// before the offset here, unlike in RowSpec: "Default tempo" is 20..250 at offset 0x2D with size
// 2. The offsets jump from 0x2F to 0x40 because the voice reserves, which start at 0x30, are kept
// with the part rows.
const std::array<PerfCommonDef, kPerfCommonRowsMax> PerfCommonParams = {{
    {"EFX Source", 0, 15, 0x0C, 1, ValueRule::PerfEfxSource},
    {"Default tempo", 20, 250, 0x2D, 2, ValueRule::Number},
    {"Key range", 0, 1, 0x2F, 1, ValueRule::PerfOffOn},
    {"Keyboard mode", 0, 1, 0x40, 1, ValueRule::KeyboardMode},
    {"Clock source", 0, 1, 0x41, 1, ValueRule::PerfClockSource},
    {"EFX Source B", 0, 15, 0x42, 1, ValueRule::PerfEfxSource},
    {"EFX Source C", 0, 15, 0x43, 1, ValueRule::PerfEfxSource},
}};

int PerfCommonRowCount(int model) {
    // The counts are lengths of a prefix of PerfCommonParams, so each larger model set contains
    // the smaller one.
    switch (model) {
    case ModelJV1080:
        // Ends after "Key range".
        return 3;
    case ModelXP50:
    case ModelXP80:
        // Adds "Keyboard mode" and "Clock source".
        return 5;
    case ModelJV2080:
        // Adds the EFX sources B and C, which completes the table.
        return 7;
    default:
        // An unknown model gets no rows, which makes PerfCommonRows return an empty span rather
        // than fail.
        return 0;
    }
}

std::span<const PerfCommonDef> PerfCommonRows(int model) {
    // The span points into the static table, so it stays valid for the whole run and nothing is
    // copied. first() requires a count within the table, so no case in PerfCommonRowCount may
    // return more than kPerfCommonRowsMax.
    return std::span<const PerfCommonDef>(PerfCommonParams)
        .first(static_cast<std::size_t>(PerfCommonRowCount(model)));
}

namespace {

// One row stands for the same parameter in all parts. BuildPerfPartParams expands it into an
// address and an image position per part.
struct PartRowSpec {
    std::string_view name;
    // Empty for the first three rows. The empty text is passed on as it is, so code that shows
    // short names has to be ready for it.
    std::string_view shortName;
    int offset; // in the part block; for the voice reserve, the offset of part 1's entry
    int min;
    int max;
    int size;
    // Chooses between the two layouts: true for a value kept in the performance common with one
    // byte per part, false for a value inside each part's own block.
    bool inCommon;
    ValueRule rule;
    ParamRole role = ParamRole::None;
};

// The length is fixed by the header, so one row too many does not compile, but a missing one would
// leave an empty row at the end. The rows are not in offset order: "Part channel" at 0x01 comes
// first and "Receive Midi" at 0x00 much later. The positions are therefore computed from the
// offsets and not by adding up sizes as in Chain.
constexpr PartRowSpec kPerfPartRowSpecs[kPerfPartRows] = {
    {"Part channel", "", 0x01, 0, 15, 1, false, R::NumberPlusOne},
    {"Part Volume", "", 0x06, 0, 127, 1, false, R::Number},
    {"Part Pan", "", 0x07, 0, 127, 1, false, R::Pan},
    {"Output Assign", "Out To", 0x0A, 0, 4, 1, false, R::PartOutputAssign},
    {"Output Send Level", "Out Send", 0x0B, 0, 127, 1, false, R::Number},
    {"Chorus Send Level", "Cho.Send", 0x0C, 0, 127, 1, false, R::Number},
    {"Reverb Send Level", "Rev.Send", 0x0D, 0, 127, 1, false, R::Number},
    {"Voice Reserve", "Voice Res.", 0x30, 0, 64, 1, true, R::Number, ParamRole::VoiceReserve},
    {"Key Range Lower", "K.Rng.Lo", 0x11, 0, 127, 1, false, R::Note, Lower},
    {"Key Range Upper", "K.Rng.Up", 0x12, 0, 127, 1, false, R::Note, Upper},
    {"Pitch Coarse Tune", "Coarse", 0x08, 0, 96, 1, false, R::CentredOn48},
    {"Pitch Fine Tune", "Fine", 0x09, 0, 100, 1, false, R::CentredOn50},
    {"Receive Midi", "Rx Midi", 0x00, 0, 1, 1, false, R::PerfOffOn},
    {"Receive Prg.Change", "Rx Prg.Chg.", 0x0E, 0, 1, 1, false, R::PerfOffOn},
    {"Receive Volume", "Rx Vol", 0x0F, 0, 1, 1, false, R::PerfOffOn},
    {"Receive Hold-1", "Rx Hold-1", 0x10, 0, 1, 1, false, R::PerfOffOn},
    {"Octave Shift", "Octave", 0x13, 0, 6, 1, false, R::CentredOn3},
    {"Local Switch", "Local", 0x14, 0, 1, 1, false, R::PerfOffOn},
    {"Transmit Switch", "Tx switch", 0x15, 0, 1, 1, false, R::PerfOffOn},
    {"Tx Bank Sel.Group", "Tx B.S.Gr.", 0x16, 0, 7, 1, false, R::TxBankGroup},
    {"Transmit Volume", "Tx Vol", 0x17, 0, 128, 2, false, R::OffFor128},
    {"EFX Source", "EFX Src", 0x19, 0, 2, 1, false, R::Letter},
};

// Runs at compile time and turns the rows into full definitions. The row index is kept, so the row
// constants of the header apply to the result as well.
constexpr std::array<PerfPartDef, kPerfPartRows> BuildPerfPartParams() {
    std::array<PerfPartDef, kPerfPartRows> out{};
    for (int r = 0; r < kPerfPartRows; ++r) {
        const PartRowSpec& s = kPerfPartRowSpecs[r];
        // A reference into the result, so the assignments below fill the row in place.
        PerfPartDef& d = out[static_cast<std::size_t>(r)];
        d.name = s.name;
        d.shortName = s.shortName;
        d.min = s.min;
        d.max = s.max;
        d.size = s.size;
        d.rule = s.rule;
        d.role = s.role;
        // Name, limits and rule are shared by all parts; what differs from part to part is the
        // address and the position. Parts count from 0 here.
        for (int part = 0; part < kPerfParts; ++part) {
            const auto k = static_cast<std::size_t>(part);
            if (s.inCommon) {
                // The reserves of the parts are consecutive bytes of the common block, so the part
                // number is simply added: part index 3 gets 0x30 + 3 = 0x33.
                d.address[k] = static_cast<std::uint16_t>(s.offset + part);
                // The 10 is the position of the first data byte of a message, counting from 1, so
                // nine bytes stand before it. For part index 3 the voice reserve is at 10 + 48 + 3
                // = 61, inside the common message.
                d.pos[k] = 10 + s.offset + part;
            } else {
                // The high byte selects the part's block and the low byte is the offset in it.
                // "Part Pan", offset 0x07, has the address 0x1207 for part index 2. The OR acts as
                // an addition because the offsets stay below 0x100.
                d.address[k] = static_cast<std::uint16_t>(((0x10 + part) << 8) | s.offset);
                // The part messages follow the common message, all with the same length, and each
                // has nine bytes before its data. "Part Pan" of part index 2 is thus at
                // kPerfCommonLength + 10 + 2 * kPerfPartLength + 7.
                d.pos[k] = kPerfCommonLength + 10 + part * kPerfPartLength + s.offset;
            }
        }
    }
    return out;
}

} // namespace

// Since the compiler evaluates the builder, an index outside the address or pos arrays stops the
// build instead of writing out of bounds.
constexpr std::array<PerfPartDef, kPerfPartRows> kPerfPart = BuildPerfPartParams();
// The table for use at run time; the constexpr one above serves the assertions.
const std::array<PerfPartDef, kPerfPartRows> PerfPartParams = kPerfPart;
// Guards the row constant against a reordering of the part rows, since this row is the one with
// the common-block layout.
static_assert(kPerfPart[kVoiceReserveRow].role == ParamRole::VoiceReserve);
// The part table has a single range, so checking the roles and the adjacency of its two rows is
// enough.
static_assert(kPerfPart[kKeyRangeLowerRow].role == Lower &&
              kPerfPart[kKeyRangeUpperRow].role == Upper &&
              kKeyRangeUpperRow == kKeyRangeLowerRow + 1);

// The order of the list matters to code that keeps an index into it, and the index of a group
// depends on the model. "USR" is last for all of them, at index 14 for the JV-2080 and 10 for the
// JV-1080.
std::vector<PatchGroup> BuildPatchGroups(int model) {
    std::vector<PatchGroup> groups;
    // Enough for the longest list, 15 groups for the JV-2080, so the vector does not grow while it
    // is filled.
    groups.reserve(16);
    groups.push_back({"PRA", false, true, 0x51, 0, 0, 3});
    groups.push_back({"PRB", false, true, 0x51, 1, 0, 4});
    groups.push_back({"PRC", false, true, 0x51, 2, 0, 5});
    groups.push_back({"GM", false, true, 0x51, 3, 0, 6});
    // An extra group in the middle of the list, which moves the boards after it from index 4 to
    // index 5.
    if (model == ModelJV2080) {
        groups.push_back({"PRE", false, true, 0x51, 4, 0, 7});
    }
    static constexpr std::string_view kBoards[8] = {"XPA", "XPB", "XPC", "XPD",
                                                    "XPE", "XPF", "XPG", "XPH"};
    // The first four boards are common to all models; the JV-2080 goes on to "XPH".
    const int boards = model == ModelJV2080 ? 8 : 4;
    for (int b = 0; b < boards; ++b) {
        // The fifth value steps by two from board to board: 0 for "XPA", 2 for "XPB" and 14 for
        // "XPH". The cast is needed because narrowing an int is not allowed inside braces.
        groups.push_back({kBoards[b], true, false, 0x54, static_cast<std::uint8_t>(2 * b), 2, 0});
    }
    // Sits between the boards and "CRD", at index 8, so it shifts just the last two groups for
    // this model.
    if (model == ModelJV1080) {
        groups.push_back({"PCM", true, false, 0x53, 0, 1, 0});
    }
    // These two are added for any model, including an unknown one, which gets ten groups in all.
    groups.push_back({"CRD", true, false, 0x52, 0, 0, 2});
    groups.push_back({"USR", false, true, 0x50, 0, 0, 1});
    // A request to give back the spare room from the reserve; the library may ignore it, and the
    // content is the same either way.
    groups.shrink_to_fit();
    return groups;
}

std::vector<PatchGroup> PatchGroups() {
    // Builds a new list on each call, so a caller that needs it often should keep the result.
    return BuildPatchGroups(kTargetModel);
}

int RowWithRule(std::span<const ParamDef> table, ValueRule rule) {
    // Useful for rules that occur once in a table, such as the three wave rules. For a common rule
    // like Number it gives merely the first of many rows.
    return FirstRowWith(table, &ParamDef::rule, rule);
}

std::vector<int> RowsFollowing(std::span<const ParamDef> table, int row) {
    // Lists the rows whose meaning depends on the value of the given row, so that they can be
    // handled after it changes. The wave rows form a chain: the source decides the group, and both
    // decide the number.
    std::vector<int> out;
    // Accepts the -1 of a failed search. The sign is tested before the cast, as a negative row
    // would otherwise turn into a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= table.size()) {
        return out;
    }
    switch (table[static_cast<std::size_t>(row)].rule) {
    case ValueRule::WaveSource:
        // The group goes in before the number because the number depends on it. In the tone table
        // row 1 gives {2, 3}. Both rows exist in the tone and rhythm tables; in a table without
        // them the search would put -1 into the list.
        out.push_back(RowWithRule(table, ValueRule::WaveGroup));
        out.push_back(RowWithRule(table, ValueRule::WaveNumber));
        break;
    case ValueRule::WaveGroup:
        // Does not lead back to the source: row 2 of the tone table gives {3}.
        out.push_back(RowWithRule(table, ValueRule::WaveNumber));
        break;
    // The wave number ends the chain, and the remaining rules have nothing depending on them here,
    // so the list stays empty.
    default:
        break;
    }
    return out;
}

bool IsWaveRow(const ParamDef& def) {
    // The same three rules that RowsFollowing links. "Wave gain" is not one of them, although it
    // belongs to the same section, since its text does not depend on the chosen wave.
    return def.rule == ValueRule::WaveSource || def.rule == ValueRule::WaveGroup ||
           def.rule == ValueRule::WaveNumber;
}

int ReadImageValue(std::span<const std::uint8_t> image, int pos, int size) {
    // Positions start at 1, and the whole value has to fit. In an image of 10 bytes a two-byte
    // value may start at 9, as 8 + 2 = 10, but not at 10, as 9 + 2 = 11. Testing pos first keeps
    // the cast from seeing a negative number.
    if (pos < 1 || static_cast<std::size_t>(pos - 1 + size) > image.size()) {
        // A caller cannot tell this from a stored 0, so it has to check the position itself where
        // that matters.
        return 0;
    }
    const auto at = static_cast<std::size_t>(pos - 1);
    if (size == 2) {
        // Two-byte values are stored as two halves of four bits, the high one first: a tempo of
        // 120 is 7 and 8, and 16 * 7 + 8 = 120. The bytes are taken as they are, without masking
        // or a check against the row's limits.
        return 16 * image[at] + image[at + 1];
    }
    // Any size other than 2 is read as a single byte.
    return image[at];
}

void WriteImageValue(std::span<std::uint8_t> image, int pos, int size, int value) {
    // The same test as in ReadImageValue. It covers both bytes before either is written, so a
    // value at the edge is not half stored.
    if (pos < 1 || static_cast<std::size_t>(pos - 1 + size) > image.size()) {
        // The write is dropped without a sign to the caller.
        return;
    }
    const auto at = static_cast<std::size_t>(pos - 1);
    if (size == 2) {
        // The inverse of the read above. A value of 250 becomes 15 and 10, and 128, the top of
        // "Transmit Volume", becomes 8 and 0, which is how it fits in data bytes of seven bits.
        // The value must be within 0..255 for both halves to stay at 15 or less.
        image[at] = static_cast<std::uint8_t>(value / 16);
        image[at + 1] = static_cast<std::uint8_t>(value % 16);
    } else {
        // The cast keeps the low eight bits, so the caller has to bring the value within the row's
        // limits first. Just the data byte changes; the rest of the message around it is left as
        // it was.
        image[at] = static_cast<std::uint8_t>(value);
    }
}

} // namespace orvex
