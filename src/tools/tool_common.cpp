// What the orvex-tool commands share.
#include "tool_commands.h"

#include "engine/files/atomic_file.h"
#include "engine/files/profile.h"
#include "engine/files/read_file.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace orvex::tool {

// Gives the commands one way to report errors, ask questions, read files within a size limit and
// turn argument text into numbers. Failed reads and refused files are reported on standard error
// here, so a caller only has to return its status. The number parsers print nothing and leave the
// message to the caller; they share ParseAll, which accepts a text only when it is used up to its
// end.
void ConsoleDialogs::ShowMessage(const std::string& text) {
    std::cerr << text << '\n';
}

bool ConsoleDialogs::AskYesNo(const std::string& question, const std::string& ownerCaption) {
    (void)ownerCaption;
    std::cerr << question << " [y/N] " << std::flush;
    if (!isatty(STDIN_FILENO)) {
        std::cerr << "n\n";
        return false;
    }
    // At end of input the line stays empty and counts as No. Only the first character is looked
    // at, so "yes" and "Y" both agree.
    std::string line;
    std::getline(std::cin, line);
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

std::string& ConfigOption() {
    static std::string path;
    return path;
}

int Fail(const std::string& text) {
    std::cerr << "orvex-tool: " << text << '\n';
    return kExitUsage;
}

int Usage(const char* help) {
    std::fputs(help, stderr);
    return kExitUsage;
}

std::uint64_t LargestDump() {
    std::uint64_t largest = 0;
    for (int model = 1; model <= kModelCount; ++model) {
        // A bank of 128 patches is computed for each model in its own right, whatever the areas of
        // the inner loop cover; 128ull keeps the product 64 bits wide.
        largest = std::max<std::uint64_t>(largest, 128ull * DumpSize(model, AreaPatch));
        for (int area = 1; area <= kDumpAreaCount; ++area) {
            largest = std::max<std::uint64_t>(largest, DumpSize(model, area));
        }
    }
    return largest;
}

std::optional<Bytes> ReadWholeFile(const std::string& path, std::uint64_t limit,
                                   const std::string& limitReason) {
    Bytes data;
    std::string error;
    // The qualified name is needed: inside orvex::tool the three-argument function hides the
    // engine's.
    if (!orvex::ReadWholeFile(path, limit, data, error, limitReason)) {
        Fail(error);
        return std::nullopt;
    }
    return data;
}

std::optional<Bytes> ReadDumpFile(const std::string& path) {
    return ReadWholeFile(path, LargestDump(), ", the largest dump");
}

bool ConfigFileReadable(const std::string& path, bool mustExist) {
    struct stat st {};
    // Only a missing file is settled here. Any other stat failure goes on to Profile::Load, whose
    // error text decides.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (mustExist) {
            Fail("--config " + path + ": No such file or directory");
            return false;
        }
        return true;
    }
    std::string error;
    (void)Profile::Load(path, &error);
    if (!error.empty()) {
        Fail(error);
        return false;
    }
    return true;
}

namespace {

// The text as one number of type T from `first` on; nothing when anything is left over.
template <typename T>
std::optional<T> ParseAll(const std::string& text, std::size_t first) {
    T v{};
    const char* begin = text.data() + first;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(begin, end, v);
    // r.ptr stops at the first character not used, so "12x" fails although 12 was read; a number
    // too large for T fails through r.ec.
    if (begin == end || r.ec != std::errc() || r.ptr != end) {
        return std::nullopt;
    }
    return v;
}

std::size_t AfterPlus(const std::string& text) {
    // from_chars takes no leading '+', so it is stepped over: "+7" is read from index 1. A lone
    // "+" leaves an empty range, which ParseAll refuses.
    return !text.empty() && text[0] == '+' ? 1 : 0;
}

} // namespace

std::optional<int> ParseWhole(const std::string& text) {
    return ParseAll<int>(text, AfterPlus(text));
}

std::optional<std::uint64_t> ParseUnsigned(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return ParseAll<std::uint64_t>(text, 0);
}

std::optional<double> ParseDecimal(const std::string& text) {
    // from_chars reads "nan" and "inf" as well: only finite numbers count.
    const auto v = ParseAll<double>(text, AfterPlus(text));
    if (!v || !std::isfinite(*v)) {
        return std::nullopt;
    }
    return v;
}

bool RefuseSameFile(const std::string& in, const std::string& out) {
    if (!SameFile(in, out)) {
        return false;
    }
    Fail(out + ": the output file must not be the input file (" + in + ")");
    return true;
}

} // namespace orvex::tool
