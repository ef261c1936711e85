// The library window's figure: opening the Patch Library on 100,000 patches (target under
// 300 ms), offscreen in the real program against the in-process virtual JV-2080: the library
// file opened and checked, the count and the first page of every patch, the window built, shown
// and painted. Also a search keystroke in the open window, to the first results painted.
// Usage: orvex-bench-library-window [LIBRARY.db]   (a library of 100,000 patches is built once
// in the temporary folder unless one is given; building it takes about half a minute)
#include "app/app_fixture.h"
#include "app/library/library_results.h"
#include "app/library/library_window.h"
#include "app/main/shell.h"
#include "app_bench.h"
#include "library_patches.h"

#include "engine/library/patch_library.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPatches = 100000;

bool BuildLibrary(const std::string& db, const fs::path& scratch) {
    if (!orvex::bench::WriteBenchBanks(scratch, kPatches / orvex::bench::kPatchesPerBank)) {
        return false;
    }
    std::string error;
    auto lib = orvex::PatchLibrary::Open(db, error);
    const bool ok = lib && lib->Import({scratch.string()}).patchesNew == kPatches;
    fs::remove_all(scratch);
    return ok;
}

double Ms(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    std::string db = argc > 1 ? argv[1] : QDir(work.path()).filePath("library.db").toStdString();
    if (argc <= 1) {
        std::fprintf(stderr, "building a library of %d patches ...\n", kPatches);
        if (!BuildLibrary(db, fs::path(work.path().toStdString()) / "banks")) {
            std::fprintf(stderr, "the library could not be built\n");
            return 1;
        }
    }
    const QString ini = orvex::bench::WriteConfig(
        work.path(), "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n");
    orvex::testing::ScriptedWindowDialogs dialogs;
    orvex::Shell shell{dialogs};
    orvex::ShellOptions options;
    options.configOption = ini.toStdString();
    options.libraryPath = db;
    shell.Start(options);
    orvex::MainWindow& window = shell.Window();

    std::vector<double> open;
    std::vector<double> keystroke;
    std::vector<double> last;
    std::int64_t count = 0;
    for (int run = 0; run < 11; ++run) {
        // A fresh opener each time: the window and its library are made anew, as at the first
        // click of a session.
        const auto opener = orvex::LibraryOpener(window, db, &shell.ParameterTables().cards);
        QElapsedTimer clock;
        clock.start();
        opener();
        auto* lib = window.findChild<orvex::LibraryWindow*>();
        // Shown and painted: what the user waits for.
        QApplication::processEvents();
        if (lib != nullptr) {
            lib->repaint();
        }
        open.push_back(Ms(clock));
        if (lib == nullptr || !lib->isVisible()) {
            std::fprintf(stderr, "the library window did not open: %s\n",
                         dialogs.messages.empty() ? "" : dialogs.messages.back().c_str());
            return 1;
        }
        count = lib->Results()->Count();
        // One more letter typed into the search box, to the first results painted.
        auto* box = lib->findChild<QLineEdit*>(QStringLiteral("txtSearch"));
        box->setText(QStringLiteral("war"));
        lib->Search();
        clock.restart();
        box->setText(QStringLiteral("warm"));
        lib->Search();
        lib->ResultView()->repaint();
        keystroke.push_back(Ms(clock));
        // Ctrl+End in the whole list: the last page is fetched past every row before it.
        box->setText(QString());
        lib->Search();
        clock.restart();
        lib->SelectRow(static_cast<int>(lib->Results()->Count()) - 1);
        lib->ResultView()->repaint();
        last.push_back(Ms(clock));
        lib->close();
        delete lib;
    }
    const double first = open.front();
    open.erase(open.begin());
    std::sort(open.begin(), open.end());
    std::sort(keystroke.begin(), keystroke.end());
    std::sort(last.begin(), last.end());
    std::printf("open library window, %lld patches (offscreen): first %.1f ms; then median "
                "%.1f ms, max %.1f ms over %zu openings (limit 300 ms)\n",
                static_cast<long long>(count), first, open[open.size() / 2], open.back(),
                open.size());
    std::printf("search keystroke in the window (\"war\" -> \"warm\", painted): median %.1f ms, "
                "max %.1f ms\n",
                keystroke[keystroke.size() / 2], keystroke.back());
    std::printf("jump to the last of %lld results, painted: median %.1f ms, max %.1f ms\n",
                static_cast<long long>(count), last[last.size() / 2], last.back());
    shell.Window().hide();
    return count == kPatches && first < 300.0 && open.back() < 300.0 ? 0 : 1;
}
