// Wave names of expansion boards and PCM cards, read from the wave-list files WavesExp.ini and
// WavesPcm.ini, and the folders those files are looked for in.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

inline constexpr int kExpansionCardSlots = 32;
inline constexpr int kPcmCardSlots = 8;
inline constexpr int kCardWaveSlots = 256; // wave numbers 0..255 per card
inline constexpr int kWaveGroupIds = 128;  // group ids 0..127

inline constexpr std::string_view kExpansionWaveFile = "WavesExp.ini";
inline constexpr std::string_view kExpansionWaveHeader = "[EXPANSION CARDS]";
inline constexpr std::string_view kPcmWaveFile = "WavesPcm.ini";
inline constexpr std::string_view kPcmWaveHeader = "[PCM CARDS]";

// The cards of one kind: card slots 1..maxCards, each with a display name (wave number -1) and
// up to 256 wave names, and the slot of every wave group id (0 for none).
class CardWaves {
public:
    explicit CardWaves(int maxCards = 0);

    int MaxCards() const { return maxCards_; }
    // Card slots filled, 0..MaxCards().
    int Count() const { return static_cast<int>(cards_.size()); }
    // The name as read (not trimmed): number -1 is the card's name, 0..255 its waves; empty for
    // a slot, number or wave that does not exist.
    std::string_view Name(int slot, int number) const;
    // The slot holding `groupId`, 0 when no card has it (or the id lies outside 0..127).
    int SlotOfGroup(int groupId) const;

    // Starts a card for `groupId` in the next slot; false (nothing stored) when every slot is
    // taken or the id lies outside 0..127.
    bool AddCard(int groupId, std::string name);
    // Adds the next wave name to the last card; names past the 256th are dropped.
    void AddWave(std::string name);
    void Clear();

private:
    struct Card {
        std::string name;
        std::vector<std::string> waves;
    };
    int maxCards_ = 0;
    std::vector<Card> cards_;
    std::array<std::uint8_t, kWaveGroupIds> slotOfGroup_{};
};

// Reads a wave list (the rules of LoadWaveCardFile) from `in` into `cards`, which keeps its
// size; returns false, with no cards, when the first line is not exactly `header`.
bool ReadWaveCardList(std::istream& in, std::string_view header, CardWaves& cards);

// Both kinds, as the display rules read them.
struct WaveCards {
    CardWaves expansion{kExpansionCardSlots};
    CardWaves pcm{kPcmCardSlots};
};

// Reads one wave-list file into `cards` (emptied first, sized for `maxCards`). The file is
// `fileName` in the first of `folders` that has it; none found leaves no cards. The first line
// must be exactly `header`, or the file is ignored. Then, line by line: a line starting with "["
// is a card header "[<group id>:<card name>]", the lines after it are its wave names in
// wave-number order, and an empty line or a line starting with ";" ends the list until the next
// header. Cards beyond `maxCards` are ignored. Returns the file read, or an empty path.
std::filesystem::path LoadWaveCardFile(const std::vector<std::filesystem::path>& folders,
                                       std::string_view fileName, std::string_view header,
                                       CardWaves& cards, int maxCards);

// Both files: WavesExp.ini ("[EXPANSION CARDS]", 32 cards) and WavesPcm.ini ("[PCM CARDS]",
// 8 cards).
WaveCards LoadWaveCards(const std::vector<std::filesystem::path>& folders);

// Where the wave-list files are looked for, in order: the configuration file's folder when it is
// known (`configFolder` not empty), otherwise the places the configuration file may be (the
// program's folder, then $XDG_CONFIG_HOME/orvex or ~/.config/orvex); then the installed data
// folder (<prefix>/share/orvex beside the program's bin folder). Duplicates are left out.
std::vector<std::filesystem::path> WaveListFolders(const std::filesystem::path& configFolder = {});

} // namespace orvex
