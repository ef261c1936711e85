// orvex-tool retarget: normalise a patch, performance or rhythm set to the JV-2080 layout and
// address it to a destination in the instrument's memory.
#include "engine/files/sysex_file.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "tool_commands.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace orvex::tool {

// Re-addresses one dump file to a chosen place in the instrument's memory and writes the result to
// a second file. RunRetarget reads the options, loads the input, has its kind worked out from its
// size, and lets FindDamage reject broken message framing before anything is rebuilt. The patch,
// performance and rhythm branches then check kind and destination range and fill one result
// buffer. That buffer is saved in a single step at the end, so a refusal on the way leaves the
// output file untouched.
std::string DescribeDump(std::int64_t size);

extern const char* const kRetargetHelp =
    "Usage: orvex-tool retarget IN OUT (--patch N | --performance N | --rhythm N)\n"
    "Normalises the patch, performance or rhythm set in IN (any model) to the JV2080 layout and\n"
    "writes it to OUT addressed to destination N:\n"
    "  --patch N        1..128 user patch, 0 temporary patch, -1..-16 temporary patch of part -N\n"
    "  --performance N  1..32 user performance, 0 temporary performance\n"
    "  --rhythm N       1..2 user rhythm set, 0 temporary rhythm set of the rhythm part\n"
    "A file of several patches with --patch N (N >= 1) is renumbered N, N+1, ...; it is refused\n"
    "when the numbers would pass 128.\n";

namespace {

// Succeeds only when the whole text is one decimal number that fits an int. std::from_chars takes
// a leading minus but no plus sign or leading space, so "-3" passes while "+3", "12x" and an empty
// text fail. Since "12x" still stores 12 in value, callers must go by the return value.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Where the dump is not complete SysEx messages back to back: a status byte (80h..FFh) inside a
// message's data, or data outside a message. Empty when it is sound. Fresh checksums on such data
// would make the damage look valid.
std::string FindDamage(ByteView data) {
    // At the top of each pass k is the index where a message has to start. For F0 41 F7 00 the
    // first pass ends at index 2 and sets k to 3, where 00 is reported as byte 4, because
    // positions in the messages count from 1. Empty data gives no damage.
    std::size_t k = 0;
    while (k < data.size()) {
        if (data[k] != 0xF0) {
            return "byte " + std::to_string(k + 1) + " is not the start (F0) of a message";
        }
        // Skips the data bytes, which are below 80h, and stops at the first status byte. That byte
        // has to be F7; a second F0 here means the message before it was cut short.
        std::size_t end = k + 1;
        while (end < data.size() && data[end] < 0x80) {
            ++end;
        }
        if (end == data.size()) {
            return "the message at byte " + std::to_string(k + 1) + " has no end (F7)";
        }
        if (data[end] != 0xF7) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02Xh", data[end]);
            return "the message at byte " + std::to_string(k + 1) + " holds the status byte " +
                   hex + " at byte " + std::to_string(end + 1);
        }
        k = end + 1;
    }
    return {};
}

} // namespace

int RunRetarget(const std::vector<std::string>& args) {
    std::string in, out, kind;
    int target = 0;
    bool haveTarget = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--patch" || a == "--performance" || a == "--rhythm") {
            // Refuses a second destination option, an option without a number after it, and a
            // number that does not parse. The number is taken here together with its option, so
            // "--patch -3" never reaches the test for unknown options.
            if (haveTarget || i + 1 >= args.size() || !ParseInt(args[i + 1], target)) {
                return Usage(kRetargetHelp);
            }
            // Dropping the two dashes leaves "patch", "performance" or "rhythm", which picks the
            // branch below.
            kind = a.substr(2);
            haveTarget = true;
            ++i;
            // NOLINTNEXTLINE(bugprone-branch-clone): an unknown option is a usage error too
        } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
            return Usage(kRetargetHelp);
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return Usage(kRetargetHelp);
        }
    }
    if (in.empty() || out.empty() || !haveTarget) {
        return Usage(kRetargetHelp);
    }
    if (RefuseSameFile(in, out)) {
        return kExitUsage;
    }
    const auto data = ReadDumpFile(in);
    if (!data) {
        return kExitUsage;
    }
    // Only the size goes into the identification, not the bytes, so framing needs its own check
    // below. The call also fills in model.
    const auto size = static_cast<std::int64_t>(data->size());
    int model = 0;
    const int area = IdentifyDumpArea(size, model);
    const std::string found =
        area >= 1 ? std::string(ModelName(model)) + " " + std::string(DumpAreaName(area))
                  : std::string(data->empty() ? "an empty file" : "unrecognised data");

    if (area >= 1) {
        if (const std::string damage = FindDamage(*data); !damage.empty()) {
            return Fail(in + ": damaged data, not re-addressed: " + damage);
        }
    }
    Bytes result;
    if (kind == "patch") {
        if (area != AreaPatch && area != AreaPatchBank) {
            return Fail(in + ": holds " + found + ", not patches");
        }
        int patchLength = 0;
        const int count = CountPatches(size, patchLength);
        // Temporary destinations hold a single patch, so a file of several is refused for 0 and
        // for negative targets.
        if (count > 1 && target < 1) {
            return Fail(in + ": holds " + std::to_string(count) +
                        " patches; several patches can only go to user patches 1..128");
        }
        if (target < -16 || target > 128) {
            return Fail("patch destination " + std::to_string(target) + " is outside -16..128");
        }
        // The last patch lands on target + count - 1. Three patches from 126 end at 128 and pass;
        // from 127 they would end at 129 and are refused.
        if (target + count - 1 > 128) {
            return Fail(in + ": " + std::to_string(count) + " patches from " +
                        std::to_string(target) + " would pass user patch 128; nothing written");
        }
        // Cuts the file into pieces of patchLength bytes and frames each for its own number: with
        // target 5, patch k = 2 goes to user patch 7. A single patch has only k = 0, so target 0
        // or -3 is passed on unchanged.
        for (int k = 0; k < count; ++k) {
            const Bytes one = NormalizePatch(ByteView(*data).subspan(
                static_cast<std::size_t>(k) * patchLength, static_cast<std::size_t>(patchLength)));
            const Bytes framed = BuildPatchDump(kDefaultSysExHeader, target + k, one);
            result.insert(result.end(), framed.begin(), framed.end());
        }
    } else if (kind == "performance") {
        if (area != AreaPerformance) {
            return Fail(in + ": holds " + found + ", not one performance");
        }
        if (target < 0 || target > 32) {
            return Fail("performance destination " + std::to_string(target) + " is outside 0..32");
        }
        result = BuildPerformanceDump(kDefaultSysExHeader, target, NormalizePerformance(*data));
    } else {
        // The option test admits just three kinds, so this branch is the rhythm set. Its data goes
        // to the builder without a normalising step, unlike the other two kinds.
        if (area != AreaRhythm) {
            return Fail(in + ": holds " + found + ", not one rhythm set");
        }
        if (target < 0 || target > 2) {
            return Fail("rhythm destination " + std::to_string(target) + " is outside 0..2");
        }
        result = BuildRhythmDump(kDefaultSysExHeader, target, *data);
    }
    // Tested before saving, so an empty result is reported instead of being written over OUT.
    if (result.empty()) {
        return Fail(in + ": could not be re-addressed");
    }
    ConsoleDialogs dialogs;
    if (!SaveBytesAtomically(result, out, dialogs)) {
        return kExitUsage;
    }
    // Describes the bytes written, whose size can differ from the input's after normalising.
    std::printf("%s: %zu bytes, %s\n", out.c_str(), result.size(),
                DescribeDump(static_cast<std::int64_t>(result.size())).c_str());
    return kExitDone;
}

} // namespace orvex::tool
