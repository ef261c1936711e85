// orvex-tool convert: the converter's actions from the command line, with its result texts.
#include "engine/convert/converter.h"
#include "engine/convert/input_kind.h"
#include "engine/files/read_file.h"
#include "engine/params/wave_cards.h"
#include "tool_commands.h"
#include "tool_sheets.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace orvex::tool {

// Runs one converter action on one input file, prints the result text on standard output and turns
// the outcome into an exit status. RunConvert reads the whole command line first, then checks that
// OUT is not IN, that IN opens and that its kind is known; only then does it choose an action,
// since the kind decides which ones are offered. Group ids from --pcm and --exp are stored in
// ConvertDialogs, which travels to RunConversion inside the ConvertContext.
extern const char* const kConvertHelp =
    "Usage: orvex-tool convert IN OUT [--action NAME] [--pcm N] [--exp N]\n"
    "Classifies IN and runs one of the converter's actions on it, writing OUT:\n"
    "  SysEx file (JV-1080 family)  \"convert to Midi\", \"extract patches\",\n"
    "                               \"extract performances\", \"extract rhythms\",\n"
    "                               \"extract perf.+ parts\"\n"
    "  SysEx file of model 46h      \"import patches\", \"convert to Midi\"\n"
    "  Standard MIDI File           \"extract SysEx\", then the four extractions\n"
    "  XP-50 disk file (SVD)        \"unpack patches\", \"unpack performances\", \"unpack "
    "rhythms\"\n"
    "  any other file               the four extractions\n"
    "Without --action the first action of the list runs. The result is printed as the\n"
    "converter window shows it; exit status 1 when nothing was found: then no OUT is\n"
    "written (an OUT that already holds data is left as it was).\n"
    "  --pcm N, --exp N  answer the import's question for the source of a PCM-card or\n"
    "                    expansion-board waveform with wave group id N (0 = no selection);\n"
    "                    otherwise it is asked on the terminal, or 0 is taken without one.\n";

namespace {

// The whole text must be a number from 0 to 127; "12x", "+5" and an empty text are refused.
// `value` may be overwritten even then ("200" leaves 200 in it), so callers must go by the result
// and not by `value`.
bool ParseGroup(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 0 && value <= 127;
}

// The phrases carry their article because RunConvert puts them straight after "is" in its message
// about a wrong action.
std::string KindName(int kind) {
    switch (kind) {
    case InputAny:
        return "a file of no known kind";
    case InputMidi:
        return "a Standard MIDI File";
    case InputSysEx6A:
        return "a SysEx file";
    case InputSvd:
        return "an XP-50 disk file";
    case InputSysEx46:
        return "a SysEx file of model 46h";
    default:
        return "not a valid input";
    }
}

std::string ActionList(int kind) {
    std::string list;
    for (int a : ActionsFor(kind)) {
        list += (list.empty() ? "\"" : ", \"") + std::string(ActionText(a)) + "\"";
    }
    return list;
}

// Answers the external-wave question from --pcm/--exp, else on the terminal, else with 0.
class ConvertDialogs : public ConsoleDialogs {
public:
    // Indexed by the question's kind: --pcm fills 1 and --exp fills 2, while 0 stays empty. An
    // empty entry means the option was not given; a given 0 is an answer and stops the question
    // from being asked.
    std::array<std::optional<int>, 3> preset;

    int AskExternalWave(int kind, const std::string& info,
                        const std::vector<ExternalWaveChoice>& choices) override {
        // The range check has to come before the lookup, as the array ends at index 2.
        if (kind >= 1 && kind <= 2 && preset[std::size_t(kind)]) {
            return *preset[std::size_t(kind)];
        }
        const char* option = kind == 2 ? "--exp" : "--pcm";
        std::cerr << info << '\n';
        if (!isatty(STDIN_FILENO)) {
            std::cerr << "Taking 0 (no selection); " << option << " N gives the group id.\n";
            return 0;
        }
        for (const ExternalWaveChoice& c : choices) {
            std::cerr << "  " << c.text << '\n';
        }
        std::cerr << "Group id (0 = no selection): " << std::flush;
        std::string line;
        std::getline(std::cin, line);
        int value = 0;
        // An empty line, end of input or a number out of range counts as 0. The result of
        // ParseGroup decides, because a typed 200 would still be in `value`.
        return ParseGroup(line, value) ? value : 0;
    }
};

} // namespace

int RunConvert(const std::vector<std::string>& args) {
    std::string in, out, actionName;
    bool haveAction = false;
    ConvertDialogs dialogs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--action" || a == "--pcm" || a == "--exp") {
            if (i + 1 >= args.size()) {
                return Usage(kConvertHelp);
            }
            // The value is consumed whatever it looks like, even with a leading '-'. `a` still
            // refers to the option's name after ++i, which the tests below rely on.
            const std::string& value = args[++i];
            if (a == "--action") {
                actionName = value;
                haveAction = true;
                continue;
            }
            int group = 0;
            if (!ParseGroup(value, group)) {
                return Fail(a + " takes a wave group id 0..127, not '" + value + "'");
            }
            dialogs.preset[a == "--pcm" ? 1 : 2] = group;
            // NOLINTNEXTLINE(bugprone-branch-clone): an unknown option is a usage error too
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(kConvertHelp);
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return Usage(kConvertHelp);
        }
    }
    if (in.empty() || out.empty()) {
        return Usage(kConvertHelp);
    }
    if (RefuseSameFile(in, out)) {
        return kExitUsage;
    }
    std::uint64_t size = 0;
    std::string error;
    // Opened only to get the reason for a failure and the size for the message below;
    // DetectInputKind takes the path and not this descriptor, so it is closed at once.
    const int fd = OpenRegularFile(in, size, error);
    if (fd < 0) {
        return Fail(error);
    }
    ::close(fd);
    const InputInfo info = DetectInputKind(in);
    if (info.kind == InputInvalid) {
        return Fail(in + ": " + kInvalidInputFile + " " +
                    (size < kMinimumInputLength
                         ? "(" + std::to_string(size) + " bytes; a converter input has at least " +
                               std::to_string(kMinimumInputLength) + ")"
                         : std::string("(it could not be read)")));
    }
    // front() needs at least one action, so ActionsFor must offer one for each kind other than
    // InputInvalid.
    const std::vector<int> offered = ActionsFor(info.kind);
    int action = offered.front();
    if (haveAction) {
        // Looked up among the offered actions, so one that belongs to another kind of file is
        // refused like any other wrong name.
        action = ActionByText(actionName);
        if (std::find(offered.begin(), offered.end(), action) == offered.end()) {
            return Fail(in + " is " + KindName(info.kind) + "; its actions are " +
                        ActionList(info.kind) + ", not \"" + actionName + "\"");
        }
    }

    // Filled for the import only, so the other actions do not depend on a readable configuration.
    // The context keeps the address of `cards`, which must therefore live until RunConversion
    // returns.
    WaveCards cards;
    if (action == ActionImportPatches) {
        auto loaded = LoadToolWaveCards(ConfigOption());
        if (!loaded) {
            return kExitUsage;
        }
        cards = std::move(*loaded);
    }
    ConvertContext context{dialogs, &cards, kDefaultSysExHeader, {}};
    const ConversionResult result = RunConversion(action, in, out, context);
    if (!result.text.empty()) {
        std::printf("%s\n", result.text.c_str());
    }
    // Finding nothing has a status of its own, 1, so that scripts can tell it from a failure, 2.
    switch (result.outcome) {
    case ConversionResult::Written:
        return kExitDone;
    case ConversionResult::NothingFound:
        return kExitNothing;
    default:
        return kExitUsage;
    }
}

} // namespace orvex::tool
