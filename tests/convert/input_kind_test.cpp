// Input classification, action lists and the window's pictures.
#include "convert/fixtures.h"
#include "engine/convert/input_kind.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::MakePatch;
using testing::MakePatchBank;
using testing::MakePerformance;
using testing::MakeRhythm;

// Each row is classified twice, from the bytes in memory and from a file holding the same bytes,
// so the two overloads of DetectInputKind must keep agreeing on kind and model.
TEST(DetectInputKind, EveryKindIsRecognised) {
    struct Case {
        const char* name;
        Bytes data;
        int kind;
        int model;
    };
    Bytes svd = testing::MakeSvdFile({{"PATaXP50", Bytes(395, 0)}});
    Bytes svdNot50 = svd;
    // The chunk name PATaXP50 starts at offset 16 of the file, so offset 22 is its seventh letter,
    // the 5. Changing that one letter is enough to turn InputSvd into InputAny.
    svdNot50[22] = '8'; // "XP80"
    Bytes notMidiFormat = testing::MakeMidiFile({MakePatch(ModelJV1080)});
    // Byte 9 is the low byte of the format number in the MThd header. MIDI files have formats 0 to
    // 2, so 3 is refused although the rest of the file is unchanged.
    notMidiFormat[9] = 3;
    Bytes midiNoEnd = testing::MakeMidiFile({MakePatch(ModelJV1080)});
    // A track ends with FF 2F 00. Setting the last byte to 1 spoils that event without changing
    // the file's length.
    midiNoEnd.back() = 0x01;
    Bytes old = testing::MakeOldPatches(1, 1);
    // The patch is kept in a variable because the last row takes begin() and end() from it; two
    // MakePatch calls would give iterators into two different vectors.
    const Bytes patch = MakePatch(ModelJV1080);
    // The first rows mark the length limit: 11 bytes of F0 are invalid, while 12 zero bytes
    // already count as InputAny. Under InputSysEx6A, model 0 means that the dump matched no known
    // model.
    const std::vector<Case> cases{
        {"empty", {}, InputInvalid, 0},
        {"11 bytes", Bytes(11, 0xF0), InputInvalid, 0},
        {"12 bytes", Bytes(12, 0x00), InputAny, 0},
        {"JV1080 patch", MakePatch(ModelJV1080), InputSysEx6A, ModelJV1080},
        {"XP50 patch", MakePatch(ModelXP50), InputSysEx6A, ModelXP50},
        // The XP-80's dumps have the XP-50's lengths; the length tells no more.
        {"XP80 patch", MakePatch(ModelXP80), InputSysEx6A, ModelXP50},
        {"JV2080 patch", MakePatch(ModelJV2080), InputSysEx6A, ModelJV2080},
        {"JV2080 performance", MakePerformance(ModelJV2080), InputSysEx6A, ModelJV2080},
        {"JV1080 bank of 3", MakePatchBank(ModelJV1080, 3), InputSysEx6A, ModelJV1080},
        {"rhythm", MakeRhythm(), InputSysEx6A, ModelJV2080},
        {"SysEx of an unknown length", Bytes{0xF0, 0x41, 0x10, 0x6A, 0x12, 1, 2, 3, 4, 5, 6, 0xF7},
         InputSysEx6A, 0},
        {"other SysEx", Bytes{0xF0, 0x43, 0x10, 0x4C, 0, 0, 0, 0, 0, 0, 0, 0xF7}, InputSysEx6A, 0},
        {"model 46h", old, InputSysEx46, 0},
        {"MIDI file", testing::MakeMidiFile({MakePatch(ModelJV1080)}), InputMidi, 0},
        {"MIDI format 3", notMidiFormat, InputAny, 0},
        {"MIDI without end of track", midiNoEnd, InputAny, 0},
        {"SVD", svd, InputSvd, 0},
        {"SVD of another model", svdNot50, InputAny, 0},
        {"SysEx not ending in F7", Bytes(patch.begin(), patch.end() - 1), InputAny, 0},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputInfo info = DetectInputKind(c.data);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.model, c.model);
        // The same path is written again for each row, so a longer file from the row before must
        // be replaced whole, not overwritten in part.
        const std::string path = dir.File("input");
        testing::WriteFile(path, c.data);
        const InputInfo fromFile = DetectInputKind(path);
        EXPECT_EQ(fromFile.kind, c.kind);
        EXPECT_EQ(fromFile.model, c.model);
    }
    EXPECT_EQ(DetectInputKind(dir.File("missing")).kind, InputInvalid);
    // A directory exists but holds no bytes to classify, and it has to give the same answer as a
    // missing path.
    EXPECT_EQ(DetectInputKind(dir.Path().string()).kind, InputInvalid);
}

TEST(ActionLists, EachKindOffersItsActionsInListOrder) {
    const auto texts = [](int kind) {
        std::vector<std::string> out;
        for (int a : ActionsFor(kind)) {
            out.emplace_back(ActionText(a));
        }
        return out;
    };
    using V = std::vector<std::string>;
    // An invalid input still offers one entry, so its list is not empty.
    EXPECT_EQ(texts(InputInvalid), V{"[none]"});
    EXPECT_EQ(texts(InputAny), (V{"extract patches", "extract performances", "extract rhythms",
                                  "extract perf.+ parts"}));
    EXPECT_EQ(texts(InputMidi), (V{"extract SysEx", "extract patches", "extract performances",
                                   "extract rhythms", "extract perf.+ parts"}));
    EXPECT_EQ(texts(InputSysEx6A), (V{"convert to Midi", "extract patches", "extract performances",
                                      "extract rhythms", "extract perf.+ parts"}));
    EXPECT_EQ(texts(InputSvd), (V{"unpack patches", "unpack performances", "unpack rhythms"}));
    EXPECT_EQ(texts(InputSysEx46), (V{"import patches", "convert to Midi"}));
    // The round trip also proves the texts distinct: if two actions shared a text, ActionByText
    // could return only one of them.
    for (int a = 0; a < kActionCount; ++a) {
        EXPECT_EQ(ActionByText(ActionText(a)), a);
    }
    // The lookup is case-sensitive: "import patches" is an action, the same words with a capital
    // are not.
    EXPECT_EQ(ActionByText("Import patches"), -1);
    EXPECT_TRUE(ActionText(11).empty());
    EXPECT_TRUE(ActionText(-1).empty());
}

TEST(KindIcons, SourceAndDestinationPictures) {
    const InputInfo known{InputSysEx6A, ModelXP50};
    const InputInfo unknown{InputSysEx6A, 0};
    EXPECT_EQ(SourceIcon(known).icon, KindIcon::Model);
    EXPECT_EQ(SourceIcon(known).model, ModelXP50);
    EXPECT_EQ(SourceIcon(unknown).icon, KindIcon::SysEx);
    EXPECT_EQ(SourceIcon({InputSvd, 0}).icon, KindIcon::Svd);
    EXPECT_EQ(SourceIcon({InputSysEx46, 0}).icon, KindIcon::R46);
    EXPECT_EQ(SourceIcon({InputMidi, 0}).icon, KindIcon::Midi);
    EXPECT_EQ(SourceIcon({InputAny, 0}).icon, KindIcon::Any);
    EXPECT_EQ(SourceIcon({InputInvalid, 0}).icon, KindIcon::None);

    // For a 6A dump and a MIDI file this picture agrees with the first action of the list. For a
    // 46h dump it is the JV-2080, although DestinationIcon gives SysEx for its import action.
    EXPECT_EQ(InitialDestinationIcon(known).icon, KindIcon::Midi);
    EXPECT_EQ(InitialDestinationIcon({InputSysEx46, 0}).icon, KindIcon::Model);
    EXPECT_EQ(InitialDestinationIcon({InputSysEx46, 0}).model, ModelJV2080);
    EXPECT_EQ(InitialDestinationIcon({InputMidi, 0}).icon, KindIcon::SysEx);

    EXPECT_EQ(DestinationIcon(known, ActionConvertToMidi).icon, KindIcon::Midi);
    // An extraction keeps the source's model, so the picture falls back to SysEx when the model is
    // 0.
    EXPECT_EQ(DestinationIcon(known, ActionExtractPatches).icon, KindIcon::Model);
    EXPECT_EQ(DestinationIcon(known, ActionExtractPatches).model, ModelXP50);
    EXPECT_EQ(DestinationIcon(unknown, ActionExtractPatches).icon, KindIcon::SysEx);
    EXPECT_EQ(DestinationIcon({InputSysEx46, 0}, ActionImportPatches).icon, KindIcon::SysEx);

    // The folder is kept, the file name becomes a star and the action alone picks the extension.
    EXPECT_EQ(SuggestedOutput("/data/in/bank.syx", ActionConvertToMidi), "/data/in/*.mid");
    EXPECT_EQ(SuggestedOutput("/data/in/bank.mid", ActionExtractSysEx), "/data/in/*.syx");
}

} // namespace
} // namespace orvex
