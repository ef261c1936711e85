// Fuzzes the converter's input classification and what the window derives from it: the action
// list and the pictures of input and output.
#include "engine/convert/input_kind.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvex::ByteView input(data, size);
    const orvex::InputInfo info = orvex::DetectInputKind(input);
    Check(info.kind >= orvex::InputInvalid && info.kind <= orvex::InputSysEx46);
    Check(info.model >= 0 && info.model <= 4);
    Check((size < 12) == (info.kind == orvex::InputInvalid));
    if (info.kind == orvex::InputSysEx6A || info.kind == orvex::InputSysEx46) {
        Check(data[0] == 0xF0 && data[size - 1] == 0xF7);
    }
    if (info.model != 0) {
        Check(info.kind == orvex::InputSysEx6A);
    }
    const auto actions = orvex::ActionsFor(info.kind);
    Check(!actions.empty());
    for (int a : actions) {
        Check(!orvex::ActionText(a).empty());
        Check(orvex::ActionByText(orvex::ActionText(a)) == a);
        (void)orvex::DestinationIcon(info, a);
    }
    (void)orvex::SourceIcon(info);
    (void)orvex::InitialDestinationIcon(info);
    return 0;
}
