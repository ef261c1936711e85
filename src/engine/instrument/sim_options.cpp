// The text forms of the sim's options: fitted boards ("A=2,B=5,card=1") and dump areas.
#include "engine/instrument/virtual_jv2080.h"

#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <cctype>

namespace orvex {

namespace {

// A decimal number of at most three digits; -1 for anything else.
int SmallNumber(std::string_view s) {
    // Converts the sim's options between text and values. ParseBoards splits its text at the
    // commas, reads ids with SmallNumber and collects them in a local fitting, so out changes on
    // success alone; FormatBoards writes the same notation back. ParseDumpArea tries the text as a
    // number first and then as a name.
    if (s.empty() || s.size() > 3) {
        return -1;
    }
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return -1;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

bool ParseBoards(std::string_view text, BoardFitting& out, std::string& error) {
    BoardFitting boards;
    text = TrimWhitespace(text);
    if (text.empty() || EqualNoCase(text, "none")) {
        out = boards;
        return true;
    }
    std::array<bool, kSlotCount> seen{};
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos and the rest of the text is taken; a missing '=' works
        // the same way below.
        const std::string_view item = TrimWhitespace(text.substr(0, comma));
        const std::size_t eq = item.find('=');
        const std::string_view key = TrimWhitespace(item.substr(0, eq));
        int slot = -1;
        // The size test comes first because the key may be empty. The cast is needed since toupper
        // is undefined for negative char values.
        if (key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) >= 'A' &&
            std::toupper(static_cast<unsigned char>(key[0])) <= 'H') {
            slot = std::toupper(static_cast<unsigned char>(key[0])) - 'A';
        } else if (EqualNoCase(key, "card")) {
            slot = kCardSlot;
        }
        // A trailing comma ends here too: "A=2," leaves an empty last item with no slot.
        if (slot < 0) {
            error = "unknown slot \"" + std::string(key) + "\" (A to H or card)";
            return false;
        }
        // A bare "card" means card=1.
        int id = 1;
        if (eq != std::string_view::npos) {
            id = SmallNumber(TrimWhitespace(item.substr(eq + 1)));
            // This also catches the -1 that SmallNumber returns for text that is no number.
            if (id < 0 || id > 127) {
                error = "slot " + std::string(key) + ": the group id must be 0 to 127";
                return false;
            }
        } else if (slot != kCardSlot) {
            error =
                "slot " + std::string(key) + " needs a group id, as in " + std::string(key) + "=2";
            return false;
        }
        // A separate flag is needed because 0 is an accepted id, so the id can't show that a slot
        // was given.
        if (seen[static_cast<std::size_t>(slot)]) {
            error = "slot " + std::string(key) + " is given twice";
            return false;
        }
        seen[static_cast<std::size_t>(slot)] = true;
        boards.groupId[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(id);
        if (comma == std::string_view::npos) {
            break;
        }
        text = text.substr(comma + 1);
    }
    out = boards;
    return true;
}

std::string FormatBoards(const BoardFitting& boards) {
    std::string text;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int id = boards.groupId[static_cast<std::size_t>(slot)];
        // Id 0 counts as an empty slot, so "B=0" is accepted on input but not written back.
        if (id == 0) {
            continue;
        }
        if (!text.empty()) {
            text += ',';
        }
        text +=
            slot == kCardSlot ? std::string("card") : std::string(1, static_cast<char>('A' + slot));
        text += '=' + std::to_string(id);
    }
    return text.empty() ? "none" : text;
}

int ParseDumpArea(std::string_view text) {
    text = TrimWhitespace(text);
    const int number = SmallNumber(text);
    if (number >= 1 && number <= kDumpAreaCount) {
        return number;
    }
    // Dashes and underscores count as blanks, so "patch-bank" is compared as "patch bank".
    std::string name(text);
    for (char& c : name) {
        if (c == '-' || c == '_') {
            c = ' ';
        }
    }
    for (int area = 1; area <= kDumpAreaCount; ++area) {
        if (EqualNoCase(name, DumpAreaName(area))) {
            return area;
        }
    }
    return 0;
}

} // namespace orvex
