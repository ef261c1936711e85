// What the MIDI file benchmarks share: dialogs that stop the run, and the folder for their files.
#pragma once

#include "engine/sysex/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace orvex::bench {

// The code under test asks nothing of a benchmark's good input: a message means a broken run.
class QuietDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "bench: unexpected message: %s\n", text.c_str());
        std::exit(1);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// ORVEX_BENCH_DIR (made if missing), or else a fresh folder in /dev/shm so that the figures
// measure the programs rather than the disk; `own` says the caller removes it. False (with the
// reason printed) when no folder could be made.
inline bool OpenBenchDir(std::filesystem::path& dir, bool& own) {
    namespace fs = std::filesystem;
    own = false;
    if (const char* given = std::getenv("ORVEX_BENCH_DIR")) {
        dir = given;
        fs::create_directories(dir);
        return true;
    }
    std::string tmpl =
        ((fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
         "orvex-bench-XXXXXX")
            .string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("bench: mkdtemp");
        return false;
    }
    dir = tmpl;
    own = true;
    return true;
}

} // namespace orvex::bench
