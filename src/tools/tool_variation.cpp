// orvex-tool mutate and blend: the Variations panel's mutation and morph on patches of files,
// through the same engine functions.
#include "engine/editing/patch_model.h"
#include "engine/files/sysex_file.h"
#include "engine/library/patch_bank.h"
#include "engine/library/patch_scan.h"
#include "engine/params/sheet.h"
#include "engine/params/wave_cards.h"
#include "engine/sysex/text.h"
#include "engine/variation/hill_climb.h"
#include "engine/variation/variation.h"
#include "tool_commands.h"
#include "tool_midi_setup.h"
#include "tool_set.h"

#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace orvex::tool {

// A const object at namespace scope has internal linkage in C++ unless it is declared extern, so
// the keyword is what lets other source files link to this text. The ranges and defaults written
// here are plain prose: RunMutate holds its own checks (amount 0 to 1, count 1 to kBankSlots), and
// a change to one has to be carried over to the other by hand.
extern const char* const kMutateHelp =
    "Usage: orvex-tool mutate IN OUT [--index N] [--amount A] [--seed S] [--lock LIST]\n"
    "                         [--count K]\n"
    "Writes variations of patch N of IN as the patch editor's Variations panel mutates: each\n"
    "value that is not locked changes with a probability that grows with the amount, by a step\n"
    "that grows with it, within the editor's rules (ranges, ordered key and velocity ranges);\n"
    "the EFX type changes with its 12 values, a wave only to another of its group; the name\n"
    "never changes.\n"
    "  IN           a file of patches, read as orvex-tool bank reads its slots (FILE or FILE:N)\n"
    "  --index N    the patch of IN (1-based, default 1): the same as IN:N\n"
    "  --amount A   how far the variations go, 0 to 1 (default 0.2, the panel's); 0 changes\n"
    "               nothing\n"
    "  --seed S     the seed of the random source, 0 to 18446744073709551615: a seed gives the\n"
    "               same variation every time. Without it one is drawn; the lines printed name "
    "it.\n"
    "  --lock LIST  what stays as it is, a comma list of sections (common, efx, tone1 to tone4)\n"
    "               and groups (waves, pitch, filter, amplifier, envelopes, lfos, controllers,\n"
    "               output) and switches (the tone switches); case and blanks do not count\n"
    "               (\"Tone 1\" is tone1). none locks nothing; the default is waves,switches.\n"
    "  --count K    K variations (1 to 128, default 1), from the seeds S, S+1, ...: a bank of "
    "user\n"
    "               patches 1..K. A single variation keeps the address of IN's patch.\n"
    "Values of the patch outside their range are corrected first, as the editor does when it\n"
    "loads the patch. Prints one line per patch written: NNN NAME (seed S), the user patch\n"
    "number of each in a bank, or OUT: NAME (seed S) for a single variation.\n"
    "Exit status 0 when written, 2 for bad usage and files that cannot be read or written; then\n"
    "nothing is written.\n";

// --weight stands outside the brackets because RunBlend stops without it, while the patch numbers
// and the name may be left out.
extern const char* const kBlendHelp =
    "Usage: orvex-tool blend A B OUT --weight W [--index-a N] [--index-b M] [--name NAME]\n"
    "Writes the blend of patch N of A and patch M of B at weight W as the Variations panel's\n"
    "morph makes it: each numeric value a + W(b - a), rounded half up; each value of named\n"
    "choices, the EFX type with its 12 values and each tone's wave from A below 0.5 and from B\n"
    "from 0.5 up. W 0 gives A's patch, 1 B's values with A's name. The blend keeps A's name and\n"
    "the address of A's patch.\n"
    "  A, B         files of patches, read as orvex-tool bank reads its slots (FILE or FILE:N)\n"
    "  --weight W   0 to 1: how far from A toward B\n"
    "  --index-a N  the patch of A (1-based, default 1): the same as A:N\n"
    "  --index-b M  the patch of B (1-based, default 1): the same as B:M\n"
    "  --name NAME  the blend's name instead of A's, padded or cut to 12 characters as the\n"
    "               editor does\n"
    "Values of the patches outside their range are corrected first, as the editor does when it\n"
    "loads a patch. Prints OUT: NAME (weight W).\n"
    "Exit status 0 when written, 2 for bad usage and files that cannot be read or written; then\n"
    "nothing is written.\n";

namespace {

// Takes NAME VALUE out of `args` as a number through `parse`; false after a message when it is
// not one or `valid` refuses it. `what` says which numbers it takes.
template <typename T, typename Parse, typename Valid>
bool TakeNumber(std::vector<std::string>& args, const std::string& name, Parse parse, Valid valid,
                const std::string& what, std::optional<T>& value) {
    std::string text, error;
    bool present = false;
    // A successful take removes the option from `args`, which is why Positional can later treat
    // whatever still starts with a dash as unknown.
    if (!TakeOption(args, name, text, present, error)) {
        Fail(error);
        return false;
    }
    // An option that is not given counts as success and leaves `value` empty, so the caller can
    // tell it from any number, 0 included, and put in its own default.
    if (!present) {
        return true;
    }
    const auto v = parse(text);
    // The parse result is tested before `valid` sees the number, since an empty optional must not
    // be dereferenced. Text that does not parse and a number out of range get the same message.
    if (!v || !valid(*v)) {
        Fail(name + " takes " + what + ", not '" + text + "'");
        return false;
    }
    value = static_cast<T>(*v);
    return true;
}

// Checks the lower end alone: how many patches the file holds is not known until it is read.
bool TakeIndex(std::vector<std::string>& args, const std::string& name, std::optional<int>& n) {
    return TakeNumber(
        args, name, ParseWhole, [](int v) { return v >= 1; }, "a patch number from 1", n);
}

// Both ends are allowed, so 0 and 1 pass. A NaN would fail both comparisons and be refused with
// the same message as a number out of range.
bool TakeFraction(std::vector<std::string>& args, const std::string& name,
                  std::optional<double>& value) {
    return TakeNumber(
        args, name, ParseDecimal, [](double v) { return v >= 0.0 && v <= 1.0; },
        "a number from 0 to 1", value);
}

// The positional arguments left once the options are taken; false after a message when an
// option is unknown or the count is not `count`.
bool Positional(const std::vector<std::string>& args, std::size_t count, const char* help) {
    for (const std::string& a : args) {
        // A lone "-" has size 1 and passes as a positional argument; "-x" does not. The test comes
        // before the count, so a misspelt option is named instead of drowning in the usage text.
        if (a.size() > 1 && a[0] == '-') {
            Fail("unknown option " + a);
            return false;
        }
    }
    if (args.size() != count) {
        Usage(help);
        return false;
    }
    // An empty argument, such as "" from a shell, still counts toward the size checked above and
    // would otherwise go on as a file name.
    for (const std::string& a : args) {
        if (a.empty()) {
            Usage(help);
            return false;
        }
    }
    return true;
}

// A patch of a file as the patch editor holds it once loaded: out-of-range values corrected
// (and said), EFX slots checked by their type.
std::optional<Bytes> LoadAsEditor(SetSubject& editor, const Bytes& image, const std::string& what) {
    std::string error;
    const auto corrected = editor.Load(image, -1, error);
    if (!corrected) {
        Fail(what + ": " + error);
        return std::nullopt;
    }
    // The note goes to stderr, which keeps stdout to the result lines.
    if (*corrected > 0) {
        std::fprintf(stderr,
                     "orvex-tool: %s: %d value(s) out of range corrected, as the editor does\n",
                     what.c_str(), *corrected);
    }
    // The image is taken back from the editor instead of returning the input, so the corrections
    // are in it. The caller gets bytes of its own, which lets RunBlend load its second patch into
    // the same editor without losing the first.
    return editor.FramedImage();
}

// Joins two 32-bit draws into one 64-bit seed, the first in the upper half. The cast has to come
// before the shift: shifting a 32-bit value by 32 is undefined.
std::uint64_t DrawnSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace

int RunMutate(const std::vector<std::string>& argsIn) {
    // The Take functions remove what they find, so they work on a copy of the caller's arguments.
    std::vector<std::string> args = argsIn;
    std::optional<int> index, count;
    std::optional<double> amount;
    std::optional<std::uint64_t> seed;
    std::string lockText, error;
    bool hasLock = false;
    // The chain stops at the first option that fails, so a single message is given even when
    // several are wrong.
    if (!TakeIndex(args, "--index", index) || !TakeFraction(args, "--amount", amount) ||
        !TakeNumber(
            args, "--seed", ParseUnsigned, [](std::uint64_t) { return true; },
            "a whole number from 0 to 18446744073709551615", seed) ||
        !TakeNumber(
            args, "--count", ParseWhole, [](int v) { return v >= 1 && v <= kBankSlots; },
            "a number of variations from 1 to 128", count)) {
        return kExitUsage;
    }
    if (!TakeOption(args, "--lock", lockText, hasLock, error)) {
        return Fail(error);
    }
    if (!Positional(args, 2, kMutateHelp)) {
        return kExitUsage;
    }
    VariationSettings settings;
    if (hasLock) {
        const auto locks = ParseVariationLocks(lockText, &error);
        if (!locks) {
            return Fail("--lock: " + error +
                        " The locks are common, efx, tone1 to tone4, waves, pitch, filter, "
                        "amplifier, envelopes, lfos, controllers, output, switches, or none.");
        }
        settings.locks = *locks;
    }
    // Without --amount the default of VariationSettings stands; the 0.2 in the help text has to
    // agree with it.
    settings.amount = amount.value_or(settings.amount);
    const std::string& in = args[0];
    const std::string& out = args[1];
    // 0 stands for "no --index given". It cannot come from the user, because TakeIndex refuses
    // numbers below 1.
    const auto read = ReadInputPatch(in, index.value_or(0), "--index", out);
    if (!read) {
        return kExitUsage;
    }
    const auto editor = MakePatchSetSubject(kDefaultSysExHeader, WaveCards{});
    const auto patch = LoadAsEditor(*editor, *read, in);
    if (!patch) {
        return kExitUsage;
    }
    // The optional is tested for presence, not for its value, so --seed 0 is a seed like any
    // other. A drawn seed is kept here because the printed lines need it for a run to be repeated.
    const std::uint64_t first = seed ? *seed : DrawnSeed();
    const int k = count.value_or(1);
    std::vector<Bytes> variations;
    for (int v = 0; v < k; ++v) {
        // Each variation gets a fresh random source, so it depends on its own seed and not on how
        // many came before. With --seed 10 --count 3 the seeds are 10, 11 and 12, and --seed 11
        // alone starts from the same state as the second. The sum is unsigned: after
        // 18446744073709551615 comes 0.
        VariationRandom random(first + static_cast<std::uint64_t>(v));
        // Starts from the loaded patch each time, not from the variation before, so changes do not
        // pile up along the bank.
        variations.push_back(MutatePatch(*patch, settings.amount, settings.locks, random));
    }
    const std::string name = ImageName(*patch);
    ConsoleDialogs dialogs;
    if (k == 1) {
        if (!SaveBytesAtomically(variations.front(), out, dialogs)) {
            return kExitUsage;
        }
        std::printf("%s: %s (seed %llu)\n", out.c_str(), name.c_str(),
                    static_cast<unsigned long long>(first));
        return kExitDone;
    }
    PatchBank bank(PatchBank::Role::Destination);
    // The vector is moved from here, which is why the loop below counts with `k` and not with its
    // size.
    bank.Fill(std::move(variations), NoFile, true);
    if (!SaveBankFile(bank, out, kDefaultSysExHeader, dialogs)) {
        return kExitUsage;
    }
    // Slots count from 0 but print from 001, and the seed repeats the sum used when the variation
    // was made: with a first seed of 100, slot 4 prints as 005 with seed 104.
    for (int slot = 0; slot < k; ++slot) {
        std::printf("%03d %s (seed %llu)\n", slot + 1, name.c_str(),
                    static_cast<unsigned long long>(first + static_cast<std::uint64_t>(slot)));
    }
    return kExitDone;
}

int RunBlend(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    std::optional<int> indexA, indexB;
    std::optional<double> weight;
    std::string name, error;
    bool hasName = false;
    if (!TakeFraction(args, "--weight", weight) || !TakeIndex(args, "--index-a", indexA) ||
        !TakeIndex(args, "--index-b", indexB)) {
        return kExitUsage;
    }
    if (!TakeOption(args, "--name", name, hasName, error)) {
        return Fail(error);
    }
    if (!Positional(args, 3, kBlendHelp)) {
        return kExitUsage;
    }
    // The weight stays optional up to here so that a missing one is not taken for 0, which is a
    // valid weight.
    if (!weight) {
        return Fail("blend needs --weight W (0 to 1)");
    }
    const std::string& out = args[2];
    const auto editor = MakePatchSetSubject(kDefaultSysExHeader, WaveCards{});
    std::optional<Bytes> a, b;
    // A is read, loaded and copied out before B is touched, since both go through the one editor.
    // `a` stays empty whether the reading or the loading fails, so the check below covers both.
    if (const auto read = ReadInputPatch(args[0], indexA.value_or(0), "--index-a", out)) {
        a = LoadAsEditor(*editor, *read, args[0]);
    }
    if (!a) {
        return kExitUsage;
    }
    if (const auto read = ReadInputPatch(args[1], indexB.value_or(0), "--index-b", out)) {
        b = LoadAsEditor(*editor, *read, args[1]);
    }
    if (!b) {
        return kExitUsage;
    }
    // The order of the patches matters: the weight counts from A toward B, and the name kept is
    // A's.
    Bytes blend = BlendPatches(*a, *b, *weight);
    // At this point the editor still holds patch B. The blend has to be loaded before SetName, or
    // B would be renamed and written.
    if (hasName) {
        // Renamed as the editor renames: padded or cut, 7-bit characters only.
        const auto loaded = LoadAsEditor(*editor, blend, "the blend");
        if (!loaded) {
            return kExitUsage;
        }
        (void)editor->SetName(Utf8ToLatin1(name));
        blend = editor->FramedImage();
    }
    ConsoleDialogs dialogs;
    if (!SaveBytesAtomically(blend, out, dialogs)) {
        return kExitUsage;
    }
    // The name is read back from the image instead of printing the option's text, so the line
    // shows it as it was stored after padding or cutting.
    std::printf("%s: %s (weight %g)\n", out.c_str(), ImageName(blend).c_str(), *weight);
    return kExitDone;
}

} // namespace orvex::tool
