// orvex-tool bank: builds a bank of user patches from patches of other files, slot by slot, and
// saves it as the organizer saves its destination bank.
#include "engine/convert/byte_source.h"
#include "engine/files/atomic_file.h"
#include "engine/files/sysex_file.h"
#include "engine/library/patch_bank.h"
#include "engine/library/patch_scan.h"
#include "tool_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

namespace orvex::tool {

// A const at namespace scope is private to its file by default, so extern is what lets other files
// refer to this text. The slot forms and exit statuses it promises are carried out by ParseSlot
// and RunBank, so change them together.
extern const char* const kBankHelp =
    "Usage: orvex-tool bank OUT SLOT...\n"
    "Builds a bank as the organizer's destination bank does and saves it to OUT as the\n"
    "organizer saves it. SLOT k of the list is user patch k (at most 128 slots):\n"
    "  FILE    the first patch of FILE\n"
    "  FILE:N  patch N (1-based, 1 to 128) of FILE; a damaged patch keeps its number\n"
    "  _       an empty slot (write ./_ for a file of that name)\n"
    "FILE is any file the organizer opens: a bank or single patch of any model, a SysEx file\n"
    "with other messages around the patches, or a Standard MIDI File. Each patch is written\n"
    "addressed to its user patch; empty slots are left out of the file. Prints one line per\n"
    "patch written: NNN NAME (user patch number, three digits, and the name).\n"
    "Exit status 0 when written, 1 when no slot holds a patch (\"No data to save!\"), 2 for bad\n"
    "usage and files that cannot be read or hold no such patch; then nothing is written.\n";

namespace {

// What ParseSlot made of one SLOT text. Check error first, then an empty path, and only then use
// index.
struct SlotChoice {
    std::string path;  // empty for an empty slot
    // Stays 1 for a plain FILE, which is how that form comes to mean the first patch. It can also
    // be 0, from "FILE:0", so callers test for less than 1 before looking up a patch.
    int index = 1;     // 1-based patch of the file
    std::string error; // why the text names no slot
};

bool Exists(const std::string& path) {
    // The error_code overload reports a failed lookup through ec instead of throwing, so a path
    // that cannot be examined counts as absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// FILE:N when the text ends in ":N" and is not itself the name of a file. A text whose part
// before the last colon is a file but whose N is no patch number is refused rather than taken
// for a file name.
SlotChoice ParseSlot(const std::string& text) {
    SlotChoice choice{text, 1, {}};
    if (text == "_") {
        choice.path.clear();
        return choice;
    }
    const std::size_t colon = text.rfind(':');
    // A file whose whole name fits wins over the FILE:N reading: if "a:2" exists, it is that file
    // and its patch 1. A leading colon leaves no file name before it, so that text is kept whole
    // too.
    if (colon == std::string::npos || colon == 0 || Exists(text)) {
        return choice;
    }
    const std::string number = text.substr(colon + 1);
    // from_chars would accept a minus sign, so the digits are checked separately. "a.syx:-1" is
    // therefore never split into a file and a number.
    const bool digits = !number.empty() && std::all_of(number.begin(), number.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    int n = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, err] = std::from_chars(number.data(), end, n);
    // "a.syx:3" becomes path "a.syx" and index 3. Only a number too big for an int fails here
    // despite being all digits; 0 or 500 passes and is refused later by the caller or by PatchAt.
    if (digits && err == std::errc() && ptr == end) {
        choice.path = text.substr(0, colon);
        choice.index = n;
    } else if (digits || Exists(text.substr(0, colon))) {
        choice.error = text + ": '" + number + "' is not a valid patch number (1 to " +
                       std::to_string(kBankSlots) + ")";
    }
    return choice;
}

// Patch `index` (1-based) of what FindPatches found in `path`; null with `why` set when there is
// no such patch, or it is damaged or an empty slot.
const Bytes* PatchAt(const FoundPatches& found, const std::string& path, int index,
                     std::string& why) {
    // The index must be at least 1, since index - 1 is cast to an unsigned position below. The
    // pointer returned points into `found` and is good only as long as that object lives.
    const auto count = static_cast<int>(found.images.size());
    if (index > count) {
        why = path + ": holds " +
              (found.extraIgnored ? "more than 128 patches; a bank takes the first 128"
                                  : std::to_string(count) + (count == 1 ? " patch" : " patches")) +
              ", so there is no patch " + std::to_string(index);
        return nullptr;
    }
    const auto at = static_cast<std::size_t>(index - 1);
    // Damaged patches and empty slots both leave an empty image, so later patches keep their
    // numbers. The damaged list, whose positions also count from 1, tells the two apart for the
    // message.
    if (found.images[at].empty()) {
        const auto damaged =
            std::find_if(found.damaged.begin(), found.damaged.end(),
                         [&](const DamagedPatch& d) { return d.position == index; });
        why = path + ": patch " + std::to_string(index) +
              (damaged == found.damaged.end()
                   ? std::string(" is an empty slot of the bank")
                   : " is damaged (" +
                         std::string(damaged->cut ? "cut off" : PatchDamageText(damaged->damage)) +
                         ") and left out");
        return nullptr;
    }
    return &found.images[at];
}

// The patches of a regular file as the organizer finds them; nothing with `why` set.
std::optional<FoundPatches> FilePatchesOf(const std::string& path, std::string& why) {
    // Regular files only: a named pipe would wait for a writer.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        why = path + ": is a folder, not a file";
        return std::nullopt;
    }
    FileSource source;
    if (!source.Open(path)) {
        why = path + ": cannot be read";
        return std::nullopt;
    }
    FoundPatches found = FindPatches(source);
    if (found.readFailed) {
        why = path + ": read error";
        return std::nullopt;
    }
    // Used two ways: as the detail of the error when no whole patch is left, or as a warning when
    // some are. The warning goes to stderr, so stdout carries only results.
    const std::string damage = DamageSummary(found);
    if (found.WholeCount() == 0) {
        why = path + ": Not a valid patch group!" + (damage.empty() ? "" : " (" + damage + ")");
        return std::nullopt;
    }
    if (!damage.empty()) {
        std::fprintf(stderr, "orvex-tool: %s: %s\n", path.c_str(), damage.c_str());
    }
    return found;
}

} // namespace

std::optional<Bytes> ReadPatchArgument(const std::string& text) {
    // Index 0 means no patch number was given by an option, and the empty `out` skips the check
    // against an output file.
    return ReadInputPatch(text, 0, {}, {});
}

std::optional<Bytes> ReadInputPatch(const std::string& text, int index, const std::string& option,
                                    const std::string& out) {
    SlotChoice choice = ParseSlot(text);
    if (!choice.error.empty()) {
        Fail(choice.error);
        return std::nullopt;
    }
    if (index > 0 && !choice.path.empty()) {
        // The path differs from the text only when ParseSlot split off a number, so "a.syx:3"
        // together with an option giving 2 is refused instead of one silently winning.
        if (choice.path != text) {
            Fail(text + ": names its patch already; give FILE:N or " + option + " N, not both");
            return std::nullopt;
        }
        choice.index = index;
    }
    if (choice.path.empty() || choice.index < 1) {
        Fail(choice.path.empty() ? "'_' names no patch" : text + ": patches are numbered from 1");
        return std::nullopt;
    }
    if (!out.empty() && RefuseSameFile(choice.path, out)) {
        return std::nullopt;
    }
    std::string why;
    const auto found = FilePatchesOf(choice.path, why);
    const Bytes* image = found ? PatchAt(*found, choice.path, choice.index, why) : nullptr;
    if (image == nullptr) {
        Fail(why);
        return std::nullopt;
    }
    // Returns a copy, because the image belongs to `found`, which ends with this function.
    return *image;
}

// Resolves every slot into an image before anything is saved, so a bad slot anywhere in the list
// ends the command with the output untouched.
int RunBank(const std::vector<std::string>& args) {
    // A longer text starting with a dash is taken for a mistyped option, not an output name; a
    // lone "-" gets through.
    if (args.size() < 2 || args[0].empty() || (args[0].size() > 1 && args[0].front() == '-')) {
        return Usage(kBankHelp);
    }
    const std::string& out = args[0];
    const std::vector<std::string> slots(args.begin() + 1, args.end());
    if (slots.size() > static_cast<std::size_t>(kBankSlots)) {
        return Fail(std::to_string(slots.size()) + " slots; a bank holds at most " +
                    std::to_string(kBankSlots));
    }

    // Keeps each file's scan, so a bank drawing many patches from one file reads it once and
    // prints its damage warning once. The key is the path as typed: "a.syx" and "./a.syx" are
    // scanned separately.
    std::map<std::string, FoundPatches> files;
    std::vector<Bytes> images;
    for (const std::string& text : slots) {
        if (text.empty()) {
            std::fputs("orvex-tool: an empty SLOT names no file (write _ for an empty slot)\n",
                       stderr);
            return Usage(kBankHelp);
        }
        const SlotChoice choice = ParseSlot(text);
        if (!choice.error.empty()) {
            return Fail(choice.error);
        }
        if (choice.path.empty()) {
            // An empty image holds the place, since position in this list is the user patch
            // number: with "_ a.syx" the patch lands in user patch 2.
            images.emplace_back();
            continue;
        }
        if (choice.index < 1) {
            return Fail(text + ": patches are numbered from 1");
        }
        if (SameFile(choice.path, out)) {
            return Fail(out + " is also an input (" + text + "); nothing written");
        }
        auto it = files.find(choice.path);
        if (it == files.end()) {
            std::string why;
            auto found = FilePatchesOf(choice.path, why);
            if (!found) {
                return Fail(why);
            }
            it = files.emplace(choice.path, std::move(*found)).first;
        }
        std::string why;
        const Bytes* image = PatchAt(it->second, choice.path, choice.index, why);
        if (image == nullptr) {
            // A damaged or empty slot is within the file: the bank would have been written.
            const bool within = choice.index <= static_cast<int>(it->second.images.size());
            return Fail(why + (within ? "; nothing written" : ""));
        }
        images.push_back(*image);
    }

    ConsoleDialogs dialogs;
    PatchBank bank(PatchBank::Role::Destination);
    bank.Fill(std::move(images), NoFile, true);
    // Reached with nothing to save when every SLOT was "_", which gives exit status 1 rather than
    // a usage error.
    if (bank.LastUsed() < 0) {
        dialogs.ShowMessage("No data to save!");
        return kExitNothing;
    }
    if (!SaveBankFile(bank, out, kDefaultSysExHeader, dialogs)) {
        return kExitUsage;
    }
    // Listed only after the save succeeded, so each printed line stands for a patch in the file.
    // Slots count from 0 and user patches from 1: slot 0 prints as 001.
    for (int slot = 0; slot < bank.Rows(); ++slot) {
        if (bank.HasPatch(slot)) {
            std::printf("%03d %s\n", slot + 1, bank.TrimmedName(slot).c_str());
        }
    }
    return kExitDone;
}

} // namespace orvex::tool
