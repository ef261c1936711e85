// orvex-tool set: one parameter of patches in a file, or of the instrument's temporary patch.
#include "tool_set.h"

#include "engine/config/config.h"
#include "engine/files/sysex_file.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"
#include "tool_commands.h"
#include "tool_midi_setup.h"

#include <charconv>
#include <cstdio>

namespace orvex::tool {

// Changes one named parameter, either in the objects of a dump file or in the instrument's
// temporary memory. RunSet parses the arguments and hands them to RunSetFile or RunSetTemp. Both
// load the data into a SetSubject, which knows the rows and rules of its kind, and go through
// ApplyTo, which finds the row, resolves the value text and records the change. The file path
// rebuilds the whole dump in memory and saves it once; the temporary path sends the messages the
// change produced, or prints them in hex. A subject has to be loaded before a value is applied.
extern const char* const kSetHelp =
    "Usage: orvex-tool set FILE SECTION NAME VALUE [--index N | --all] [--out OUT] [--raw]\n"
    "       orvex-tool set --temp patch SECTION NAME VALUE [--part P] (--port PORT | --dry-run)\n"
    "                  [--raw]\n"
    "       orvex-tool set --temp performance SECTION NAME VALUE (--port PORT | --dry-run)\n"
    "                  [--raw]\n"
    "       orvex-tool set --temp rhythm SECTION NAME VALUE (--port PORT | --dry-run) [--raw]\n"
    "Changes one parameter of patches, performances or rhythm sets with their editor's rules: the\n"
    "range clamps of the editor apply (a velocity or key range lower end above the upper one\n"
    "stores the upper one, and the other way round; a part's Voice Reserve is cut to the voices\n"
    "the other parts leave), an EFX type change gives the slots the type's defaults as a fresh\n"
    "editor does, and a name is padded or cut to 12 characters.\n"
    "SECTION and NAME are as 'orvex-tool show --tsv' prints them: for a patch Common, EFX, Tone\n"
    "1..4, for a performance Common, EFX, Part 1..16, for a rhythm set Common and Note 1..64, and\n"
    "the row's name ('Tone 3' 'Reverb send level', 'Part 3' 'Part Volume', 'Note 1' 'TVA Note\n"
    "level', 'EFX' 'EFX:Type', 'Common' 'Name'); an EFX slot may also be given as\n"
    "'EFX:Parameter N'. VALUE is a value text as show prints it ('63R', 'Stereo Cho.',\n"
    "'Ac Piano1 A') or a raw number: a VALUE equal to one of the row's texts is that text,\n"
    "otherwise a whole number is the raw value.\n"
    "  --index N   the patch, performance or rhythm set to change (default 1)\n"
    "  --all       every patch, performance or rhythm set of FILE\n"
    "  --out OUT   write the result to OUT (default: FILE itself, replaced atomically). Patches\n"
    "              and performances of other models are written in the JV-2080 layout; a\n"
    "              performance with its parts keeps the parts' patches.\n"
    "  --raw       VALUE is always the raw value\n"
    "  --temp patch  send the single-parameter DT1 a linked editor sends to the instrument's\n"
    "              temporary patch; with --part P (1-16, not the rhythm part 10) to that part's\n"
    "              patch in the temporary performance. With --port the instrument's patch is\n"
    "              read first, so texts and clamps follow it; --dry-run prints the message(s)\n"
    "              in hex instead, taking a plain patch (INIT PATCH) as the current one.\n"
    "  --temp performance  the same for the instrument's temporary performance (a plain\n"
    "              performance, INIT PERFORM, with --dry-run).\n"
    "  --temp rhythm  the same for the temporary rhythm set of part 10 (DT1 02 09 ...); with\n"
    "              --dry-run a plain set (INIT RHYTHM) is the current one.\n"
    "Prints SECTION<TAB>NAME<TAB>OLD -> NEW (value texts) for every object changed, and writes\n"
    "OUT even when the value was already set. Exit status: 0 done, 1 a value outside the row's\n"
    "range or an unknown text (nothing written), 2 bad usage or a file error (nothing written).\n";

namespace {

// Returned by ApplyTo when ResolveValue refuses the value; a parameter that cannot be found gives
// kExitUsage instead, so a script can tell the two apart.
constexpr int kExitBadValue = 1;

// What VALUE means for one parameter of one object: a raw value, or a message.
struct Resolved {
    // Meaningful only while error is empty; a refusal leaves it at 0, which may well be a valid
    // raw value.
    int value = 0;
    std::string error;
};

// Tries the row's value texts first and a raw number second, unless raw is set. The order matters
// where texts look like numbers: if raw 4 is shown as "5", the value "5" gives 4, and only --raw
// gives 5. A refusal is returned as a message naming the row, not printed.
Resolved ResolveValue(const SetSubject& s, const SetParamRef& p, const std::string& text,
                      bool raw) {
    Resolved r;
    const ValueRange range = s.Range(p);
    const std::string where = p.section + " " + p.name + ": ";
    if (!raw) {
        // The first pass wants an exact match and the second ignores case. An exact match
        // therefore wins even if a text differing only in case stands at a lower value.
        for (int pass = 0; pass < 2; ++pass) {
            for (int v = range.min; v <= range.max; ++v) {
                const std::string t = s.Text(p, v);
                if (pass == 0 ? t == text : EqualNoCase(t, text)) {
                    r.value = v;
                    return r;
                }
            }
        }
    }
    const auto number = ParseWhole(text);
    // Steps over one leading sign so that the digit test looks at digits only. A lone "+" has
    // nothing after the sign, fails the size test and is reported as an unknown text.
    const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (!number && text.size() > sign &&
        text.find_first_not_of("0123456789", sign) == std::string::npos) {
        // A whole number too long for any row: out of range, not an unknown value text.
        r.error = where + text + " is outside the range " + std::to_string(range.min) + "-" +
                  std::to_string(range.max);
        return r;
    }
    if (!number) {
        if (raw) {
            r.error = where + "--raw needs a whole number, not '" + text + "'";
            return r;
        }
        std::string choices;
        const int count = range.max - range.min + 1;
        // Lists at most 40 texts to keep the message readable. A range of 0-127 shows the texts of
        // 0 to 39 and then "... (128 values)"; a row with exactly 40 values is listed in full
        // without that ending.
        for (int v = range.min; v <= range.max && v < range.min + 40; ++v) {
            choices += (v == range.min ? "" : ", ") + s.Text(p, v);
        }
        if (count > 40) {
            choices += ", ... (" + std::to_string(count) + " values)";
        }
        r.error = where + "no value '" + text + "'; the choices are " + choices +
                  " or a raw value " + std::to_string(range.min) + "-" + std::to_string(range.max);
        return r;
    }
    // Both ends of the range are allowed. A number outside is refused here, not clamped; limits
    // that depend on other parameters act later, when the subject stores the value.
    if (*number < range.min || *number > range.max) {
        r.error = where + std::to_string(*number) + " is outside the range " +
                  std::to_string(range.min) + "-" + std::to_string(range.max);
        return r;
    }
    r.value = *number;
    return r;
}

std::string HexLine(ByteView bytes) {
    std::string out;
    // Room for a space, two hex digits and the terminating zero.
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        out += b;
    }
    return out;
}

// The command line after parsing. The has flags record that an option was given, and the two run
// functions test these, not the texts, to refuse wrong combinations. Index and part stay as text
// until the function that uses them converts them and checks their range.
struct SetArgs {
    std::vector<std::string> positional;
    std::string indexText, outPath, temp, partText, port;
    bool hasIndex = false, all = false, hasOut = false, raw = false, hasTemp = false,
         hasPart = false, hasPort = false, dryRun = false;
};

// Works on its own copy of the arguments: options and flags are taken out first, and what is left
// becomes the positional list. The chain stops at the first option that fails, with error set for
// the caller.
bool ParseArgs(std::vector<std::string> args, SetArgs& a, std::string& error) {
    if (!TakeOption(args, "--index", a.indexText, a.hasIndex, error) ||
        !TakeOption(args, "--out", a.outPath, a.hasOut, error) ||
        !TakeOption(args, "--temp", a.temp, a.hasTemp, error) ||
        !TakeOption(args, "--part", a.partText, a.hasPart, error) ||
        !TakeOption(args, "--port", a.port, a.hasPort, error)) {
        return false;
    }
    a.all = TakeFlag(args, "--all");
    a.raw = TakeFlag(args, "--raw");
    a.dryRun = TakeFlag(args, "--dry-run");
    // What remains is an unknown option only if a small letter follows the two dashes. A negative
    // value such as "-5" has one dash and stays positional.
    for (const std::string& s : args) {
        // "---" is the value text of an off switch, not an option.
        if (s.size() > 2 && s.rfind("--", 0) == 0 && s[2] >= 'a' && s[2] <= 'z') {
            error = "unknown option " + s;
            return false;
        }
    }
    a.positional = std::move(args);
    return true;
}

// Applies VALUE to the loaded object; kExitDone, or the exit code after a message. `sent` gets
// what a linked editor sends, `line` the change as printed: SECTION, NAME, OLD -> NEW.
int ApplyTo(SetSubject& s, const std::string& section, const std::string& name,
            const std::string& value, bool raw, const std::string& label, Bytes& sent,
            std::string& line) {
    const auto p = s.Find(section, name);
    if (!p) {
        Fail(label + "no parameter '" + name + "' in section '" + section +
             "' (sections: " + s.SectionList() + "; see orvex-tool show --tsv)");
        return kExitUsage;
    }
    std::string before, after;
    // A name is text, so it skips ResolveValue and --raw has no effect on it. It is converted from
    // UTF-8 to Latin-1 before it is stored.
    if (p->isName) {
        before = s.NameText();
        sent = s.SetName(Utf8ToLatin1(value));
        after = s.NameText();
    } else {
        const Resolved r = ResolveValue(s, *p, value, raw);
        if (!r.error.empty()) {
            std::fprintf(stderr, "orvex-tool: %s%s\n", label.c_str(), r.error.c_str());
            return kExitBadValue;
        }
        // The old text has to be read before SetValue. The new one is read back from the subject
        // rather than taken from r.value, so the line shows what was stored: with a key range's
        // upper end at 100, setting the lower end from 40 to 120 reports 100.
        before = s.Text(*p, s.Value(*p));
        sent = s.SetValue(*p, r.value);
        after = s.Text(*p, s.Value(*p));
    }
    // Uses the row's own section and name, not the words typed by the user.
    line = p->section + "\t" + p->name + "\t" + before + " -> " + after;
    return kExitDone;
}

// Loads the configuration just for the unit number that goes into the SysEx header, which is why
// the device lists are empty and device messages are silenced. Both callers run LoadToolWaveCards
// first and stop if it fails.
SysExHeader ConfiguredHeader() {
    ToolDialogs dialogs;
    dialogs.quietDevices = true;
    Config config;
    config.iniPath = FindIniPath(ConfigOption());
    LoadConfiguration(config, MidiDeviceLists{}, dialogs);
    return MakeSysExHeader(config.unitId);
}

// Walks the objects in file order and appends each one to out, changed or not, so their number and
// order stay the same. An error inside the loop returns before the save and the file on disk keeps
// its old content.
int RunSetFile(const SetArgs& a) {
    if (a.hasTemp || a.hasPart || a.hasPort || a.dryRun) {
        return Fail("--part, --port and --dry-run go with --temp; a FILE is changed in place or "
                    "written to --out");
    }
    // FILE, SECTION, NAME and VALUE, in that order.
    if (a.positional.size() != 4) {
        return Usage(kSetHelp);
    }
    if (a.all && a.hasIndex) {
        return Fail("give --index N or --all, not both");
    }
    const std::string& path = a.positional[0];
    const std::string& section = a.positional[1];
    const std::string& name = a.positional[2];
    const std::string& value = a.positional[3];
    int index = 1;
    if (a.hasIndex) {
        const auto n = ParseWhole(a.indexText);
        if (!n || *n < 1) {
            return Fail("--index needs a number from 1");
        }
        index = *n;
    }
    const auto file = LoadObjectFile(path);
    if (!file) {
        return kExitUsage;
    }
    // The configuration is checked here first: one that cannot be read ends the command.
    const auto loaded = LoadToolWaveCards(ConfigOption());
    if (!loaded) {
        return kExitUsage;
    }
    const WaveCards& cards = *loaded;
    const SysExHeader header = ConfiguredHeader();
    // Serves the questions about the kind as a whole: whether set supports it, its area, and the
    // framing of unchanged objects. Since this one is not null, the subjects made for the same
    // kind in the loop need no test.
    const auto kindSubject = MakeSetSubject(file->kind, header, cards);
    if (!kindSubject) {
        return Fail(path + " holds " + KindName(file->kind, 2) +
                    "; set changes patches, performances and rhythm sets");
    }
    // Without this check an index past the last object would match nothing in the loop, and the
    // file would be written back unchanged as if the command had worked.
    if (!a.all && ObjectAt(*file, index) == nullptr) {
        return kExitUsage;
    }
    const int area = kindSubject->Area();
    // Equal dump sizes are taken to mean equal layouts. This decides whether unchanged objects can
    // be copied as they are or have to be framed anew, so that one output file does not mix
    // layouts.
    const bool sameLayout = DumpSize(file->model, area) == DumpSize(kTargetModel, area);
    Bytes out;
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < file->objects.size(); ++k) {
        const Bytes& object = file->objects[k];
        // The index counts from 1 and k from 0, so --index 3 edits k = 2.
        const bool edit = a.all || static_cast<int>(k) + 1 == index;
        // A new subject for each object, so nothing carries over from the one before.
        auto subject = MakeSetSubject(file->kind, header, cards);
        std::string error;
        // Objects that are not edited are loaded as well: one that cannot be loaded ends the
        // command before anything is written. The -1 stands for no part.
        const auto corrected = subject->Load(object, -1, error);
        if (!corrected) {
            return Fail(path + ": " + KindName(file->kind) + " " + std::to_string(k + 1) + ": " +
                        error);
        }
        if (!edit) {
            if (sameLayout) {
                out.insert(out.end(), object.begin(), object.end()); // untouched, byte for byte
            } else {
                // Frame works in place, so it gets a copy and the loaded file stays as it was.
                Bytes framed = object;
                kindSubject->Frame(framed);
                out.insert(out.end(), framed.begin(), framed.end());
            }
            continue;
        }
        // Reached for edited objects only, because unchanged ones are written from their own bytes
        // and not from the corrected image.
        if (*corrected > 0) {
            std::fprintf(stderr,
                         "orvex-tool: %s %zu: %d value(s) out of range corrected, as the "
                         "editor does\n",
                         KindName(file->kind).c_str(), k + 1, *corrected);
        }
        // ApplyTo fills this for the temporary path; here the result is taken from FramedImage
        // instead.
        Bytes sent;
        std::string line;
        // Names the object in error messages only when the file holds more than one.
        const std::string label = file->objects.size() > 1
                                      ? KindName(file->kind) + " " + std::to_string(k + 1) + ": "
                                      : std::string();
        const int rc = ApplyTo(*subject, section, name, value, a.raw, label, sent, line);
        if (rc != kExitDone) {
            return rc;
        }
        // Printed only once every object took the value, as nothing is written otherwise.
        lines.push_back(line);
        const Bytes framed = subject->FramedImage();
        out.insert(out.end(), framed.begin(), framed.end());
    }
    if (file->area == AreaPerfParts) {
        // The patches of the parts follow the performance; set leaves them as they are.
        const auto data = ReadDumpFile(path);
        // The objects handled above cover only the performance, so the file is read again for the
        // parts behind it. This has to come before the save, which may replace this very file.
        Bytes performance;
        std::array<Bytes, 16> parts;
        if (!data || !SplitPerformanceDump(*data, performance, parts)) {
            return kExitUsage;
        }
        // With equal layouts everything after the performance is copied byte for byte; the
        // performance's length in the file's own model gives the place where the parts begin.
        if (sameLayout) {
            out.insert(out.end(), data->begin() + DumpSize(file->model, AreaPerformance),
                       data->end());
        } else {
            // The parts are appended in their order in the dump, each patch framed in the target
            // layout first.
            for (std::size_t k = 0; k < parts.size(); ++k) {
                if (k != 9) { // part 10's rhythm set has one layout for every model
                    FramePatchImage(parts[k]);
                }
                out.insert(out.end(), parts[k].begin(), parts[k].end());
            }
        }
    }
    ConsoleDialogs dialogs;
    // Without --out the input file itself is replaced.
    const std::string target = a.hasOut ? a.outPath : path;
    if (!SaveBytesAtomically(out, target, dialogs)) {
        return kExitUsage;
    }
    // Comes after the save, so a failed write prints no change as done.
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    return kExitDone;
}

// Takes the current object, from the instrument or a plain one, applies the change to it and then
// sends or prints the resulting messages. Once OpenMidi has been called, the ways out go through
// CloseMidi.
int RunSetTemp(const SetArgs& a) {
    if (a.hasIndex || a.all || a.hasOut) {
        return Fail("--index, --all and --out go with a FILE, not with --temp");
    }
    if (a.positional.size() != 3) {
        return Usage(kSetHelp);
    }
    // Equal flags mean both were given or neither; exactly one is required.
    if (a.hasPort == a.dryRun) {
        return Fail("--temp needs --port PORT or --dry-run");
    }
    if (a.hasPart && a.temp != "patch") {
        return Fail(a.temp == "rhythm"
                        ? "--part goes with --temp patch; the temporary rhythm set is part 10's"
                        : "--part goes with --temp patch");
    }
    // -1 addresses the temporary patch itself. Given parts are stored from 0, so --part 3 becomes
    // 2.
    int part = -1;
    if (a.hasPart) {
        const auto n = ParseWhole(a.partText);
        if (!n || *n < 1 || *n > 16) {
            return Fail("--part needs a part number 1-16");
        }
        if (*n == 10) {
            return Fail("part 10 is the rhythm part: it plays a rhythm set, not a patch (see "
                        "--temp rhythm)");
        }
        part = *n - 1;
    }
    const auto loaded = LoadToolWaveCards(ConfigOption());
    if (!loaded) {
        return kExitUsage;
    }
    const WaveCards& cards = *loaded;
    ToolMidi tm;
    // Replaced in both branches by a header with the configured unit number; with a port it comes
    // from the configuration that Setup loaded.
    SysExHeader header = kDefaultSysExHeader;
    if (a.hasPort) {
        if (!tm.Setup(a.port, true, true)) {
            return kExitUsage;
        }
        header = MakeSysExHeader(tm.config.unitId);
    } else {
        header = ConfiguredHeader();
    }
    auto subject = MakeTempSubject(a.temp, header, cards);
    if (!subject) {
        return Fail("--temp takes 'patch', 'performance' or 'rhythm'");
    }
    // The starting point of a dry run. With a port the instrument's answer takes its place below,
    // so clamps and the old value follow the real state.
    Bytes current = subject->PlainImage();
    if (a.hasPort) {
        tm.midi.OpenMidi();
        // Both directions are needed, since the request goes out on one and the answer comes in on
        // the other.
        if (!tm.midi.InputActive() || tm.midi.selectedOutputDevice.handle < 0) {
            tm.midi.CloseMidi();
            return kExitUsage; // the open has said why
        }
        TransferMode mode = TransferMode::Idle;
        const Bytes request = subject->TempRequest(part);
        if (!tm.midi.RequestAnswer(request, subject->TempLength(), false, mode)) {
            tm.midi.CloseMidi();
            return Fail("no answer from " + tm.midi.selectedInputDevice.name +
                        " to the request for its temporary " + subject->KindName());
        }
        current = tm.midi.AnswerData();
    }
    std::string error;
    if (!subject->Load(current, part, error)) {
        tm.midi.CloseMidi();
        return Fail("the instrument's temporary " + subject->KindName() + ": " + error);
    }
    Bytes sent;
    std::string line;
    const int rc =
        ApplyTo(*subject, a.positional[0], a.positional[1], a.positional[2], a.raw, "", sent, line);
    if (rc != kExitDone) {
        tm.midi.CloseMidi();
        return rc;
    }
    if (a.dryRun) {
        // One change can produce several messages, and each gets its own line. A length of 0 ends
        // the loop, as the position would otherwise stand still forever.
        for (std::size_t at = 0; at < sent.size();) {
            const std::size_t length = NextMessageLength(sent, at);
            if (length == 0) {
                break;
            }
            std::printf("%s\n", HexLine(ByteView(sent).subspan(at, length)).c_str());
            at += length;
        }
        // A dry run leaves here, before the sending code, and does not print the OLD -> NEW line.
        return kExitDone;
    }
    // As a linked editor sends: one message after the other.
    int result = kMidiOk;
    // Stops at the first message that fails, so later ones are not sent after a gap.
    for (std::size_t at = 0; at < sent.size() && result == kMidiOk;) {
        const std::size_t length = NextMessageLength(sent, at);
        if (length == 0) {
            break;
        }
        result = tm.midi.SendLong(ByteView(sent).subspan(at, length));
        at += length;
    }
    // Closed before the result is looked at, which covers success and failure alike.
    tm.midi.CloseMidi();
    if (result != kMidiOk) {
        return kExitUsage;
    }
    std::printf("%s\n", line.c_str());
    return kExitDone;
}

} // namespace

std::unique_ptr<SetSubject> MakeSetSubject(ObjectKind kind, const SysExHeader& header,
                                           const WaveCards& cards) {
    switch (kind) {
    case ObjectKind::Patch:
        return MakePatchSetSubject(header, cards);
    case ObjectKind::Performance:
        return MakePerformanceSetSubject(header, cards);
    case ObjectKind::Rhythm:
        return MakeRhythmSetSubject(header, cards);
    }
    // Reached for a kind without a case above; callers have to test for null before using the
    // subject.
    return nullptr;
}

// The counterpart for the word after --temp. It is compared exactly, so "Patch" gives null, which
// RunSetTemp turns into a message.
std::unique_ptr<SetSubject> MakeTempSubject(const std::string& kind, const SysExHeader& header,
                                            const WaveCards& cards) {
    if (kind == "patch") {
        return MakePatchSetSubject(header, cards);
    }
    if (kind == "performance") {
        return MakePerformanceSetSubject(header, cards);
    }
    if (kind == "rhythm") {
        return MakeRhythmSetSubject(header, cards);
    }
    return nullptr;
}

// A parsing error prints its reason first and the usage text after it. Otherwise --temp alone
// decides which of the two paths runs, and that path checks the remaining options.
int RunSet(const std::vector<std::string>& args) {
    SetArgs a;
    std::string error;
    if (!ParseArgs(args, a, error)) {
        Fail(error);
        return Usage(kSetHelp);
    }
    return a.hasTemp ? RunSetTemp(a) : RunSetFile(a);
}

} // namespace orvex::tool
