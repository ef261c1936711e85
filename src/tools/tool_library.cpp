// orvex-tool library: import files into the patch library, search it, export a bank, count it.
#include "engine/library/patch_library.h"
#include "tool_commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace orvex::tool {

extern const char* const kLibraryHelp =
    "Usage: orvex-tool library [--library PATH] import PATH...\n"
    "       orvex-tool library [--library PATH] search TEXT [--category C] [--tag T]\n"
    "       orvex-tool library [--library PATH] export TEXT OUT.syx\n"
    "       orvex-tool library [--library PATH] stats\n"
    "The patch library: every patch of the files imported into it, each sound once.\n"
    "  import  takes every patch of the files and folder trees (SysEx files of the JV-1080\n"
    "          family, Standard MIDI Files, XP-50 disk files, model-46h SysEx files); prints\n"
    "          one line for each file it could not use (or used in part) and why, then a\n"
    "          summary. Exit status 0 when the import is stored, whatever files it skipped.\n"
    "  search  one line per patch whose name holds TEXT (any case; \"\" for every patch):\n"
    "          name, category, fingerprint and the first file it was found in (FILE:N for\n"
    "          its N-th patch), separated by tabs; favourites first, then by name.\n"
    "          --category takes a \"Patch Category\" text or number, --tag a tag's name.\n"
    "          Exit status 1 when nothing matches.\n"
    "  export  the first 128 patches that search TEXT lists, as a bank addressed to user\n"
    "          patches 1..n, written to OUT.syx; exit status 1 (nothing written) when\n"
    "          nothing matches.\n"
    "  stats   the number of patches, names and files.\n"
    "--library PATH (anywhere on the line) names the library file; by default it is\n"
    "$XDG_DATA_HOME/orvex/library.db (~/.local/share/orvex/library.db).\n";

namespace {

int Usage() {
    std::fputs(kLibraryHelp, stderr);
    return kExitUsage;
}

// Tabs and line ends inside a field would break the line-per-patch output.
std::string Field(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

std::unique_ptr<PatchLibrary> OpenLibrary() {
    std::string error;
    auto lib = PatchLibrary::Open(LibraryOption(), error);
    if (!lib) {
        Fail(error);
    }
    return lib;
}

int Import(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return Usage();
    }
    auto lib = OpenLibrary();
    if (!lib) {
        return kExitUsage;
    }
    ImportOptions options;
    // A long import shows where it is, on a terminal only (scripts get just the report).
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    if (terminal) {
        options.progress = [](const ImportProgress& p) {
            std::fprintf(stderr, "\rImporting: file %d of %d, %d patches",
                         std::min(p.filesDone + 1, p.filesTotal), p.filesTotal, p.patchesFound);
            std::fflush(stderr);
        };
    }
    const ImportReport report = lib->Import(paths, options);
    if (terminal) {
        std::fputs("\r\033[K", stderr);
    }
    for (const ImportProblem& p : report.problems) {
        std::cout << Field(p.path) << ": " << p.reason << (p.used ? " (the rest was taken)" : "")
                  << '\n';
    }
    if (!report.committed) {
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

// TEXT, then --category C and --tag T in any order.
bool ParseQuery(const std::vector<std::string>& args, std::size_t first, std::size_t textCount,
                LibraryQuery& query, std::vector<std::string>& rest, std::string& error) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--category" || a == "--tag") {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            const std::string& v = args[++i];
            if (a == "--tag") {
                query.tag = v;
            } else if (const auto c = ParseCategory(v)) {
                query.category = *c;
            } else {
                error = "unknown category '" + v + "'";
                return false;
            }
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != textCount) {
        error.clear();
        return false;
    }
    query.text = rest[0];
    return true;
}

int Search(const std::vector<std::string>& args) {
    LibraryQuery query;
    std::vector<std::string> rest;
    std::string error;
    if (!ParseQuery(args, 1, 1, query, rest, error)) {
        return error.empty() ? Usage() : Fail(error);
    }
    auto lib = OpenLibrary();
    if (!lib) {
        return kExitUsage;
    }
    const auto rows = lib->Search(query, std::numeric_limits<int>::max());
    if (!lib->LastError().empty()) {
        return Fail(lib->LastError());
    }
    for (const LibraryRow& r : rows) {
        std::cout << Field(r.name) << '\t' << CategoryText(r.category) << '\t' << r.fingerprint
                  << '\t' << Field(r.firstFile);
        if (r.firstPosition > 0) {
            std::cout << ':' << r.firstPosition;
        }
        std::cout << '\n';
    }
    const std::size_t shown = rows.size();
    return shown > 0 ? kExitDone : kExitNothing;
}

int Export(const std::vector<std::string>& args) {
    LibraryQuery query;
    std::vector<std::string> rest;
    std::string error;
    if (!ParseQuery(args, 1, 2, query, rest, error)) {
        return error.empty() ? Usage() : Fail(error);
    }
    auto lib = OpenLibrary();
    if (!lib) {
        return kExitUsage;
    }
    ConsoleDialogs dialogs;
    const int count = lib->ExportBank(query, rest[1], dialogs);
    if (count < 0) {
        return kExitUsage;
    }
    if (count == 0) {
        std::cerr << "orvex-tool: no patch name holds '" << rest[0] << "'; nothing written\n";
        return kExitNothing;
    }
    std::cout << "Exported " << count << (count == 1 ? " patch" : " patches") << " to " << rest[1]
              << " (user patches 1.." << count << ").\n";
    return kExitDone;
}

int Stats(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage();
    }
    auto lib = OpenLibrary();
    if (!lib) {
        return kExitUsage;
    }
    const LibraryStats s = lib->Stats();
    std::cout << "patches: " << s.patches << "\nnames: " << s.names << "\nfiles: " << s.files
              << '\n';
    return kExitDone;
}

} // namespace

std::string& LibraryOption() {
    static std::string path;
    return path;
}

bool TakeLibraryOption(std::vector<std::string>& args, std::string& error) {
    for (std::size_t i = 0; i < args.size();) {
        std::string value;
        std::size_t take = 0;
        if (args[i] == "--library") {
            take = 2;
            value = i + 1 < args.size() ? args[i + 1] : std::string();
        } else if (args[i].rfind("--library=", 0) == 0) {
            take = 1;
            value = args[i].substr(10);
        } else {
            ++i;
            continue;
        }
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

int RunLibrary(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    std::string error;
    if (!TakeLibraryOption(args, error)) {
        return Fail(error);
    }
    if (args.empty()) {
        return Usage();
    }
    const std::string& what = args[0];
    if (what == "import") {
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
    return Fail("unknown library command '" + what + "'");
}

} // namespace orvex::tool
