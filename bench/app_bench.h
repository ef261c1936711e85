// What the benchmarks of the running program share: its configuration file, input files, medians,
// the program started offscreen against the in-process virtual JV-2080, its shown windows, the
// instrument's memory and a watch on the event loop.
#pragma once

#include "app/app_fixture.h"
#include "app/main/shell.h"

#include "engine/instrument/virtual_jv2080.h"
#include "engine/midi/virtual_port.h"
#include "engine/sysex/bytes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace orvex::bench {

// Tessaly.INI in `dir` holding `text`; its path.
inline QString WriteConfig(const QString& dir, const char* text) {
    QString ini = QDir(dir).filePath(QStringLiteral("Tessaly.INI"));
    QFile f(ini);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return ini;
}

// A message as the configuration file writes a dump request macro: "F0 41 10 ...".
inline QString HexText(const Bytes& message) {
    QStringList hex;
    for (std::uint8_t b : message) {
        hex << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return hex.join(QLatin1Char(' '));
}

inline bool WriteBytes(const QString& path, const Bytes& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(bytes.data()),
                                                   qint64(bytes.size())) == qint64(bytes.size());
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The shown top-level window of type View that `which` accepts (any when empty), or null.
template <class View>
View* ShownWindow(const std::function<bool(View*)>& which = {}) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* v = qobject_cast<View*>(w);
        if (v != nullptr && v->isVisible() && (!which || which(v))) {
            return v;
        }
    }
    return nullptr;
}

// The built-in instrument on both ports.
inline constexpr const char* kBuiltInPorts =
    "Input=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n";

// The whole program, offscreen, in a folder of its own, the built-in instrument unthrottled:
// `keys` are the lines of [Tessaly] and `extraSections` more sections. Every question is
// answered by the script of `dialogs`. The QApplication comes first.
class BenchProgram {
public:
    explicit BenchProgram(const std::string& keys = kBuiltInPorts,
                          const std::string& extraSections = "", ShellOptions options = {}) {
        const std::string text =
            "[Tessaly]\n" + keys + "\n[Virtual JV-2080]\nPacing=unthrottled\n" + extraSections;
        options.configOption = WriteConfig(work.path(), text.c_str()).toStdString();
        shell.Start(options);
    }
    MainWindow& Window() { return shell.Window(); }
    QString Path(const char* name) const { return QDir(work.path()).filePath(QLatin1String(name)); }
    // `bytes` in a file of the folder, loaded into the buffer as after a receive.
    bool LoadBuffer(const char* name, const Bytes& bytes) {
        const QString file = Path(name);
        if (!WriteBytes(file, bytes)) {
            return false;
        }
        Window().LoadFile(file.toStdString(), false);
        return true;
    }
    QAbstractButton* Viewer() {
        return Window().findChild<QAbstractButton*>(QStringLiteral("cmdViewer"));
    }
    // Viewer clicked: the editor it opened, shown, or null.
    template <class View>
    View* OpenFromViewer(const std::function<bool(View*)>& which = {}) {
        Viewer()->click();
        View* v = ShownWindow<View>(which);
        return v != nullptr && QTest::qWaitForWindowExposed(v) ? v : nullptr;
    }
    // A byte of the instrument's memory, -1 when the address holds none.
    int InstrumentByte(const Address& address) {
        int now = -1;
        shell.VirtualInstrument()->WithInstrument([&](VirtualJv2080& jv, SimTime) {
            const auto b = jv.ReadByte(address);
            now = b ? *b : -1;
        });
        return now;
    }

    QTemporaryDir work;
    testing::ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
};

// Runs the event loop, as the program's own loop runs, until `done` (asked every millisecond)
// or `timeoutMs` passed; whether it is done. (QTest::qWaitFor sleeps 10 ms between its turns,
// which would be the bench's own latency, not the program's.)
inline bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    if (!done()) {
        loop.exec();
    }
    return done();
}

// The longest gap between two turns of a 2 ms timer while it runs: how long the event loop was
// kept from the user.
class LoopWatch {
public:
    LoopWatch() {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = 0;
        worst_ = 0;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    qint64 WorstMs() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

} // namespace orvex::bench
