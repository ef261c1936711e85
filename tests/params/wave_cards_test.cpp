// Reading the wave-list files of expansion boards and PCM cards, and where they are looked for.
#include "engine/params/display_rules.h"
#include "engine/params/wave_cards.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orvex {
namespace {

using testing::TempDir;

// Binary mode keeps line ends and non-ASCII bytes exactly as the test gives them. An existing file
// is replaced, and the stream is closed on return, so the text is on disk before a loader opens
// it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Writes the text as the PCM wave list of the folder, reads it back with room for 8 cards and
// returns the result. The loader reports the path it read, which also ties the literal file name
// here to kPcmWaveFile.
CardWaves LoadPcm(const TempDir& dir, const std::string& text) {
    WriteText(dir.Path() / "WavesPcm.ini", text);
    CardWaves cards;
    const auto read = LoadWaveCardFile({dir.Path()}, kPcmWaveFile, kPcmWaveHeader, cards, 8);
    EXPECT_EQ(read, dir.Path() / "WavesPcm.ini");
    return cards;
}

// The number before the colon is the group id and the rest is the card's name. Cards get slots
// from 1 in file order, waves count from 0, and wave -1 is the card's name. "Reed Piano" comes
// after the comment, so it belongs to no card and wave 1 is empty.
TEST(LoadWaveCardFile, CommentEndsTheWaveList) {
    TempDir dir;
    const CardWaves cards =
        LoadPcm(dir, "[PCM CARDS]\n[5:Vintage Keys]\nTine Piano\n; more later\nReed Piano\n");
    ASSERT_EQ(cards.Count(), 1);
    EXPECT_EQ(cards.SlotOfGroup(5), 1);
    EXPECT_EQ(cards.Name(1, -1), "Vintage Keys");
    EXPECT_EQ(cards.Name(1, 0), "Tine Piano");
    EXPECT_EQ(cards.Name(1, 1), "");
}

// The lines end in CRLF, and no carriage return may stay in a name. A colon in a wave line is
// plain text, an empty line ends the list as a comment does, and a card may have no waves at all.
TEST(LoadWaveCardFile, CardsEmptyLinesAndNamesAsWritten) {
    TempDir dir;
    const CardWaves cards = LoadPcm(dir, "[PCM CARDS]\r\n"
                                         "; a comment before any card\r\n"
                                         "[12:Drum Kit Card]\r\n"
                                         "  Kick One  \r\n"
                                         "Snare: Rim\r\n"
                                         "\r\n"
                                         "ignored after the empty line\r\n"
                                         "[7]\r\n"
                                         "[bare name]\r\n"
                                         "Only Wave\r\n");
    ASSERT_EQ(cards.Count(), 3);
    EXPECT_EQ(cards.SlotOfGroup(12), 1);
    EXPECT_EQ(cards.Name(1, -1), "Drum Kit Card");
    EXPECT_EQ(cards.Name(1, 0), "  Kick One  "); // trimmed only when shown
    EXPECT_EQ(cards.Name(1, 1), "Snare: Rim");
    EXPECT_EQ(cards.Name(1, 2), "");
    EXPECT_EQ(cards.SlotOfGroup(7), 2);
    EXPECT_EQ(cards.Name(2, -1), "7"); // no colon: the whole inner text
    // A header without a leading number reads as group id 0.
    EXPECT_EQ(cards.SlotOfGroup(0), 3);
    EXPECT_EQ(cards.Name(3, -1), "bare name");
    EXPECT_EQ(cards.Name(3, 0), "Only Wave");
    WaveCards both;
    both.pcm = cards;
    // WaveName takes the group id, here 12, and not the slot. Source 1 selects the PCM cards, and
    // the spaces around "Kick One" are gone only in this result.
    EXPECT_EQ(WaveName(both, 1, 12, 0), "Kick One");
    EXPECT_EQ(WaveName(both, 1, 12, -1), "Drum Kit Card");
}

TEST(LoadWaveCardFile, WrongHeaderOrMissingFileGivesNoCards) {
    TempDir dir;
    CardWaves cards;
    EXPECT_TRUE(LoadWaveCardFile({dir.Path()}, kPcmWaveFile, kPcmWaveHeader, cards, 8).empty());
    EXPECT_EQ(cards.Count(), 0);
    // The card limit is set even though no file was found.
    EXPECT_EQ(cards.MaxCards(), 8);
    // The first line has to match the header exactly. A trailing space, lower case, an empty line
    // or the header of the other list each make the loader refuse the file and return an empty
    // path.
    for (const std::string first : {"[PCM CARDS] ", "[pcm cards]", "", "[EXPANSION CARDS]"}) {
        WriteText(dir.Path() / "WavesPcm.ini", first + "\n[5:Card]\nWave\n");
        EXPECT_TRUE(LoadWaveCardFile({dir.Path()}, kPcmWaveFile, kPcmWaveHeader, cards, 8).empty());
        EXPECT_EQ(cards.Count(), 0) << first;
        EXPECT_EQ(cards.SlotOfGroup(5), 0);
    }
}

// Builds a file that goes past each limit: two group ids out of range, nine cards for eight slots,
// and 300 waves on the first card. The ids are 10 plus the card number, so card 1 is group 11 and
// card 9 is group 19.
TEST(LoadWaveCardFile, LimitsOfCardsWavesAndGroupIds) {
    TempDir dir;
    std::string text = "[PCM CARDS]\n[200:Too High]\nLost\n[-1:Negative]\nLost too\n";
    for (int card = 1; card <= 9; ++card) {
        text += "[" + std::to_string(10 + card) + ":Card " + std::to_string(card) + "]\n";
        const int waves = card == 1 ? 300 : 1;
        for (int w = 0; w < waves; ++w) {
            text += "W" + std::to_string(w) + "\n";
        }
    }
    const CardWaves cards = LoadPcm(dir, text);
    // The two bad headers take no slot; the ninth card does not fit in eight slots.
    ASSERT_EQ(cards.Count(), 8);
    EXPECT_EQ(cards.Name(1, -1), "Card 1");
    EXPECT_EQ(cards.SlotOfGroup(11), 1);
    EXPECT_EQ(cards.Name(1, 255), "W255");
    // Waves 0 to 255 are kept and the other 44 are dropped.
    EXPECT_EQ(cards.Name(1, 256), "");
    // The surplus of card 1 does not spill over: card 2 still starts with its own W0.
    EXPECT_EQ(cards.Name(2, 0), "W0");
    EXPECT_EQ(cards.Name(8, -1), "Card 8");
    EXPECT_EQ(cards.SlotOfGroup(19), 0);
    EXPECT_EQ(cards.Name(9, -1), "");
    EXPECT_EQ(cards.SlotOfGroup(200), 0);
    EXPECT_EQ(cards.SlotOfGroup(-1), 0);
}

// The encoding is told line by line, as one file mixes both. A lone E9 or E8 is not valid UTF-8
// and is read as Latin-1, while C3 AF already is and stays. When editing the literals, mind that a
// hex escape swallows any hex digit that follows it.
TEST(LoadWaveCardFile, Latin1LinesBecomeUtf8) {
    TempDir dir;
    const CardWaves cards =
        LoadPcm(dir, "[PCM CARDS]\n[3:Caf\xE9 Sounds]\nCr\xE8me\nNa\xC3\xAFve\n");
    EXPECT_EQ(cards.Name(1, -1), "Caf\u00E9 Sounds");
    EXPECT_EQ(cards.Name(1, 0), "Cr\u00E8me");
    EXPECT_EQ(cards.Name(1, 1), "Na\u00EFve"); // already UTF-8
}

// The two files are searched for separately, so the boards can come from one folder and the PCM
// cards from another. A folder that does not exist is passed over. The first match wins and
// nothing is merged: "Far Card" has the same group id and never appears.
TEST(LoadWaveCards, FirstFolderThatHasEachFile) {
    TempDir first, second;
    WriteText(second.Path() / "WavesExp.ini", "[EXPANSION CARDS]\n[2:Orchestral Board]\nHorns\n");
    WriteText(first.Path() / "WavesPcm.ini", "[PCM CARDS]\n[1:Near Card]\nNear\n");
    WriteText(second.Path() / "WavesPcm.ini", "[PCM CARDS]\n[1:Far Card]\nFar\n");
    const WaveCards cards = LoadWaveCards({first.Path() / "missing", first.Path(), second.Path()});
    EXPECT_EQ(cards.expansion.MaxCards(), 32);
    EXPECT_EQ(cards.pcm.MaxCards(), 8);
    EXPECT_EQ(WaveName(cards, 2, 2, 0), "Horns");
    EXPECT_EQ(WaveName(cards, 1, 1, 0), "Near");
    EXPECT_EQ(WaveName(cards, 1, 1, -1), "Near Card");
}

// Reads the example files in the source tree, so a change to them needs a change here.
TEST(LoadWaveCards, ShippedExamplesReadAsDocumented) {
    const auto examples = std::filesystem::path(ORVEX_SOURCE_DIR) / "docs" / "examples";
    const WaveCards cards = LoadWaveCards({examples});
    ASSERT_EQ(cards.expansion.Count(), 2);
    ASSERT_EQ(cards.pcm.Count(), 2);
    EXPECT_EQ(WaveName(cards, 2, 2, -1), "Northern Strings");
    EXPECT_EQ(WaveName(cards, 2, 2, 4), "Harp Glissando");
    // Group 2 has waves 0 to 4. Past the end WaveName gives "---", where CardWaves::Name gives an
    // empty string.
    EXPECT_EQ(WaveName(cards, 2, 2, 5), "---");
    EXPECT_EQ(WaveName(cards, 2, 3, 5), "Sub Pulse");
    EXPECT_EQ(WaveName(cards, 1, 1, 0), "Deep Kick");
    EXPECT_EQ(WaveName(cards, 1, 4, -1), "Village Choir");
    EXPECT_EQ(WaveName(cards, 1, 4, 2), "Solo Breath");
}

// A configured folder replaces the first two usual places, while the shared data folder stays last
// in both cases.
TEST(WaveListFolders, ConfigFolderOrUsualPlacesThenDataFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, since the pointer from getenv may no longer be valid once the variable
    // changes.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    const auto usual = WaveListFolders();
    ASSERT_EQ(usual.size(), 3u);
    EXPECT_EQ(usual[1], std::filesystem::path("/tmp/xdg-test/orvex"));
    // The data folder is share/orvex next to the first folder, under the same parent.
    EXPECT_EQ(usual[2], (usual[0].parent_path() / "share" / "orvex").lexically_normal());
    const auto withConfig = WaveListFolders("/home/someone/music");
    ASSERT_EQ(withConfig.size(), 2u);
    EXPECT_EQ(withConfig[0], std::filesystem::path("/home/someone/music"));
    EXPECT_EQ(withConfig[1], usual[2]);
    // Puts the variable back for the tests that run later in this process. One that was not set is
    // removed again, as an empty value is not the same as none.
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
} // namespace orvex
