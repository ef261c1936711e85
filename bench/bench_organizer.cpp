// Speed of the organizer's engine: loading a 128-patch file into the source bank (as a bare bank,
// as patches among other messages, as a Standard MIDI File) and one keystroke of the search.
#include "engine/files/midi_file.h"
#include "engine/library/bank_search.h"
#include "engine/library/organizer.h"
#include "engine/library/patch_bank.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using orvex::Bytes;

// Reports nothing, so that a benchmark never waits on a question.
class QuietDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

Bytes Dt1(std::uint8_t a2, std::uint8_t a3, std::size_t length, int seed) {
    Bytes data(length - 11);
    for (std::size_t k = 0; k < data.size(); ++k) {
        data[k] = static_cast<std::uint8_t>((k * 7 + seed) & 0x7F);
    }
    return orvex::BuildDt1(orvex::kDefaultSysExHeader, {0x11, a2, a3, 0}, data);
}

// 128 JV-2080 patches named "PATCH 001" .. "PATCH 128".
Bytes Bank128() {
    Bytes out;
    for (int p = 0; p < 128; ++p) {
        Bytes common = Dt1(static_cast<std::uint8_t>(p), 0, orvex::kPatchCommonLength, p);
        char name[16];
        std::snprintf(name, sizeof name, "PATCH %03d   ", (p + 1) % 1000);
        std::copy(name, name + 12, common.begin() + 9);
        common[common.size() - 2] =
            orvex::RolandChecksum(orvex::ByteView(common).first(common.size() - 2));
        out.insert(out.end(), common.begin(), common.end());
        for (int t = 0; t < 4; ++t) {
            const Bytes tone =
                Dt1(static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(0x10 + 2 * t),
                    orvex::kPatchToneLength, p + t);
            out.insert(out.end(), tone.begin(), tone.end());
        }
    }
    return out;
}

std::string WriteTemp(const char* tag, const Bytes& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("orvex-bench-library-" + std::to_string(::getpid()) + tag))
                                 .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

void LoadIntoSource(benchmark::State& state, const Bytes& content, const char* tag) {
    const std::string path = WriteTemp(tag, content);
    QuietDialogs dialogs;
    orvex::Organizer organizer(dialogs, orvex::kDefaultSysExHeader);
    for (auto _ : state) {
        if (!organizer.OpenFile(orvex::BankSide::Source, path)) {
            state.SkipWithError("the file did not load");
            break;
        }
        benchmark::DoNotOptimize(organizer.Source().Rows());
    }
    state.counters["patches"] = organizer.Source().PatchCount();
    state.counters["file_bytes"] = double(content.size());
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The organizer's own kind of file: a bare bank, read by its length.
void BM_LoadSourceBank128(benchmark::State& state) {
    LoadIntoSource(state, Bank128(), ".syx");
}
BENCHMARK(BM_LoadSourceBank128)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same patches with a GM message between every two, found by the converter's extraction.
void BM_LoadSourceMixed128(benchmark::State& state) {
    const Bytes bank = Bank128();
    Bytes mixed;
    const Bytes gmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    for (std::size_t p = 0; p < 128; ++p) {
        mixed.insert(mixed.end(), gmOn.begin(), gmOn.end());
        mixed.insert(mixed.end(), bank.begin() + std::ptrdiff_t(p * orvex::kPatchLength),
                     bank.begin() + std::ptrdiff_t((p + 1) * orvex::kPatchLength));
    }
    LoadIntoSource(state, mixed, "-mixed.syx");
}
BENCHMARK(BM_LoadSourceMixed128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSourceMidiFile128(benchmark::State& state) {
    QuietDialogs dialogs;
    LoadIntoSource(state, orvex::BuildMidiFileFromSysEx("bank", Bank128(), dialogs), ".mid");
}
BENCHMARK(BM_LoadSourceMidiFile128)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the find box: a search from the top of 128 rows that matches only the last.
void BM_SearchKeystroke128(benchmark::State& state) {
    orvex::PatchBank bank(orvex::PatchBank::Role::Source);
    QuietDialogs dialogs;
    if (!orvex::LoadBankBytes(bank, Bank128(), "bank.syx", dialogs)) {
        state.SkipWithError("the bank did not load");
        return;
    }
    const orvex::BankSearch search(bank);
    int found = -1;
    for (auto _ : state) {
        found = search.Find("patch 128", 0, false);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found_row"] = found;
}
BENCHMARK(BM_SearchKeystroke128)->Unit(benchmark::kMicrosecond);

// Opening the find box: the search list taken from the bank's names.
void BM_SearchListFromBank128(benchmark::State& state) {
    orvex::PatchBank bank(orvex::PatchBank::Role::Source);
    QuietDialogs dialogs;
    if (!orvex::LoadBankBytes(bank, Bank128(), "bank.syx", dialogs)) {
        state.SkipWithError("the bank did not load");
        return;
    }
    for (auto _ : state) {
        const orvex::BankSearch search(bank);
        benchmark::DoNotOptimize(search.Rows());
    }
}
BENCHMARK(BM_SearchListFromBank128)->Unit(benchmark::kMicrosecond);

// What the grid recomputes after every change: the duplicate marks.
void BM_Duplicates128(benchmark::State& state) {
    orvex::PatchBank bank(orvex::PatchBank::Role::Destination);
    QuietDialogs dialogs;
    if (!orvex::LoadBankBytes(bank, Bank128(), "bank.syx", dialogs)) {
        state.SkipWithError("the bank did not load");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bank.Duplicates());
    }
}
BENCHMARK(BM_Duplicates128)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
