// orvex-tool library: import files into the patch library, search it, export a bank, count it.
#include "engine/library/patch_finder.h"
#include "engine/library/patch_library.h"
#include "engine/params/wave_cards.h"
#include "tool_commands.h"
#include "tool_sheets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace orvex::tool {

// Runs the library subcommands and keeps the patches that other commands receive or write.
// RunLibrary takes --library out of a copy of its arguments and passes the rest to the subcommand
// named first, which opens the library through OpenLibrary and turns the result into an exit
// status. Search and Export share ParseQuery and load the wave cards before it, because the --wave
// filter needs them. The path is held in the single string behind LibraryOption, so it must be set
// before a library is opened; while it is empty, KeepInLibrary does nothing.
extern const char* const kLibraryHelp =
    "Usage: orvex-tool library [--library PATH] import PATH...\n"
    "       orvex-tool library [--library PATH] search TEXT [FILTERS]\n"
    "       orvex-tool library [--library PATH] export TEXT OUT.syx [FILTERS]\n"
    "       orvex-tool library [--library PATH] stats\n"
    "       orvex-tool library [--library PATH] similar FILE[:N]|FINGERPRINT [--limit K]\n"
    "The patch library: every patch of the files imported into it, each sound once.\n"
    "  import  takes every patch of the files and folder trees (SysEx files of the JV-1080\n"
    "          family, Standard MIDI Files, XP-50 disk files, model-46h SysEx files); prints\n"
    "          one line for each file it could not use (or used in part) and why, then a\n"
    "          summary. Exit status 0 when the import is stored, whatever files it skipped.\n"
    "  search  one line per patch whose name holds TEXT (any case; \"\" for every patch):\n"
    "          name, category, fingerprint and the first file it was found in (FILE:N for\n"
    "          its N-th patch), separated by tabs; favourites first, then by name.\n"
    "          Exit status 1 when nothing matches.\n"
    "  export  the first 128 patches that search TEXT lists, as a bank addressed to user\n"
    "          patches 1..n, written to OUT.syx (says how many more matched and were left\n"
    "          out); exit status 1 (nothing written) when nothing matches.\n"
    "  stats   the number of patches, names and files.\n"
    "  similar the K sounds of the library (10 by default) made most like patch N of FILE\n"
    "          (the first when :N is left out; FILE:N as orvex-tool bank reads it) or like\n"
    "          the library's sound with that FINGERPRINT (as search prints it, or its first 6\n"
    "          or more digits): one line each, nearest first: distance (0 the same sound, 1\n"
    "          nothing alike), name, category and FILE:N, separated by tabs. The sound itself,\n"
    "          or a renamed copy, comes first at 0.000 when the library holds it.\n"
    "FILTERS, as the Library window has them, all of them together:\n"
    "  --category C   a \"Patch Category\" text or number (0-38)\n"
    "  --wave W       a switched-on tone plays a wave whose name holds W\n"
    "  --source S     found in a file whose path holds S\n"
    "  --tag T        carries the tag T\n"
    "  --favourites   favourites only\n"
    "--library PATH (anywhere on the line) names the library file; by default it is\n"
    "$XDG_DATA_HOME/orvex/library.db (~/.local/share/orvex/library.db). Only import makes a\n"
    "library where there is none; search, export and stats exit with status 2.\n"
    "Given to any command, --library also keeps there every patch that command receives\n"
    "(\"received\") or writes to a file (\"saved\"), as the program keeps what passes through\n"
    "it; without --library no command stores anything.\n";

namespace {

// Search results are written out this many at a time.
constexpr std::int64_t kPrintPage = 1000;

// Tabs and line ends inside a field would break the line-per-patch output.
std::string Field(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// Only an import makes a library: a read of a mistyped path must not leave one behind.
std::unique_ptr<PatchLibrary> OpenLibrary(LibraryCreate create, const WaveCards* cards = nullptr) {
    std::string error;
    auto lib = PatchLibrary::Open(LibraryOption(), error, cards, create);
    // The message is printed here and the status of Fail dropped, so a caller that gets null only
    // returns kExitUsage.
    if (!lib) {
        Fail(error);
    }
    return lib;
}

// Problem files are listed whether or not the import was stored. Only an import that was not
// committed gives a failure status; skipped files and damaged patches are just reported.
int Import(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return Usage(kLibraryHelp);
    }
    auto lib = OpenLibrary(LibraryCreate::IfMissing);
    if (!lib) {
        return kExitUsage;
    }
    ImportOptions options;
    // A long import shows where it is, on a terminal only (scripts get just the report).
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    if (terminal) {
        options.progress = [](const ImportProgress& p) {
            // "\r" goes back to the start of the line, so each count overwrites the last. The file
            // being worked on is one past those done; min keeps the end at "3 of 3" where
            // filesDone + 1 would be 4.
            std::fprintf(stderr, "\rImporting: file %d of %d, %d patches",
                         std::min(p.filesDone + 1, p.filesTotal), p.filesTotal, p.patchesFound);
            std::fflush(stderr);
        };
    }
    const ImportReport report = lib->Import(paths, options);
    if (terminal) {
        // Clears the progress line, or the report would start on top of its remains.
        std::fputs("\r\033[K", stderr);
    }
    for (const ImportProblem& p : report.problems) {
        std::cout << Field(p.path) << ": " << p.reason << (p.used ? " (the rest was taken)" : "")
                  << '\n';
    }
    if (!report.committed) {
        // Flushed so that the problem lines come out before the error when both streams go to the
        // same place.
        std::cout.flush();
        return Fail(report.error + " (the library was left as it was)");
    }
    std::cout << "Imported " << report.patchesFound << " patches from " << report.filesUsed
              << " of " << report.filesFound << " files: " << report.patchesNew << " new sounds, "
              << report.namesNew << " new names";
    if (report.patchesLeftOut > 0) {
        std::cout << "; " << report.patchesLeftOut
                  << (report.patchesLeftOut == 1 ? " damaged patch" : " damaged patches")
                  << " left out";
    }
    std::cout << ".\n";
    return kExitDone;
}

// TEXT (and OUT), then the filters in any order. `cards` names the waves of the boards.
bool ParseQuery(const std::vector<std::string>& args, std::size_t first, std::size_t textCount,
                const WaveCards& cards, LibraryQuery& query, std::vector<std::string>& rest,
                std::string& error) {
    // The options with a value seen so far, to refuse a second one. --favourites is left out, as
    // repeating it changes nothing.
    std::vector<std::string> given;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--favourites") {
            query.favouritesOnly = true;
            continue;
        }
        // Whatever is not a filter counts as a text, even with leading dashes. A mistyped filter
        // is caught by the count below: "search piano --stars" gives two texts where one is
        // expected.
        if (a != "--category" && a != "--tag" && a != "--wave" && a != "--source") {
            rest.push_back(a);
            continue;
        }
        if (std::find(given.begin(), given.end(), a) != given.end()) {
            error = a + " is given twice";
            return false;
        }
        given.push_back(a);
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        // Stepping over the value here keeps it from being read as an option on the next round.
        const std::string& v = args[++i];
        if (a == "--tag") {
            query.tag = v;
        } else if (a == "--source") {
            query.source = v;
        } else if (a == "--wave") {
            // As the window's wave box: every wave whose name holds the text; none finds nothing.
            query.waves = FindWaves(v, &cards);
        } else if (const auto c = ParseCategory(v)) {
            query.category = *c;
        } else {
            error = "unknown category '" + v + "'";
            return false;
        }
    }
    if (rest.size() != textCount) {
        // False with an empty error means the wrong number of texts, which the callers answer with
        // the help; any other error text goes to Fail.
        error.clear();
        return false;
    }
    // Both callers ask for at least one text, so rest[0] is there. Export finds its output path in
    // rest[1].
    query.text = rest[0];
    return true;
}

int Search(const std::vector<std::string>& args) {
    const auto cards = LoadToolWaveCards(ConfigOption());
    if (!cards) {
        return kExitUsage;
    }
    LibraryQuery query;
    std::vector<std::string> rest;
    std::string error;
    if (!ParseQuery(args, 1, 1, *cards, query, rest, error)) {
        return error.empty() ? Usage(kLibraryHelp) : Fail(error);
    }
    // The library is given the address of the cards, so they are declared before it and destroyed
    // after it.
    auto lib = OpenLibrary(LibraryCreate::Never, &*cards);
    if (!lib) {
        return kExitUsage;
    }
    // Printed as they come, a page at a time: any number of results in the memory of one page.
    std::int64_t shown = 0;
    const bool searched = lib->SearchEach(query, [&shown](const LibraryRow& r) {
        std::cout << Field(r.name) << '\t' << CategoryText(r.category) << '\t' << r.fingerprint
                  << '\t' << Field(r.firstFile);
        // A position above 0 is added in the FILE:N form, e.g. "bank.syx:3"; without one the file
        // name stands alone.
        if (r.firstPosition > 0) {
            std::cout << ':' << r.firstPosition;
        }
        std::cout << '\n';
        // Rows 1000, 2000 and so on push the output out, so a long listing appears while the
        // search still runs.
        if (++shown % kPrintPage == 0) {
            std::cout.flush();
        }
        return true;
    });
    std::cout.flush();
    // Rows already printed stay printed; the exit status tells that the list is not complete.
    if (!searched) {
        return Fail(lib->LastError());
    }
    return shown > 0 ? kExitDone : kExitNothing;
}

// Takes two texts, TEXT and OUT.syx, plus the same filters as Search. The status is 0 for a
// written bank, 1 when nothing matched and 2 for a failure.
int Export(const std::vector<std::string>& args) {
    const auto cards = LoadToolWaveCards(ConfigOption());
    if (!cards) {
        return kExitUsage;
    }
    LibraryQuery query;
    std::vector<std::string> rest;
    std::string error;
    if (!ParseQuery(args, 1, 2, *cards, query, rest, error)) {
        return error.empty() ? Usage(kLibraryHelp) : Fail(error);
    }
    auto lib = OpenLibrary(LibraryCreate::Never, &*cards);
    if (!lib) {
        return kExitUsage;
    }
    // Counted apart from the export because ExportBank returns only what it wrote, and the number
    // left out has to be worked out from both. A negative count is a failure, not an empty result.
    const std::int64_t matches = lib->Count(query);
    if (matches < 0) {
        return Fail(lib->LastError());
    }
    ConsoleDialogs dialogs;
    const int count = lib->ExportBank(query, rest[1], dialogs);
    if (count < 0) {
        return kExitUsage;
    }
    if (count == 0) {
        std::cerr << "orvex-tool: no patch matches; nothing written\n";
        return kExitNothing;
    }
    std::cout << "Exported " << count << (count == 1 ? " patch" : " patches") << " to " << rest[1]
              << " (user patches 1.." << count << ")";
    // A bank holds 128: the user is told what did not fit, as the window asks before it.
    if (matches > count) {
        // With 300 matches and 128 written this reports 172 more of the 300.
        std::cout << "; " << (matches - count) << " more of the " << matches
                  << " matching patches were left out: a bank holds " << kLibraryBankSize;
    }
    std::cout << ".\n";
    return kExitDone;
}

int Stats(const std::vector<std::string>& args) {
    // args[0] is "stats" itself, so any further argument gets the help.
    if (args.size() != 1) {
        return Usage(kLibraryHelp);
    }
    auto lib = OpenLibrary(LibraryCreate::Never);
    if (!lib) {
        return kExitUsage;
    }
    const LibraryStats s = lib->Stats();
    // The numbers alone cannot show a failure, so LastError is checked before they are printed.
    if (!lib->LastError().empty()) {
        return Fail(lib->LastError());
    }
    std::cout << "patches: " << s.patches << "\nnames: " << s.names << "\nfiles: " << s.files
              << '\n';
    return kExitDone;
}

// Six to 32 hex digits in either case. A file name can pass as well, "decade" for one, which is
// why Similar also looks for a file.
bool IsFingerprintText(const std::string& text) {
    return text.size() >= 6 && text.size() <= 32 &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// A sound with no file on record came in as a dump that was written nowhere, so the column says so
// instead of staying empty.
std::string FoundInField(const LibraryRow& r) {
    if (r.firstFile.empty()) {
        return "(received)";
    }
    std::string text = Field(r.firstFile);
    if (r.firstPosition > 0) {
        text += ":" + std::to_string(r.firstPosition);
    }
    return text;
}

int Similar(const std::vector<std::string>& args) {
    std::string subject;
    int limit = 10;
    bool limitGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--limit") {
            if (limitGiven) {
                return Fail("--limit is given twice");
            }
            limitGiven = true;
            // A --limit at the end of the line gives an empty value, which the next test refuses.
            const std::string v = i + 1 < args.size() ? args[++i] : std::string();
            // The order of these tests protects std::stoi, which throws on text without a number
            // and on overflow: by then the value is one to six digits, at most 999999. "0" and
            // "000" fail the last test.
            if (v.empty() || v.size() > 6 ||
                v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1) {
                return Fail("--limit needs a number of sounds from 1 to 999999");
            }
            limit = std::stoi(v);
        } else if (subject.empty() && !args[i].empty()) {
            subject = args[i];
        } else {
            // Reached by a second subject or an empty argument.
            return Usage(kLibraryHelp);
        }
    }
    if (subject.empty()) {
        return Usage(kLibraryHelp);
    }
    auto lib = OpenLibrary(LibraryCreate::Never);
    if (!lib) {
        return kExitUsage;
    }
    Bytes image;
    // A fingerprint unless a file of that name is there.
    std::error_code ec;
    // A file of that name wins over a fingerprint. With `ec`, exists does not throw and a failed
    // check counts as no file. Text such as "decade:2" holds a colon, so it goes to
    // ReadPatchArgument.
    if (IsFingerprintText(subject) && !std::filesystem::exists(subject, ec)) {
        const auto id = lib->FindFingerprint(subject);
        if (!id) {
            return Fail(lib->LastError());
        }
        const auto patch = lib->Patch(*id);
        if (!patch) {
            return Fail(lib->LastError());
        }
        image = patch->image;
    } else {
        auto read = ReadPatchArgument(subject);
        if (!read) {
            return kExitUsage;
        }
        image = std::move(*read);
    }
    const auto similar = lib->Similar(image, limit);
    // An empty list can come from a failure or from a library with nothing to compare, so the
    // error is checked before the list is used.
    if (!lib->LastError().empty()) {
        return Fail(lib->LastError());
    }
    for (const SimilarSound& s : similar) {
        char distance[16];
        std::snprintf(distance, sizeof distance, "%.3f", s.distance);
        std::cout << distance << '\t' << Field(s.row.name) << '\t' << CategoryText(s.row.category)
                  << '\t' << FoundInField(s.row) << '\n';
    }
    return similar.empty() ? kExitNothing : kExitDone;
}

} // namespace

std::string& LibraryOption() {
    static std::string path;
    return path;
}

// Removes the option wherever it stands, so the commands see only their own arguments: "--library
// a.db search x" becomes "search x". When it is given more than once, the last path stays.
bool TakeLibraryOption(std::vector<std::string>& args, std::string& error) {
    // No step in the loop header: after an erase the next argument has moved to index i, and
    // stepping on would skip it.
    for (std::size_t i = 0; i < args.size();) {
        std::string value;
        std::size_t take = 0;
        if (args[i] == "--library") {
            take = 2;
            value = i + 1 < args.size() ? args[i + 1] : std::string();
        } else if (args[i].rfind("--library=", 0) == 0) {
            take = 1;
            // "--library=" is 10 characters long; the rest is the path.
            value = args[i].substr(10);
        } else {
            ++i;
            continue;
        }
        // This also guards the erase below: a trailing "--library" has take 2 but only one element
        // left, and it always ends here because its value is empty.
        if (value.empty()) {
            error = "--library needs the path of a library file";
            return false;
        }
        LibraryOption() = value;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + take));
    }
    return true;
}

void KeepInLibrary(ByteView data, SightingKind how, const std::string& file) {
    // The option is tested first, so without --library the data is not even searched. Data without
    // patches is passed over without a message.
    if (LibraryOption().empty() || FindFilePatches(data, {}).patches.empty()) {
        return;
    }
    // Found again from anywhere, as imported files are.
    std::string where = file;
    // An empty name stays empty, as it stands for a dump written nowhere; made absolute, it would
    // look like a file. Otherwise "." and ".." are resolved in the text alone, e.g. /a/b/../c.syx
    // becomes /a/c.syx.
    if (!where.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        where = ec ? file : absolute.lexically_normal().string();
    }
    // A mistyped path must not leave a library behind: only an import makes one.
    std::string error;
    auto lib = PatchLibrary::Open(LibraryOption(), error, nullptr, LibraryCreate::Never);
    if (lib) {
        // The time of the sighting, in milliseconds of the system clock.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        const CaptureReport report = lib->Capture(data, how, where, now.count());
        if (report.committed) {
            return;
        }
        // A failed open and a failed capture meet in the one message below. Nothing is returned,
        // so the command cannot take its status from here.
        error = report.error;
    }
    std::fprintf(stderr, "orvex-tool: not kept in the library: %s\n", error.c_str());
}

// Passes a written file on as a saved sighting under its path.
void ConsoleDialogs::FileWritten(const std::string& path, ByteView bytes) {
    KeepInLibrary(bytes, SightingKind::Saved, path);
}

// The same condition as the first test in KeepInLibrary; the two must stay in step, or files would
// be offered for nothing or not at all.
bool ConsoleDialogs::WantsWrittenFiles() const {
    return !LibraryOption().empty();
}

int RunLibrary(const std::vector<std::string>& argsIn) {
    // A copy, because TakeLibraryOption erases from the list it is given.
    std::vector<std::string> args = argsIn;
    std::string error;
    if (!TakeLibraryOption(args, error)) {
        return Fail(error);
    }
    // Tested after the option is gone, so a line with nothing but --library PATH gets the help
    // too.
    if (args.empty()) {
        return Usage(kLibraryHelp);
    }
    const std::string& what = args[0];
    if (what == "import") {
        // Import gets the paths alone. The other subcommands get the whole list with their own
        // name at index 0 and so start reading at index 1.
        return Import(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (what == "search") {
        return Search(args);
    }
    if (what == "export") {
        return Export(args);
    }
    if (what == "stats") {
        return Stats(args);
    }
    if (what == "similar") {
        return Similar(args);
    }
    return Fail("unknown library command '" + what + "'");
}

} // namespace orvex::tool
