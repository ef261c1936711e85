// Speed and memory of the converter: object extraction on a 64 MiB SysEx file, the import of
// 128 model-46h patches and the unpacking of a full XP-50 patch block.
#include "engine/convert/byte_source.h"
#include "engine/convert/extract_objects.h"
#include "engine/convert/old_patches.h"
#include "engine/convert/svd.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using orvex::Bytes;

constexpr std::size_t kBigFile = std::size_t{64} << 20;

// Here length is the size of the whole message. Eleven bytes are framing: five up to the command,
// four of address, the checksum and F7. A length below 11 would wrap the unsigned subtraction.
Bytes Dt1(std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::size_t length) {
    Bytes data(length - 11);
    for (std::size_t k = 0; k < data.size(); ++k) {
        // SysEx data bytes must stay below 80 hex, hence the mask: with a3 = 0, k = 19 gives 133,
        // stored as 5.
        data[k] = static_cast<std::uint8_t>((k * 7 + a3) & 0x7F);
    }
    return orvex::BuildDt1(orvex::kDefaultSysExHeader, {a1, a2, a3, 0}, data);
}

// One JV-2080 patch (common + 4 tones) and one performance (common + 16 parts).
Bytes Dumps() {
    Bytes out;
    const auto add = [&](const Bytes& m) { out.insert(out.end(), m.begin(), m.end()); };
    add(Dt1(0x11, 0, 0, orvex::kPatchCommonLength));
    for (std::uint8_t t = 0; t < 4; ++t) {
        // Tones sit two steps apart in the third address byte (10, 12, 14, 16 hex), whereas the
        // performance parts below use consecutive values (10 to 1F hex).
        add(Dt1(0x11, 0, static_cast<std::uint8_t>(0x10 + 2 * t), orvex::kPatchToneLength));
    }
    add(Dt1(0x10, 0, 0, orvex::kPerfCommonLength));
    for (std::uint8_t p = 0; p < 16; ++p) {
        add(Dt1(0x10, 0, static_cast<std::uint8_t>(0x10 + p), orvex::kPerfPartLength));
    }
    return out;
}

// A 64 MiB file of patch and performance dumps, written piece by piece so that the benchmark's
// own memory stays small; the extraction looks for rhythm sets and so scans all of it.
const std::string& BigSysExFile() {
    // The static initialiser runs on the first call only, so later calls, including repeated runs
    // of the benchmark, reuse the same file.
    static const std::string path = [] {
        // The process id keeps two benchmark runs at the same time from writing to one file.
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("orvex-bench-convert-" + std::to_string(::getpid()) + ".syx"))
                                  .string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        const Bytes piece = Dumps();
        std::size_t written = 0;
        // Only whole pieces are written, so written never passes kBigFile and the zero padding
        // below is shorter than one piece. The file ends up at exactly 64 MiB, which the
        // throughput figure relies on.
        while (written + piece.size() <= kBigFile) {
            std::fwrite(piece.data(), 1, piece.size(), f);
            written += piece.size();
        }
        const Bytes pad(kBigFile - written, 0);
        std::fwrite(pad.data(), 1, pad.size(), f);
        std::fclose(f);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove(BigSysExFile(), ec);
        });
        return p;
    }();
    return path;
}

// This is a high-water mark for the whole process: it never falls when memory is freed, so a
// difference of two readings shows only growth beyond the earlier peak.
double PeakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_ExtractObjectsFile64MiB(benchmark::State& state) {
    const std::string& path = BigSysExFile();
    // Read after BigSysExFile has returned, so that memory used to create the file is not counted
    // as growth during extraction.
    const double before = PeakRssMiB();
    for (auto _ : state) {
        // Opening the file is inside the loop, so each iteration starts from a fresh source and
        // the time includes the open.
        orvex::FileSource source;
        if (!source.Open(path)) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        Bytes out;
        const int n = orvex::ExtractObjects(source, orvex::RhythmExtractTable(),
                                            orvex::kMaxExtractedRhythms, out);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBigFile));
    state.counters["input_MiB"] = double(kBigFile) / (1 << 20);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["rss_growth_MiB"] = PeakRssMiB() - before;
}
BENCHMARK(BM_ExtractObjectsFile64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scan with the input already in memory, and looking for patches among performances.
void BM_ExtractObjectsMemory64MiB(benchmark::State& state) {
    Bytes input;
    // Reserving the final size avoids reallocating and copying while the input is built. The
    // resize below fills the remainder with zeros to exactly kBigFile.
    input.reserve(kBigFile);
    const Bytes piece = Dumps();
    while (input.size() + piece.size() <= kBigFile) {
        input.insert(input.end(), piece.begin(), piece.end());
    }
    input.resize(kBigFile, 0);
    for (auto _ : state) {
        Bytes out;
        const int n = orvex::ExtractObjects(input, orvex::PerformanceExtractTable(),
                                            orvex::kMaxExtractedPerformances, out);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBigFile));
}
BENCHMARK(BM_ExtractObjectsMemory64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the messages by hand, because their model byte is 46 hex. The model number must be one
// that OldModelOf knows, since its result is dereferenced unchecked.
Bytes OldPatches(int model, int count) {
    const orvex::OldModel& m = *orvex::OldModelOf(model);
    Bytes out;
    const auto message = [&](std::uint8_t a3, std::size_t length, int seed) {
        Bytes msg{0xF0, 0x41, 0x10, 0x46, 0x12, 0x00, 0x08, a3, 0x00};
        // Nine bytes are already there and two follow, so length - 11 data bytes make the message
        // exactly length bytes long.
        for (std::size_t k = 0; k < length - 11; ++k) {
            msg.push_back(static_cast<std::uint8_t>((k * 5 + seed) & 0x7F));
        }
        // The checksum position gets a constant 0, not a computed sum, so the benchmark depends on
        // the importer taking such messages.
        msg.push_back(0);
        msg.push_back(0xF7);
        out.insert(out.end(), msg.begin(), msg.end());
    };
    // Every patch uses the same addresses: one common message at 20 hex, then tones at 28 to 2B
    // hex. Only the order of messages separates one patch from the next, so the common message
    // must come first.
    for (int p = 0; p < count; ++p) {
        message(0x20, orvex::kOldCommonMessageLength, p);
        for (int t = 0; t < 4; ++t) {
            message(static_cast<std::uint8_t>(0x28 + t), std::size_t(m.toneMessageLength), p + t);
        }
    }
    return out;
}

void BM_ImportOldPatches128(benchmark::State& state) {
    const Bytes input = OldPatches(int(state.range(0)), 128);
    for (auto _ : state) {
        Bytes out;
        const orvex::ImportResult r = orvex::ImportOldPatches(input, out, [](int) { return 0; });
        // A conversion that gave up early would look fast, so a wrong count ends the benchmark
        // with an error. That also makes the fixed counter of 128 below true.
        if (r.patches != 128) {
            state.SkipWithError("not all patches converted");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["patches"] = 128;
}
// The arguments are model numbers for OldModelOf, not sizes; both runs convert 128 patches.
BENCHMARK(BM_ImportOldPatches128)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_UnpackSvdFullPatchBlock(benchmark::State& state) {
    const orvex::SvdBlockKind& k = *orvex::SvdBlockKindOf(orvex::SvdPatches);
    // A packed record is one common part followed by its members, so the block below holds exactly
    // 128 records.
    const std::size_t record = k.packedCommon + std::size_t(k.members) * k.packedMember;
    Bytes block(record * 128);
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Packed data uses all eight bits, so there is no 7-bit mask here; the cast wraps, for
        // example i = 9 gives 286, stored as 30.
        block[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    Bytes file{0x00, 38, 'S', 'V', 'D'};
    file.resize(20, ' ');
    file.insert(file.end(), {'X', 'P', '5', '0', 'P', 'A', 'T', 'a', 'X', 'P', '5', '0'});
    // Two 32-bit numbers, high byte first: where the block starts and how long it is. The start is
    // 40 because 20 bytes of padded header, 12 of names and these 8 come before it. Changing the
    // header's size means changing the 40.
    for (std::uint32_t v : {std::uint32_t(40), std::uint32_t(block.size())}) {
        for (int s = 24; s >= 0; s -= 8) {
            file.push_back(static_cast<std::uint8_t>(v >> s));
        }
    }
    file.insert(file.end(), block.begin(), block.end());
    for (auto _ : state) {
        Bytes out;
        const int n = orvex::UnpackSvd(orvex::SvdPatches, file, out);
        if (n != 128) {
            state.SkipWithError("not all patches unpacked");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["patches"] = 128;
}
BENCHMARK(BM_UnpackSvdFullPatchBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
