// Fuzzes the library's import of one file: the input is written to a file and imported into a
// fresh library. Every patch the finder takes from those bytes must be stored: the sounds once
// each, under the image of their first finding, with a place for every finding in file order;
// a file with none leaves the library empty. Importing the same file again adds nothing.
#include "engine/library/fingerprint.h"
#include "engine/library/patch_finder.h"
#include "engine/library/patch_library.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// A folder of this process's own for the file and the library, removed at exit.
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "fuzz-library-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

int AskWave(int kind) {
    Check(kind == 1 || kind == 2);
    return 7;
}

bool SameStats(const orvex::LibraryStats& a, const orvex::LibraryStats& b) {
    return a.patches == b.patches && a.names == b.names && a.files == b.files &&
           a.places == b.places && a.tags == b.tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const fs::path file = scratch.dir / "input.syx";
    const fs::path db = scratch.dir / "library.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(out.good());
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ec;
        fs::remove(db.string() + suffix, ec);
    }

    const orvex::FilePatches found = orvex::FindFilePatches(orvex::ByteView(data, size), AskWave);
    // Each sound's image as first found, and its findings in file order.
    std::map<std::string, orvex::Bytes> firstImage;
    std::map<std::string, std::vector<const orvex::FoundPatch*>> findings;
    for (const orvex::FoundPatch& p : found.patches) {
        const std::string key = orvex::HexText(orvex::PatchFingerprint(p.image));
        firstImage.emplace(key, p.image);
        findings[key].push_back(&p);
    }

    std::string error;
    const std::unique_ptr<orvex::PatchLibrary> library =
        orvex::PatchLibrary::Open(db.string(), error);
    Check(library != nullptr);
    orvex::ImportOptions options;
    options.askExternalWave = AskWave;
    const orvex::ImportReport report = library->Import({file.string()}, options);
    Check(report.committed && report.error.empty() && !report.cancelled);
    Check(report.filesFound == 1);

    const orvex::LibraryStats stats = library->Stats();
    if (found.patches.empty()) {
        Check(report.filesUsed == 0 && report.patchesFound == 0 && report.patchesNew == 0);
        Check(report.problems.size() == 1 && !report.problems[0].used);
        Check(stats.patches == 0 && stats.places == 0 && stats.files == 0);
        return 0;
    }
    Check(report.filesUsed == 1);
    Check(report.patchesFound == static_cast<int>(found.patches.size()));
    Check(report.patchesNew == static_cast<int>(firstImage.size()));
    Check(stats.patches == static_cast<std::int64_t>(firstImage.size()));
    Check(stats.places == static_cast<std::int64_t>(found.patches.size()));
    Check(stats.files == 1);
    Check(stats.names == report.namesNew);

    const std::vector<orvex::LibraryRow> rows =
        library->Search({}, static_cast<int>(firstImage.size()) + 1);
    Check(rows.size() == firstImage.size());
    for (const orvex::LibraryRow& row : rows) {
        const auto image = firstImage.find(row.fingerprint);
        Check(image != firstImage.end());
        const std::optional<orvex::LibraryPatch> stored = library->Patch(row.id);
        Check(stored.has_value());
        Check(stored->image == image->second);
        const std::vector<const orvex::FoundPatch*>& where = findings[row.fingerprint];
        Check(stored->places.size() == where.size());
        for (std::size_t k = 0; k < where.size(); ++k) {
            Check(stored->places[k].position == where[k]->position);
            Check(stored->places[k].model == where[k]->model);
        }
    }

    const orvex::ImportReport again = library->Import({file.string()}, options);
    Check(again.committed && again.patchesFound == report.patchesFound);
    Check(again.patchesNew == 0 && again.namesNew == 0);
    Check(SameStats(library->Stats(), stats));
    return 0;
}
