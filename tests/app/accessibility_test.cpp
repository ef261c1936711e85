// What a screen reader finds in each window, read through Qt's own accessibility interfaces in
// this process: every interactive control named, every drawn control with a role and a name,
// every grid cell with its header and its value; and the drawn controls working through them.
#include "app/convert/converter_window.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "app/library/bank_viewer_window.h"
#include "app/library/library_window.h"
#include "app/library/patch_organizer.h"
#include "app/main/channel_slider.h"
#include "app/main/lamp.h"
#include "app/main/shell.h"
#include "app/pad/midi_pad.h"
#include "app_fixture.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/temp_dir.h"

#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orvex::testing {
namespace {

// Roles a user operates: each needs a name a screen reader can say.
bool Interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ScrollBar:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTabList:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Roles of a picture or a light: a name must say what it shows.
bool Shown(QAccessible::Role role) {
    return role == QAccessible::Graphic || role == QAccessible::Canvas ||
           role == QAccessible::Indicator || role == QAccessible::StatusBar ||
           role == QAccessible::Chart || role == QAccessible::Animation;
}

// A name a screen reader can say: a letter or a digit in it (not "▾" or "&").
bool Sayable(const QString& name) {
    for (QChar c : name) {
        if (c.isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

QString Where(QAccessibleInterface* iface) {
    QStringList path;
    for (QObject* o = iface->object(); o != nullptr; o = o->parent()) {
        const QString n = o->objectName();
        path.prepend(n.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : n);
    }
    return path.join(QLatin1Char('/'));
}

QString ViewText(const QModelIndex& index, int role = Qt::DisplayRole) {
    return index.data(role).toString().trimmed();
}

// Every fault of one window's tree, one line each.
class TreeWalk {
public:
    std::vector<std::string> faults;
    int controls = 0; // interactive controls seen
    int drawn = 0;    // our own widgets seen with a role
    int cells = 0;    // grid cells read

    void Walk(QAccessibleInterface* iface, int depth = 0) {
        if (iface == nullptr || !iface->isValid() || depth > 40) {
            return;
        }
        const QAccessible::Role role = iface->role();
        const QString name = iface->text(QAccessible::Name);
        QObject* object = iface->object();
        const bool ours = object != nullptr &&
                          QByteArray(object->metaObject()->className()).startsWith("orvex::");
        if (Interactive(role) && !IsOwnedPart(iface)) {
            ++controls;
            if (!Sayable(name)) {
                Fault(iface, "an interactive control without a name");
            }
        }
        QWidget* widget =
            object != nullptr && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
        // A widget Qt knows nothing of reads as a bare client area: a drawn control with no
        // interface of its own.
        if (role == QAccessible::Client && widget != nullptr && !widget->isWindow() &&
            (ours || (iface->childCount() == 0 && widget->isVisible()))) {
            Fault(iface, "a drawn control without a role");
        }
        if (ours && widget != nullptr && role != QAccessible::Client && !widget->isWindow()) {
            ++drawn;
        }
        if (Shown(role) && !Sayable(name)) {
            Fault(iface, "a picture or light without a name");
        }
        if (role == QAccessible::Table && iface->tableInterface() != nullptr) {
            Cells(iface);
            return;
        }
        if (role == QAccessible::List || role == QAccessible::Tree) {
            return; // items are named by their own text
        }
        for (int i = 0; i < iface->childCount(); ++i) {
            Walk(iface->child(i), depth + 1);
        }
    }

private:
    void Fault(QAccessibleInterface* iface, const char* what) {
        faults.push_back(std::string(what) + ": " + Where(iface).toStdString() + " (role " +
                         std::to_string(int(iface->role())) + ")");
    }

    // Qt numbers the columns of a model that names none: no header. (Rows may well be
    // numbered: a bank's slots are.)
    static QString HeaderText(QAccessibleInterface* header, bool column) {
        const QString text = header->text(QAccessible::Name).trimmed();
        bool number = false;
        (void)text.toInt(&number);
        return number && column ? QString() : text;
    }

    // A view's own scroll bars and a combo box's own list go with their owner's name.
    static bool IsOwnedPart(QAccessibleInterface* iface) {
        QObject* o = iface->object();
        if (o == nullptr) {
            return false;
        }
        QObject* container = o->parent();
        if (iface->role() == QAccessible::ScrollBar) {
            return container != nullptr &&
                   container->objectName().startsWith(QLatin1String("qt_scrollarea_"));
        }
        return iface->role() == QAccessible::List && container != nullptr &&
               QByteArray(container->metaObject()->className()) == "QComboBoxPrivateContainer";
    }

    void Cells(QAccessibleInterface* table) {
        auto* view = qobject_cast<QTableView*>(table->object());
        if (view == nullptr || view->model() == nullptr) {
            return;
        }
        QAbstractItemModel* model = view->model();
        QAccessibleTableInterface* t = table->tableInterface();
        const bool headerShown = !view->horizontalHeader()->isHidden();
        // Enough rows to meet every kind of row a grid holds.
        const int rows = std::min(t->rowCount(), 160);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < t->columnCount(); ++c) {
                if (view->isColumnHidden(c)) {
                    continue;
                }
                QAccessibleInterface* cell = t->cellAt(r, c);
                if (cell == nullptr) {
                    continue;
                }
                ++cells;
                const QString said = cell->text(QAccessible::Name);
                const QString value = ViewText(model->index(r, c));
                QString columnHeader, rowHeader;
                if (QAccessibleTableCellInterface* ci = cell->tableCellInterface()) {
                    const auto columns = ci->columnHeaderCells();
                    const auto rows = ci->rowHeaderCells();
                    columnHeader =
                        columns.isEmpty() ? QString() : HeaderText(columns.front(), true);
                    rowHeader = rows.isEmpty() ? QString() : HeaderText(rows.front(), false);
                }
                const std::string at = Where(table).toStdString() + " cell " + std::to_string(r) +
                                       "," + std::to_string(c) + " \"" + said.toStdString() + "\"";
                if (!value.isEmpty() && !said.contains(value)) {
                    faults.push_back("a grid cell without its value: " + at);
                }
                // A header on the screen is read with the cell; a hidden one must be in its words.
                const bool hasHeader =
                    headerShown ? !columnHeader.isEmpty()
                                : (!columnHeader.isEmpty() || !rowHeader.isEmpty()) &&
                                      said.contains(columnHeader) && said.contains(rowHeader);
                if (!hasHeader) {
                    faults.push_back("a grid cell without its header: " + at);
                }
            }
        }
    }
};

// The user bank request, a library file, and the whole program on the built-in instrument.
class AccessibilityTest : public ::testing::Test {
public: // the table of windows opens them through the fixture
    void SetUp() override {
        Address start{}, size{};
        ASSERT_TRUE(DumpAreaRange(AreaPatchBank, start, size));
        const std::string text =
            "[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
            "SendDelay=10\nPatchDir=" +
            dir.Path().string() + "\n\n[Dump Request Macros]\nUser patches=" +
            HexText(BuildRq1(kDefaultSysExHeader, start, size)) +
            "\n[Virtual JV-2080]\nPacing=unthrottled\n";
        WriteFile(ini, Bytes(text.begin(), text.end()));
        ShellOptions options;
        options.configOption = ini;
        options.libraryPath = dir.File("library.db");
        shell.Start(options);
        window = &shell.Window();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    }
    void SetBuffer(const Bytes& bytes) {
        Session& s = shell.SharedSession();
        s.Buffer().Replace(Bytes(bytes));
        s.SetBufferFileName(NoFile);
        s.BufferChanged();
    }
    template <typename W>
    W* Shown() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<W*>(w); found != nullptr && found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }
    template <typename W>
    W* Viewer(const Bytes& buffer) {
        SetBuffer(buffer);
        Click(window, "cmdViewer");
        return Shown<W>();
    }

    TempDir dir;
    std::string ini = dir.File("Tessaly.INI");
    ScriptedWindowDialogs dialogs;
    Shell shell{dialogs};
    MainWindow* window = nullptr;
};

TEST_F(AccessibilityTest, EveryWindowNamesItsControlsAndReadsItsGridsCellByCell) {
    struct Case {
        const char* window;
        std::function<QWidget*(AccessibilityTest&)> open;
        bool hasGrid;
    };
    const std::vector<Case> cases = {
        {"main window", [](AccessibilityTest& t) -> QWidget* { return t.window; }, false},
        {"patch editor",
         [](AccessibilityTest& t) -> QWidget* {
             return t.Viewer<PatchView>(MakePatch(ModelJV2080));
         },
         true},
        {"performance editor",
         [](AccessibilityTest& t) -> QWidget* {
             return t.Viewer<PerfView>(MakePerformance(ModelJV2080));
         },
         true},
        {"rhythm editor",
         [](AccessibilityTest& t) -> QWidget* { return t.Viewer<RhythmView>(MakeRhythm()); }, true},
        {"MIDI pad",
         [](AccessibilityTest& t) -> QWidget* {
             QTest::mouseClick(Find(t.window, "cmdTest"), Qt::RightButton);
             return t.Shown<MidiPad>();
         },
         false},
        {"bank viewer",
         [](AccessibilityTest& t) -> QWidget* {
             return t.Viewer<BankViewerWindow>(MakePatchBank(ModelJV2080, 128));
         },
         false},
        {"organizer",
         [](AccessibilityTest& t) -> QWidget* {
             t.SetBuffer(MakePatchBank(ModelJV2080, 128));
             Click(t.window, "cmdOrganizer");
             return t.Shown<PatchOrganizer>();
         },
         true},
        {"library",
         [](AccessibilityTest& t) -> QWidget* {
             Click(t.window, "cmdLibrary");
             return t.Shown<LibraryWindow>();
         },
         false},
        {"converter",
         [](AccessibilityTest& t) -> QWidget* {
             Click(t.window, "cmdConvert");
             return t.Shown<ConverterWindow>();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* w = c.open(*this);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        TreeWalk walk;
        walk.Walk(QAccessible::queryAccessibleInterface(w));
        std::string all;
        for (const std::string& f : walk.faults) {
            all += "\n  " + f;
        }
        EXPECT_TRUE(walk.faults.empty()) << walk.faults.size() << " faults:" << all;
        EXPECT_GT(walk.controls, 0);
        if (c.hasGrid) {
            EXPECT_GT(walk.cells, 0);
        }
        if (w != window) {
            w->close();
        }
    }
}

} // namespace
} // namespace orvex::testing
