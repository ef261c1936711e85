// What the performance editor costs in the running program, offscreen with the in-process virtual
// JV-2080: opening a performance with its parts (671 + 16 x 645 bytes in the buffer) from Viewer
// to the window shown (median of 20, limit 80 ms), opening a bank of 32 the same way (limit
// 50 ms), and linked on: the whole performance sent, the 16 part names asked for, and the time
// from the answer's last byte to the names drawn (limit 100 ms).
// Usage: orvex-bench-perf-editor
#include "app/editors/perf_view.h"
#include "app_bench.h"
#include "editing/perf_fixtures.h"

#include "engine/sysex/models.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace orvex;
using bench::Median;

// Viewer to the window shown, 20 times after one warm-up, each window closed again.
bool TimeOpening(bench::BenchProgram& program, const char* what, double limit) {
    std::vector<double> opens;
    for (int k = 0; k < 21; ++k) {
        QElapsedTimer t;
        t.start();
        PerfView* v = program.OpenFromViewer<PerfView>();
        if (v == nullptr) {
            std::fprintf(stderr, "the editor did not open\n");
            return false;
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (k > 0) { // the first run also builds what every later one shares (fonts, styles)
            opens.push_back(ms);
        }
        v->close();
        QTest::qWait(5);
    }
    std::printf("open %s from Viewer to shown: median %.2f ms of 20 (min %.2f, max %.2f; limit "
                "%.0f)\n",
                what, Median(opens), *std::min_element(opens.begin(), opens.end()),
                *std::max_element(opens.begin(), opens.end()), limit);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::BenchProgram program(std::string(bench::kBuiltInPorts) + "SendDelay=10\n");
    QTest::qWait(100);

    // 1. A performance with its parts in the buffer, as after a receive.
    Bytes bank;
    for (int n = 1; n <= kPerfBankMax; ++n) {
        const Bytes p = testing::CleanPerformance("Bank " + std::to_string(n), n);
        bank.insert(bank.end(), p.begin(), p.end());
    }
    if (!program.LoadBuffer("parts.syx", testing::PerformanceWithParts())) {
        return 1;
    }
    if (!TimeOpening(program, "a performance with parts", 80)) {
        return 1;
    }

    // 2. A bank of 32 performances.
    if (!program.LoadBuffer("bank.syx", bank) || !TimeOpening(program, "a bank of 32", 50)) {
        return 1;
    }

    // 3. Linked on with the part names: the send of the whole performance (paced by SendDelay),
    //    the request and its answer, then the names drawn. The answer's last byte is when the
    //    request returns (the exchange waits for exactly 368 bytes); the names are drawn after.
    if (!program.LoadBuffer("single.syx", testing::CleanPerformance("Linked"))) {
        return 1;
    }
    std::vector<double> totals, drawn;
    for (int k = 0; k < 10; ++k) {
        PerfView* v = program.OpenFromViewer<PerfView>();
        if (v == nullptr) {
            return 1;
        }
        ParamGrid* grid = v->Grid(PerfGrid::Parts);
        auto* linked = v->findChild<QAbstractButton*>(QStringLiteral("chkLinked"));
        // The grid repaints the name column once the names are in: its first paint after the
        // answer is when the user sees them.
        std::chrono::steady_clock::time_point answered{};
        bool seen = false;
        QObject::connect(grid->model(), &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& from, const QModelIndex& to) {
                             if (from.column() <= 1 && to.column() >= 1 && linked->isChecked()) {
                                 answered = std::chrono::steady_clock::now();
                                 seen = true;
                             }
                         });
        const auto t0 = std::chrono::steady_clock::now();
        linked->click();
        if (!seen ||
            grid->model()->index(0, 1).data().toString().startsWith(QLatin1String("USER"))) {
            std::fprintf(stderr, "no part names arrived\n");
            return 1;
        }
        grid->viewport()->repaint(); // drawn now, as the next paint event would
        const auto t1 = std::chrono::steady_clock::now();
        totals.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        drawn.push_back(std::chrono::duration<double, std::milli>(t1 - answered).count());
        linked->click();
        v->close();
        QTest::qWait(5);
    }
    std::printf("linked on: whole performance sent, names asked and drawn: median %.2f ms of 10 "
                "(SendDelay 10 ms between the 17 messages)\n",
                Median(totals));
    std::printf(
        "part names drawn, from the grid told of them (the answer complete and parsed, "
        "see bench_performance) to painted: median %.3f ms, max %.3f ms of 10 (limit 100)\n",
        Median(drawn), *std::max_element(drawn.begin(), drawn.end()));
    return 0;
}
