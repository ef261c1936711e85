// Knob mappings: the section's keys and values, and the knob's scaling.
#include "engine/config/controller_map.h"

#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace orvex {

namespace {

// Turns knob mappings into the text entries of a settings section and back, keeps them in a list
// while the program runs, and scales a knob position to a parameter's range. The key text holds
// what identifies a mapping (controller, channel, editor) and the value text holds its target, so
// both must stay in step with the parser. Loading parses and range-checks each entry before it
// enters the map, which holds at most one mapping per controller, channel and editor.
constexpr MapEditor kEditors[] = {MapEditor::Patch, MapEditor::Performance, MapEditor::Rhythm,
                                  MapEditor::Variations};

// A whole decimal number from `text` at `pos` (advanced past it); nothing without digits.
std::optional<int> TakeNumber(const std::string& text, std::size_t& pos) {
    // A number too large for int makes from_chars report an error, so it is refused like missing
    // digits, and `pos` stays where it was. Leading spaces are refused too, but leading zeros
    // pass: "007" gives 7.
    int n = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, n);
    if (ec != std::errc{} || ptr == first || *first == '-' || *first == '+') {
        return std::nullopt;
    }
    pos = static_cast<std::size_t>(ptr - text.data());
    return n;
}

// The word at `pos`, without regard to ASCII case as keys are read.
bool TakeWord(const std::string& text, std::size_t& pos, std::string_view word) {
    // Needs `pos` <= text.size(), or the unsigned subtraction would wrap. On a mismatch `pos` is
    // left alone.
    if (text.size() - pos < word.size() ||
        !std::equal(word.begin(), word.end(), text.begin() + static_cast<std::ptrdiff_t>(pos),
                    [](char a, char b) {
                        // tolower is undefined for negative values other than EOF, hence the casts
                        // for bytes above 127.
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                    })) {
        return false;
    }
    pos += word.size();
    return true;
}

} // namespace

std::string MapEditorName(MapEditor editor) {
    switch (editor) {
    case MapEditor::Patch:
        return "Patch";
    case MapEditor::Performance:
        return "Performance";
    case MapEditor::Rhythm:
        return "Rhythm";
    case MapEditor::Variations:
        return "Variations";
    }
    return "?";
}

// The valid member range depends on editor and grid: tones count from 1 to 4, parts from 0 to 15,
// rhythm notes from 0 to 63, and the other grids take only member 0. A grid not named for the
// editor gives false.
bool MappedParamExists(MapEditor editor, const MappedParam& p) {
    if (p.row < 0) {
        return false;
    }
    switch (editor) {
    case MapEditor::Patch:
        if (p.grid == 0) {
            return p.row < kPatchToneRows && p.member >= 1 && p.member <= 4;
        }
        return p.member == 0 && ((p.grid == 1 && p.row < kPatchCommonRows) ||
                                 (p.grid == 2 && p.row < kPatchEfxRows));
    case MapEditor::Performance:
        if (p.grid == 0) {
            return p.row < kPerfPartRows && p.member >= 0 && p.member < 16;
        }
        return p.member == 0 && ((p.grid == 1 && p.row < PerfCommonRowCount(kTargetModel)) ||
                                 (p.grid == 2 && p.row < kPatchEfxRows));
    case MapEditor::Rhythm:
        return p.grid == 0 && p.row < kRhythmNoteRows && p.member >= 0 && p.member < 64;
    case MapEditor::Variations:
        return p == kMorphParam;
    }
    return false;
}

// The stored channel is 0-based and the text 1-based: controller 7, channel 0 and the patch editor
// give "CC7 Ch1 Patch".
std::string ControllerMapKey(int controller, int channel, MapEditor editor) {
    return "CC" + std::to_string(controller) + " Ch" + std::to_string(channel + 1) + " " +
           MapEditorName(editor);
}

std::string ControllerMapValue(const ControllerMapping& m) {
    // The name is the last field, so it may hold commas; a line break would end the entry.
    std::string name = m.name;
    std::replace(name.begin(), name.end(), '\n', ' ');
    std::replace(name.begin(), name.end(), '\r', ' ');
    return std::to_string(m.param.grid) + "," + std::to_string(m.param.row) + "," +
           std::to_string(m.param.member) + "," + name;
}

std::optional<ControllerMapping> ParseControllerMapping(const std::string& key,
                                                        const std::string& value) {
    ControllerMapping m;
    std::size_t pos = 0;
    std::optional<int> cc;
    std::optional<int> ch;
    // Each step moves `pos` on for the next, and the first failure ends the chain, so both numbers
    // are set once this test is passed.
    if (!TakeWord(key, pos, "CC") || !(cc = TakeNumber(key, pos)) || !TakeWord(key, pos, " Ch") ||
        !(ch = TakeNumber(key, pos)) || !TakeWord(key, pos, " ")) {
        return std::nullopt;
    }
    if (*cc < 0 || *cc >= kMappableControllers || *ch < 1 || *ch > 16) {
        return std::nullopt;
    }
    // Each name is tried on a copy of `pos`, and must reach the end of the key, so trailing text
    // after the editor name is refused.
    const auto* editor = std::find_if(std::begin(kEditors), std::end(kEditors), [&](MapEditor e) {
        std::size_t at = pos;
        return TakeWord(key, at, MapEditorName(e)) && at == key.size();
    });
    if (editor == std::end(kEditors)) {
        return std::nullopt;
    }
    m.controller = *cc;
    m.channel = *ch - 1;
    m.editor = *editor;

    // For "0,12,3,Cutoff" the loop reads grid 0, row 12 and member 3, each with its comma, and
    // leaves `pos` at the name. The comma after the member is required even when the name is
    // empty.
    pos = 0;
    int* fields[] = {&m.param.grid, &m.param.row, &m.param.member};
    for (int* field : fields) {
        const std::optional<int> n = TakeNumber(value, pos);
        if (!n || !TakeWord(value, pos, ",")) {
            return std::nullopt;
        }
        *field = *n;
    }
    if (!MappedParamExists(m.editor, m.param)) {
        return std::nullopt;
    }
    m.name = value.substr(pos);
    return m;
}

// Removing first keeps the one-per-key rule; a replaced mapping moves to the end of the list.
void ControllerMap::Set(const ControllerMapping& mapping) {
    (void)Remove(mapping.controller, mapping.channel, mapping.editor);
    mappings_.push_back(mapping);
}

bool ControllerMap::Remove(int controller, int channel, MapEditor editor) {
    return std::erase_if(mappings_, [&](const ControllerMapping& m) {
               return m.controller == controller && m.channel == channel && m.editor == editor;
           }) > 0;
}

// Returns copies, at most one per editor, so the caller may change the map while going through
// them.
std::vector<ControllerMapping> ControllerMap::Find(int controller, int channel) const {
    std::vector<ControllerMapping> found;
    for (const ControllerMapping& m : mappings_) {
        if (m.controller == controller && m.channel == channel) {
            found.push_back(m);
        }
    }
    return found;
}

// Several knobs may drive the same parameter, so more than one result is possible.
std::vector<ControllerMapping> ControllerMap::FindParam(MapEditor editor,
                                                        const MappedParam& param) const {
    std::vector<ControllerMapping> found;
    for (const ControllerMapping& m : mappings_) {
        if (m.editor == editor && m.param == param) {
            found.push_back(m);
        }
    }
    return found;
}

// Skipped entries are gathered and shown in a single message, and loading goes on with the rest.
ControllerMap LoadControllerMap(const Profile& profile, Dialogs& dialogs) {
    ControllerMap map;
    std::string damaged;
    std::string repeated;
    for (const Profile::Entry& entry : profile.Entries(kControllerMapSection)) {
        const auto m = ParseControllerMapping(entry.key, entry.value);
        if (!m) {
            damaged += "\n" + entry.key + "=" + entry.value;
            continue;
        }
        // The first entry of a mapping wins, as the first line of a key does everywhere in the
        // file: it is the line a new learn of that knob rewrites, so a later one is a left-over.
        const auto same = [&](const ControllerMapping& o) { return o.editor == m->editor; };
        // Compares parsed mappings, not key text, so "CC07 Ch1 Patch" repeats "CC7 Ch1 Patch". The
        // test must come before Set, which would let the later entry win.
        const auto found = map.Find(m->controller, m->channel);
        if (std::any_of(found.begin(), found.end(), same)) {
            repeated += "\n" + entry.key + "=" + entry.value;
            continue;
        }
        map.Set(*m);
    }
    std::string message;
    if (!damaged.empty()) {
        message = "Controller mappings skipped, not understood:" + damaged;
    }
    if (!repeated.empty()) {
        message += (message.empty() ? "" : "\n") +
                   std::string("Controller mappings skipped, the same knob mapped again (the first "
                               "entry is kept):") +
                   repeated;
    }
    if (!message.empty()) {
        dialogs.ShowMessage(message);
    }
    return map;
}

int KnobValue(int position, int min, int max) {
    position = std::clamp(position, 0, 127);
    if (max <= min) {
        return min;
    }
    const int values = max - min + 1;
    // Up to 128 values share the positions in near-equal bands: for 0..1, positions 0 to 63 give 0
    // and 64 to 127 give 1. With 129 values this formula would stop one short of max.
    if (values <= 128) {
        return min + position * values / 128;
    }
    // Wider ranges round to the nearest step and still reach both ends: for 0..200, position 64
    // gives 12863 / 127 = 101, and 127 gives 200.
    return min + (position * (max - min) + 63) / 127;
}

} // namespace orvex
