// Input classification, the action lists and the window's pictures for inputs and outputs.
#include "engine/convert/input_kind.h"

#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"

#include <array>
#include <cstring>

namespace orvex {

namespace {

// Sorts a converter input into one kind by its first 24 bytes, its last 3 bytes and its length,
// then derives from that kind the actions offered, the pictures shown and the output pattern
// suggested. The path and byte overloads wrap their argument in a source and run the same
// detection. The resulting InputInfo drives the rest: ActionsFor takes its kind, the icon
// functions its kind and model. Nothing is remembered between calls. The table below is indexed by
// action number, so its order must follow ConvertAction.
constexpr std::array<std::string_view, kActionCount> kActionTexts{
    "[none]",
    "convert to Midi",
    "extract SysEx",
    "extract patches",
    "extract performances",
    "extract rhythms",
    "extract perf.+ parts",
    "unpack patches",
    "unpack performances",
    "unpack rhythms",
    "import patches",
};

// The size test runs first, so a short head, from an input of 12 to 23 bytes, simply fails to
// match instead of being read past its end.
bool Matches(ByteView bytes, std::size_t offset, std::string_view text) {
    return bytes.size() >= offset + text.size() &&
           std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

} // namespace

InputInfo DetectInputKind(ByteSource& input) {
    InputInfo info;
    const std::uint64_t size = input.Size();
    if (size < kMinimumInputLength) {
        return info;
    }
    // The head holds everything looked at except the end of the file.
    const Bytes head = input.ReadBytes(0, 24);
    // The length check above also keeps size - 3 from wrapping around.
    const Bytes tail = input.ReadBytes(size - 3, 3);
    // A short or failed read leaves the kind invalid rather than classifying from incomplete
    // bytes.
    if (head.size() < kMinimumInputLength || tail.size() != 3 || input.Failed()) {
        return info;
    }
    if (head[0] == 0xF0 && tail[2] == 0xF7) {
        // Whatever the maker byte, F0 ... F7 starts out as this kind; only the 46h header below
        // changes it.
        info.kind = InputSysEx6A;
        if (head[1] == 0x41) {
            if (head[3] == 0x6A && head[4] == 0x12) {
                int model = 0;
                // An unknown length, or an area ordered before AreaPatch, leaves the model at 0,
                // and the pictures then fall back to plain SysEx.
                if (IdentifyDumpArea(static_cast<std::int64_t>(size), model) >= AreaPatch) {
                    info.model = model;
                }
            } else if (head[3] == 0x46 && head[4] == 0x12) {
                info.kind = InputSysEx46;
            }
        }
        return info;
    }
    // The MIDI rule only looks at the first 10 and the last 3 bytes.
    Bytes ends(head.begin(), head.begin() + 10);
    // Joins bytes 0 to 9 and the last three into 13 bytes, so both ends are tested without loading
    // the whole input.
    ends.insert(ends.end(), tail.begin(), tail.end());
    if (IsMidiFile(ends)) {
        info.kind = InputMidi;
    } else if (Matches(head, 2, "SVD") && Matches(head, 20, "XP50")) {
        info.kind = InputSvd;
    } else {
        info.kind = InputAny;
    }
    return info;
}

InputInfo DetectInputKind(ByteView input) {
    MemorySource source(input);
    return DetectInputKind(source);
}

InputInfo DetectInputKind(const std::string& path) {
    FileSource source;
    if (!source.Open(path)) {
        return {};
    }
    return DetectInputKind(source);
}

std::string_view ActionText(int action) {
    return action >= 0 && action < kActionCount ? kActionTexts[static_cast<std::size_t>(action)]
                                                : std::string_view{};
}

int ActionByText(std::string_view text) {
    for (int a = 0; a < kActionCount; ++a) {
        if (kActionTexts[static_cast<std::size_t>(a)] == text) {
            return a;
        }
    }
    return -1;
}

// The first entry of each list is tied to InitialDestinationIcon, which assumes it without looking
// here; change the two together.
std::vector<int> ActionsFor(int kind) {
    switch (kind) {
    case InputAny:
        return {ActionExtractPatches, ActionExtractPerformances, ActionExtractRhythms,
                ActionExtractPerfParts};
    case InputMidi:
        return {ActionExtractSysEx, ActionExtractPatches, ActionExtractPerformances,
                ActionExtractRhythms, ActionExtractPerfParts};
    case InputSysEx6A:
        return {ActionConvertToMidi, ActionExtractPatches, ActionExtractPerformances,
                ActionExtractRhythms, ActionExtractPerfParts};
    case InputSvd:
        return {ActionUnpackPatches, ActionUnpackPerformances, ActionUnpackRhythms};
    case InputSysEx46:
        return {ActionImportPatches, ActionConvertToMidi};
    default:
        return {ActionNone};
    }
}

IconChoice SourceIcon(const InputInfo& input) {
    switch (input.kind) {
    case InputAny:
        return {KindIcon::Any, 0};
    case InputMidi:
        return {KindIcon::Midi, 0};
    case InputSysEx6A:
        return input.model >= 1 ? IconChoice{KindIcon::Model, input.model}
                                : IconChoice{KindIcon::SysEx, 0};
    case InputSvd:
        return {KindIcon::Svd, 0};
    case InputSysEx46:
        return {KindIcon::R46, 0};
    default:
        return {};
    }
}

IconChoice InitialDestinationIcon(const InputInfo& input) {
    if (input.kind == InputSysEx6A) {
        return {KindIcon::Midi, 0};
    }
    if (input.kind == InputSysEx46) {
        return {KindIcon::Model, ModelJV2080};
    }
    return {KindIcon::SysEx, 0};
}

// The Midi test comes first because that action changes the format whatever the input; the other
// actions keep a known 6Ah model's picture.
IconChoice DestinationIcon(const InputInfo& input, int action) {
    if (action == ActionConvertToMidi) {
        return {KindIcon::Midi, 0};
    }
    if (input.kind == InputSysEx6A && input.model >= 1) {
        return {KindIcon::Model, input.model};
    }
    return {KindIcon::SysEx, 0};
}

std::string SuggestedOutput(const std::string& inputPath, int action) {
    const auto slash = inputPath.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : inputPath.substr(0, slash + 1);
    return folder + (action == ActionConvertToMidi ? "*.mid" : "*.syx");
}

} // namespace orvex
