// Hardware knobs mapped to editor parameters: which controller number and channel sets which
// parameter of which editor kind, how a knob's position becomes the parameter's value, and the
// configuration file's section that keeps the mappings between runs.
//
// Section [Controller Mappings], one key a mapping:
//   CC74 Ch1 Patch=0,85,2,TVF Cutoff  (tone 2)
// the controller number (0-119), the MIDI channel (1-16) and the editor kind (Patch, Performance,
// Rhythm, Variations) name the key; the value is the parameter (grid, row, member: the tone, part
// or note) and the name the mapping dialog shows.
#pragma once

#include "engine/files/profile.h"
#include "engine/sysex/dialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex {

inline constexpr const char* kControllerMapSection = "Controller Mappings";

// Controllers 120-127 are channel mode messages (all sound off, reset ...), never a knob.
inline constexpr int kMappableControllers = 120;

// The editor kinds, numbered as the windows number them; Variations is the variations panel of
// a patch editor, whose one parameter is the morph slider (kMorphParam).
enum class MapEditor : int { Patch = 1, Performance = 2, Rhythm = 3, Variations = 4 };

// A parameter as an editor addresses it: its grid, the row, and the tone (patch tone grid, 1-4),
// part (performance parts grid, 0-15) or note (rhythm set, 0-63); member 0 elsewhere.
struct MappedParam {
    int grid = 0;
    int row = 0;
    int member = 0;
    friend bool operator==(const MappedParam&, const MappedParam&) = default;
};

struct ControllerMapping {
    int controller = 0; // 0..119
    int channel = 0;    // 0..15
    MapEditor editor = MapEditor::Patch;
    MappedParam param;
    std::string name; // as the editor named the parameter when it was learned
};

// The morph slider of the variations panel, its one mapped parameter.
inline constexpr MappedParam kMorphParam{0, 0, 0};

// Whether `param` is a parameter of that editor kind (a damaged entry is not).
bool MappedParamExists(MapEditor editor, const MappedParam& param);

// "Patch", "Performance", "Rhythm", "Variations".
std::string MapEditorName(MapEditor editor);

// The key and value of a mapping in the section.
std::string ControllerMapKey(int controller, int channel, MapEditor editor);
std::string ControllerMapValue(const ControllerMapping& mapping);
// A key and value read back; nothing for a damaged entry.
std::optional<ControllerMapping> ParseControllerMapping(const std::string& key,
                                                        const std::string& value);

// The mappings of a run: one per controller, channel and editor kind (a knob may set a parameter
// in each editor kind), in the order they were made.
class ControllerMap {
public:
    const std::vector<ControllerMapping>& All() const { return mappings_; }
    // Adds the mapping, in place of the one of the same controller, channel and editor kind.
    void Set(const ControllerMapping& mapping);
    // Removes that mapping; false when there was none.
    bool Remove(int controller, int channel, MapEditor editor);
    // The mappings of a controller message.
    std::vector<ControllerMapping> Find(int controller, int channel) const;
    // The mappings to a parameter (a parameter may answer to more than one knob).
    std::vector<ControllerMapping> FindParam(MapEditor editor, const MappedParam& param) const;

private:
    std::vector<ControllerMapping> mappings_;
};

// The section as read: every good entry. Each skipped one is named in one message: the damaged
// ones under "Controller mappings skipped, not understood:", a later entry of a knob already
// mapped (the same controller, channel and editor kind; the first is kept) under "Controller
// mappings skipped, the same knob mapped again (the first entry is kept):", each as key=value.
ControllerMap LoadControllerMap(const Profile& profile, Dialogs& dialogs);

// A knob's position 0..127 as a value of min..max: the knob's travel cut into equal steps, one a
// value (a choice of four has four steps), both ends reached; a range wider than the knob
// scales with rounding.
int KnobValue(int position, int min, int max);

} // namespace orvex
