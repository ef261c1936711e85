// Wave-list files of expansion boards and PCM cards, and where they are looked for.
#include "engine/params/wave_cards.h"

#include "engine/files/paths.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace orvex {

// Turns wave-list text files into numbered card slots and answers lookups by slot, group id and
// wave number. WaveListFolders gives the search order, LoadWaveCards runs LoadWaveCardFile once
// for the expansion boards and once for the PCM cards, and ReadWaveCardList parses the file found
// into a CardWaves. The parser must call AddCard before AddWave, since a wave goes to the card
// added last. A card's slot is its 1-based place in the file among the cards accepted, and
// slotOfGroup_ maps a group id back to it.
CardWaves::CardWaves(int maxCards) : maxCards_(std::clamp(maxCards, 0, 255)) {}

// Slots count from 1 and waves from 0, while number -1 asks for the card's own name; anything
// outside gives an empty view. The view points into the stored card, so don't keep it across
// AddCard, AddWave or Clear.
std::string_view CardWaves::Name(int slot, int number) const {
    if (slot < 1 || slot > Count()) {
        return {};
    }
    const Card& card = cards_[static_cast<std::size_t>(slot - 1)];
    if (number == -1) {
        return card.name;
    }
    if (number < 0 || number >= static_cast<int>(card.waves.size())) {
        return {};
    }
    return card.waves[static_cast<std::size_t>(number)];
}

// 0 means that no card has this group id, which is unambiguous because slots start at 1.
int CardWaves::SlotOfGroup(int groupId) const {
    if (groupId < 0 || groupId >= kWaveGroupIds) {
        return 0;
    }
    return slotOfGroup_[static_cast<std::size_t>(groupId)];
}

bool CardWaves::AddCard(int groupId, std::string name) {
    if (Count() >= maxCards_ || groupId < 0 || groupId >= kWaveGroupIds) {
        return false;
    }
    cards_.push_back(Card{std::move(name), {}});
    // Count() already includes the new card, so the first one gets slot 1. The limit of 255 cards
    // set in the constructor keeps the slot within a byte. If a group id comes twice, both cards
    // keep their slots but the id leads to the later one.
    slotOfGroup_[static_cast<std::size_t>(groupId)] = static_cast<std::uint8_t>(Count());
    return true;
}

// Waves are numbered by order of arrival; those beyond kCardWaveSlots are dropped, as is a wave
// that comes before any card.
void CardWaves::AddWave(std::string name) {
    if (cards_.empty() || cards_.back().waves.size() >= kCardWaveSlots) {
        return;
    }
    cards_.back().waves.push_back(std::move(name));
}

// The card limit stays, so the object can be filled again.
void CardWaves::Clear() {
    cards_.clear();
    slotOfGroup_.fill(0);
}

namespace {

// Checks lead bytes and the count of continuation bytes. C0, C1 and F5-FF never start a valid
// sequence, and a sequence cut off by the end of the text fails too. Plain ASCII passes.
bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int follow = 0;
        if (c < 0x80) {
            follow = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
        } else {
            return false;
        }
        if (follow > 0 && i + static_cast<std::size_t>(follow) >= s.size()) {
            return false;
        }
        for (int k = 1; k <= follow; ++k) {
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += static_cast<std::size_t>(follow) + 1;
    }
    return true;
}

// Wave lists written by older tools are Latin-1; those written today are UTF-8.
std::string ToUtf8(std::string_view s) {
    if (IsUtf8(s)) {
        return std::string(s);
    }
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: E9
            // becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The leading decimal number of a text, as far as it reads as one (blanks before it and a sign
// allowed); 0 when it does not start with a number.
long LeadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // The cap keeps a long run of digits from overflowing; a capped number is still handled as
        // an ordinary group id by the range check in ReadWaveCardList.
        n = std::min(n * 10 + (s[i] - '0'), 1000000L);
        ++i;
    }
    return negative ? -n : n;
}

enum class State { None, Comment, List, Skip };

} // namespace

// Returns false, with the cards emptied, when the first line isn't exactly the header. After that
// no line is an error: what doesn't fit is passed over.
bool ReadWaveCardList(std::istream& in, std::string_view header, CardWaves& cards) {
    cards.Clear();
    std::string line;
    auto readLine = [&]() -> bool {
        if (!std::getline(in, line)) {
            return false;
        }
        // The file is opened in binary mode, so CR LF line ends leave a CR that would otherwise
        // spoil the header comparison and the names.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return true;
    };
    if (!readLine()) {
        return false;
    }
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.erase(0, 3); // a byte-order mark left by some editors
    }
    if (line != header) {
        return false;
    }
    State state = State::None;
    while (readLine()) {
        // A blank line ends the card's list; text after it is ignored until the next "[" line.
        if (line.empty()) {
            state = State::None;
            continue;
        }
        if (line.front() == '[') {
            if (cards.Count() >= cards.MaxCards()) {
                break; // the remaining cards do not fit
            }
            // Drops the first and last characters, the brackets: "[12:Name]" gives "12:Name",
            // hence group 12 and the name "Name". Without a colon the whole inner text is the
            // name.
            const std::string inner = line.size() >= 2 ? line.substr(1, line.size() - 2) : "";
            const long groupId = LeadingNumber(inner);
            const auto colon = inner.find(':');
            std::string name = colon == std::string::npos ? inner : inner.substr(colon + 1);
            // A card whose group id the instrument cannot report takes no slot; its waves go too.
            state = groupId >= 0 && groupId < kWaveGroupIds &&
                            cards.AddCard(static_cast<int>(groupId), ToUtf8(name))
                        ? State::List
                        : State::Skip;
            continue;
        }
        if (line.front() == ';') {
            state = State::Comment;
            continue;
        }
        if (state == State::List) {
            cards.AddWave(ToUtf8(line));
        }
    }
    return true;
}

std::filesystem::path LoadWaveCardFile(const std::vector<std::filesystem::path>& folders,
                                       std::string_view fileName, std::string_view header,
                                       CardWaves& cards, int maxCards) {
    // Replaced before the search, so a failed search leaves no cards from an earlier load.
    cards = CardWaves(maxCards);
    for (const auto& folder : folders) {
        auto path = folder / fileName;
        // With the error code, a folder that can't be examined counts as one without the file
        // instead of throwing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (in && ReadWaveCardList(in, header, cards)) {
            return path;
        }
        return {}; // the first file found is the one that counts, even when it is ignored
    }
    return {};
}

WaveCards LoadWaveCards(const std::vector<std::filesystem::path>& folders) {
    WaveCards cards;
    LoadWaveCardFile(folders, kExpansionWaveFile, kExpansionWaveHeader, cards.expansion,
                     kExpansionCardSlots);
    LoadWaveCardFile(folders, kPcmWaveFile, kPcmWaveHeader, cards.pcm, kPcmCardSlots);
    return cards;
}

std::vector<std::filesystem::path> WaveListFolders(const std::filesystem::path& configFolder) {
    std::vector<std::filesystem::path> folders;
    auto add = [&folders](const std::filesystem::path& p) {
        if (p.empty()) {
            return;
        }
        // Normalising first lets two spellings of one folder, such as "a/./b" and "a/b", count as
        // a duplicate. It works on the text alone and doesn't resolve links.
        const auto normal = p.lexically_normal();
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
            folders.push_back(normal);
        }
    };
    const std::filesystem::path program = ProgramFolder();
    // A given config folder replaces both the program folder and the per-user one; the data folder
    // comes last either way. Order matters, as LoadWaveCardFile stops at the first folder that has
    // the file.
    if (!configFolder.empty()) {
        add(configFolder);
    } else {
        add(program);
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        // An empty variable counts as unset, so the search falls back to HOME.
        if (xdg != nullptr && *xdg != '\0') {
            add(std::filesystem::path(xdg) / "orvex");
        } else if (home != nullptr && *home != '\0') {
            add(std::filesystem::path(home) / ".config" / "orvex");
        }
    }
    add(DataFolder());
    return folders;
}

} // namespace orvex
