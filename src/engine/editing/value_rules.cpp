// The value drag and "+"/"-" rules of the editors' controls.
#include "engine/editing/value_rules.h"

#include <algorithm>

namespace orvex {

int DragValue(int startValue, int deltaY, int rowHeight, int min, int max) {
    if (rowHeight <= 0) {
        return std::clamp(startValue, min, max);
    }
    // Whole rows, cut toward zero, so a small move either way keeps the value.
    return std::clamp(startValue + deltaY / rowHeight, min, max);
}

int StepValue(int value, int step, int min, int max) {
    if (step > 0 && value < max) {
        return value + 1;
    }
    if (step < 0 && value > min) {
        return value - 1;
    }
    return value;
}

} // namespace orvex
