// Start-up cost of reading the configuration: a file of 20,000 dump-request macros (about 1.3 MB),
// as LoadConfiguration reads it at every start. Each key lookup once read the whole file again.
#include "engine/config/config.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// LoadConfiguration may ask the user something, and a benchmark has nobody to reply. These
// overrides return at once: messages are dropped and each yes/no question gets false, so no run
// waits.
class QuietDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// Each call makes its own folder, and the caller must delete it: both benchmarks remove the parent
// of the returned path, which takes the file along.
std::string MakeConfig(int macros) {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string, and
    // afterwards tmpl holds the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "orvex-bench-config-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("bench: mkdtemp");
        std::exit(1);
    }
    const std::string path = tmpl + "/Tessaly.INI";
    std::ofstream out(path, std::ios::binary);
    out << "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
           "[Dump Request Macros]\n";
    for (int k = 0; k < macros; ++k) {
        // The counter keeps the key names distinct. The value is a complete request with a valid
        // checksum: 11 + 01 = 12 hex, and 80 - 12 = 6E.
        out << "Macro " << k << "=F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7\n";
    }
    return path;
}

void LoadConfigurationOf(benchmark::State& state) {
    const std::string path = MakeConfig(static_cast<int>(state.range(0)));
    const orvex::MidiDeviceLists devices{{"Orvex Virtual JV-2080"}, {"Orvex Virtual JV-2080"}};
    QuietDialogs dialogs;
    std::size_t macros = 0;
    for (auto _ : state) {
        orvex::Config config;
        config.iniPath = path;
        orvex::LoadConfiguration(config, devices, dialogs);
        // Leaves one entry out of the count. The subtraction is unsigned, so it relies on the list
        // not being empty after a load.
        macros = config.dumpMacros.size() - 1;
        benchmark::DoNotOptimize(config);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["macros_listed"] = static_cast<double>(macros);
    fs::remove_all(fs::path(path).parent_path());
}

// The profile reader alone, every macro's value looked up (what the macro loader does).
void LookUpEveryMacro(benchmark::State& state) {
    const std::string path = MakeConfig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const orvex::Profile profile = orvex::Profile::Load(path);
        std::size_t n = 0;
        for (const std::string& name : profile.KeyNames(orvex::kDumpMacroSection)) {
            // Adding up the lengths gives every lookup a result that is used, so the compiler
            // cannot drop the calls.
            n += profile.GetString(orvex::kDumpMacroSection, name, "", 1024).size();
        }
        benchmark::DoNotOptimize(n);
    }
    fs::remove_all(fs::path(path).parent_path());
}

BENCHMARK(LoadConfigurationOf)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(LookUpEveryMacro)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
