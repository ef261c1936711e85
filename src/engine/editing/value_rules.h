// The value rules every editor's controls share: the SET menu, the value drag and "+"/"-".
#pragma once

#include <string>
#include <vector>

namespace orvex {

struct SetMenuItem {
    std::string text;
    int value = 0;
};

// The SET menu of a range: every value's text when the range has at most 11 values (`textOf`
// gives them), otherwise "min", "lo/mid", "Mid", "mid/hi", "MAX" at Min, Min + range \ 4,
// Min + range \ 2, Min + (3 x range) \ 4 and Max, where range = Max - Min + 1.
template <typename TextOf>
std::vector<SetMenuItem> SetMenuItems(int min, int max, TextOf textOf) {
    std::vector<SetMenuItem> items;
    const int range = max - min + 1;
    if (range <= 11) {
        for (int v = min; v <= max; ++v) {
            items.push_back({textOf(v), v});
        }
        return items;
    }
    items.push_back({"min", min});
    items.push_back({"lo/mid", min + range / 4});
    items.push_back({"Mid", min + range / 2});
    items.push_back({"mid/hi", min + (3 * range) / 4});
    items.push_back({"MAX", max});
    return items;
}

// A vertical drag on a value cell: the value at button-down plus whole rows moved (down raises
// it), within min..max. A row height of 0 or less leaves the value as it was.
int DragValue(int startValue, int deltaY, int rowHeight, int min, int max);

// "+" raises by one unless at max, "-" lowers by one unless at min.
int StepValue(int value, int step, int min, int max);

// The value list shows at most this many rows at once.
inline constexpr int kValueListRows = 16;

} // namespace orvex
