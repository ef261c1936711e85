// Input speed of the virtual JV-2080 on SysEx (it must never be the slow end of a test: more
// than 50 MB/s), and the cost of answering the largest requests.
#include "engine/instrument/virtual_jv2080.h"
#include "engine/sysex/roland.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orvex;

// All of the instrument's user memory as DT1 messages: what a librarian sends when it restores
// a full backup (user patches, performances and rhythm sets; 112,910 bytes).
Bytes UserMemoryDump() {
    VirtualJv2080 jv;
    jv.SetPacing(Pacing::Unthrottled());
    const Bytes request = BuildRq1(kDefaultSysExHeader, {0x10, 0, 0, 0}, {0x02, 0, 0, 0});
    jv.Receive(request, SimTime{0});
    return jv.TakeAllBytes();
}

// The whole dump in one call.
void BM_ReceiveDt1Dump(benchmark::State& state) {
    const Bytes dump = UserMemoryDump();
    VirtualJv2080 jv;
    for (auto _ : state) {
        jv.Receive(dump, SimTime{0});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
    state.counters["messages"] =
        static_cast<double>(jv.Stats().dt1Applied) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReceiveDt1Dump);

// The same in the pieces a port delivers (arg: bytes per call).
void BM_ReceiveDt1DumpInPieces(benchmark::State& state) {
    const Bytes dump = UserMemoryDump();
    const auto piece = static_cast<std::size_t>(state.range(0));
    VirtualJv2080 jv;
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < dump.size(); pos += piece) {
            jv.Receive(ByteView(dump).subspan(pos, std::min(piece, dump.size() - pos)), SimTime{0});
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(BM_ReceiveDt1DumpInPieces)->Arg(1)->Arg(16)->Arg(256)->Arg(4096);

// With a clock byte after every 8 bytes, as JACK may deliver it.
void BM_ReceiveDt1DumpWithClock(benchmark::State& state) {
    const Bytes clean = UserMemoryDump();
    Bytes dump;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        dump.push_back(clean[i]);
        if (i % 8 == 7) {
            dump.push_back(0xF8);
        }
    }
    VirtualJv2080 jv;
    for (auto _ : state) {
        jv.Receive(dump, SimTime{0});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dump.size()));
}
BENCHMARK(BM_ReceiveDt1DumpWithClock);

// Answering one RQ1 for all of memory (1,494 messages, 128,840 bytes) and taking the output.
void BM_AnswerFullDumpRequest(benchmark::State& state) {
    const Bytes request = BuildRq1(kDefaultSysExHeader, {0, 0, 0, 0}, {0x7F, 0x7F, 0x7F, 0x7F});
    VirtualJv2080 jv;
    std::size_t bytes = 0;
    for (auto _ : state) {
        jv.Receive(request, SimTime{0});
        const std::vector<TimedMessage> out = jv.TakeAll();
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["messages"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnswerFullDumpRequest);

} // namespace

BENCHMARK_MAIN();
