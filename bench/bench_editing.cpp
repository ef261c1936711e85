// The patch-edit model's share of a linked edit (the value change to the DT1 bytes, part of the
// 1 ms budget of a linked edit), of an EFX type switch, of opening (the load with its range
// checks) and of an undo restore; and the pad's note with a four-note brush.
#include "engine/editing/pad_model.h"
#include "engine/editing/patch_model.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "patch_image.h"

#include <benchmark/benchmark.h>

namespace {

using namespace orvex;

// Tone 1's table position plus t strides reaches the same parameter in each of the four tones.
// Every tone gets the velocity range 1 to 127, so lower never exceeds upper.
Bytes PlainPatch() {
    Bytes image = bench::TemporaryPatchImage();
    for (int t = 0; t < 4; ++t) {
        WriteImageValue(image, PatchToneParams[kVelocityLowerRow].pos + t * kToneStride, 1, 1);
        WriteImageValue(image, PatchToneParams[kVelocityUpperRow].pos + t * kToneStride, 1, 127);
    }
    WriteImageValue(image, PatchCommonParams[0].pos, 2, 120);
    return image;
}

// Loading stays outside the loop, so only Apply is timed. Edits build on one another in the same
// model.
void BM_LinkedValueEdit(benchmark::State& state) {
    WaveCards cards;
    PatchModel model(kDefaultSysExHeader, cards);
    (void)model.Load(PlainPatch(), RecordOrigin::MainWindow, 0, 0);
    int v = 0;
    for (auto _ : state) {
        PatchChange c = model.Apply(SetValueEdit{{GridTones, 127, 3}, v});
        benchmark::DoNotOptimize(c.send.data());
        // Wraps from 127 to 0, so each edit after the first brings a value different from the one
        // before.
        v = (v + 1) & 0x7F;
    }
}
BENCHMARK(BM_LinkedValueEdit);

void BM_EfxTypeSwitch(benchmark::State& state) {
    WaveCards cards;
    PatchModel model(kDefaultSysExHeader, cards);
    (void)model.Load(PlainPatch(), RecordOrigin::MainWindow, 0, 0);
    int type = 0;
    for (auto _ : state) {
        PatchChange c = model.Apply(SetValueEdit{{GridEfx, kEfxTypeRow, 0}, type});
        benchmark::DoNotOptimize(c.send.data());
        // 7 and 40 share no factor, so all 40 types come up before one repeats: 0, 7, 14, 21, 28,
        // 35, 2 and so on.
        type = (type + 7) % 40;
    }
}
BENCHMARK(BM_EfxTypeSwitch);

void BM_LoadPatch(benchmark::State& state) {
    WaveCards cards;
    PatchModel model(kDefaultSysExHeader, cards);
    // Built once outside the loop, to keep the making of the image out of the load time.
    const Bytes patch = PlainPatch();
    for (auto _ : state) {
        LoadResult r = model.Load(patch, RecordOrigin::MainWindow, 0, 0);
        benchmark::DoNotOptimize(r.errors);
    }
}
BENCHMARK(BM_LoadPatch)->Unit(benchmark::kMicrosecond);

void BM_UndoRestore(benchmark::State& state) {
    WaveCards cards;
    PatchModel model(kDefaultSysExHeader, cards);
    (void)model.Load(PlainPatch(), RecordOrigin::MainWindow, 0, 0);
    const PatchState before = model.State();
    model.Apply(SetValueEdit{{GridTones, 80, 2}, 99});
    const PatchState after = model.State();
    // The model holds the edited state here, so the first restore must go to the earlier one.
    // Alternating then gives every restore a real difference to undo or redo.
    bool back = true;
    for (auto _ : state) {
        PatchChange c = model.Restore(back ? before : after);
        benchmark::DoNotOptimize(c.send.data());
        back = !back;
    }
}
BENCHMARK(BM_UndoRestore)->Unit(benchmark::kMicrosecond);

// One iteration is a press and its release, so the time covers both and no button stays held into
// the next press.
void BM_PadChordNote(benchmark::State& state) {
    PadModel pad;
    pad.SelectBrush(3); // dom 7: four notes
    double x = 0;
    for (auto _ : state) {
        PadOutput o = pad.Press(x, 30, PadRight, 0);
        benchmark::DoNotOptimize(o.messages.data());
        o = pad.Release(PadRight);
        benchmark::DoNotOptimize(o.messages.data());
        // Steps through 0 to 127 and starts again: 126 gives 127, and 127 gives 0.
        x = x > 126 ? 0 : x + 1;
    }
}
BENCHMARK(BM_PadChordNote);

} // namespace

BENCHMARK_MAIN();
