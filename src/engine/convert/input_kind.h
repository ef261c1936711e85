// What a converter input is, which conversions it offers, and the texts and icons of the
// converter window that do not depend on its widgets.
#pragma once

#include "engine/convert/byte_source.h"
#include "engine/sysex/bytes.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum InputKind : int {
    InputInvalid = 0, // shorter than 12 bytes
    InputAny = 1,     // any other file
    InputMidi = 2,    // Standard MIDI File
    InputSysEx6A = 3, // SysEx file of the JV-1080/XP-50/XP-80/JV-2080 family (or any SysEx)
    InputSvd = 4,     // XP-50 sequencer disk file
    InputSysEx46 = 5, // SysEx file of the older model-46h family
};

struct InputInfo {
    int kind = InputInvalid;
    // For a model-6Ah SysEx file whose length is a known dump area: the model 1..4; else 0.
    int model = 0;
};

// Inputs shorter than this are invalid.
inline constexpr std::uint64_t kMinimumInputLength = 12;

// Classifies by the first and last bytes and the length, in this order: F0 ... F7 is SysEx
// (model 46h when it starts F0 41 xx 46 12); "MThd" 00 00 00 06 with format 0..2 and ending
// FF 2F 00 is MIDI; "SVD" at offset 2 and "XP50" at offset 20 is an XP-50 disk file.
InputInfo DetectInputKind(ByteSource& input);
InputInfo DetectInputKind(ByteView input);
// A file that cannot be read is invalid.
InputInfo DetectInputKind(const std::string& path);

enum ConvertAction : int {
    ActionNone = 0,
    ActionConvertToMidi = 1,
    ActionExtractSysEx = 2,
    ActionExtractPatches = 3,
    ActionExtractPerformances = 4,
    ActionExtractRhythms = 5,
    ActionExtractPerfParts = 6,
    ActionUnpackPatches = 7,
    ActionUnpackPerformances = 8,
    ActionUnpackRhythms = 9,
    ActionImportPatches = 10,
};
inline constexpr int kActionCount = 11;

// The list text of an action: "[none]", "convert to Midi", ... "import patches"; empty outside
// 0..10.
std::string_view ActionText(int action);
// The action with that list text, or -1.
int ActionByText(std::string_view text);
// The actions offered for an input kind, in list order; the first is chosen automatically.
std::vector<int> ActionsFor(int kind);

// The pictures the window shows for the input and the output.
enum class KindIcon {
    None,
    Any,
    Midi,
    SysEx, // SysEx whose model is not known
    Model, // one of the four models of the family (see the InputInfo's model)
    Svd,
    R46, // the older model-46h family
};
struct IconChoice {
    KindIcon icon = KindIcon::None;
    int model = 0; // for KindIcon::Model
};
IconChoice SourceIcon(const InputInfo& input);
// The output's picture when the action list has just been built for the input.
IconChoice InitialDestinationIcon(const InputInfo& input);
// The output's picture after the user picked `action`.
IconChoice DestinationIcon(const InputInfo& input, int action);

// The file the output dialog suggests: the input's folder and "*.mid" for "convert to Midi",
// "*.syx" otherwise.
std::string SuggestedOutput(const std::string& inputPath, int action);

// Texts of the converter window.
inline constexpr const char* kConverterCaption = "The Veviru";
inline constexpr const char* kHelpInput = "Click to set input file";
inline constexpr const char* kHelpOutput = "Click to set output file";
inline constexpr const char* kHelpGo = "Click to start conversion";
inline constexpr const char* kHelpWorking = "Working...";
inline constexpr const char* kHelpDone = "done.";
// Shown instead of "done." after a run that wrote nothing.
inline constexpr const char* kHelpNothingWritten = "nothing written.";
inline constexpr const char* kInvalidInputFile = "Invalid input file.";
inline constexpr const char* kSetInputFirst = "Please set input file first.";
inline constexpr const char* kSetInputTitle = "Set Input File";
inline constexpr const char* kSetOutputTitle = "Set Output File";

} // namespace orvex
