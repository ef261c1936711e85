// Helpers of the GUI tests: the window dialogs that answer from a script, finding controls by
// name and waiting for the event loop.
#pragma once

#include "app/common/window_dialogs.h"
#include "app/main/main_window.h"
#include "support/scripted_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

namespace orvex::testing {

// Scripted dialogs as the windows see them: the owner they open over and a file dialog that is
// "up" while `busy` is set.
class ScriptedWindowDialogs : public BasicScriptedDialogs<WindowDialogs> {
public:
    void ShowMessage(const std::string& text) override {
        owners.push_back(owner_);
        BasicScriptedDialogs::ShowMessage(text);
    }
    void SetOwner(QWidget* owner) override { owner_ = owner; }
    QWidget* Owner() const override { return owner_; }
    bool Busy() const override { return busy; }
    void SetPatchDir(const std::string& folder) override { patchDir = folder; }
    void SuggestFileName(const std::string& name) override { suggestions.push_back(name); }

    bool busy = false;
    std::string patchDir;
    std::vector<std::string> suggestions; // the names save dialogs were to suggest
    std::vector<QWidget*> owners;         // the window each message opened over

private:
    QWidget* owner_ = nullptr;
};

template <typename T = QWidget>
T* Find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// The value entries of a SET menu, without the knob entries under them.
inline QList<QAction*> SetMenuValues(QMenu* menu) {
    QList<QAction*> values;
    for (QAction* a : menu->actions()) {
        if (a->objectName().startsWith(QLatin1String("mnusSET"))) {
            values << a;
        }
    }
    return values;
}
inline QStringList SetMenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : SetMenuValues(menu)) {
        texts << a->text();
    }
    return texts;
}

inline std::string Text(QWidget* root, const char* name) {
    if (auto* l = Find<QLabel>(root, name)) {
        return l->text().toStdString();
    }
    if (auto* b = Find<QAbstractButton>(root, name)) {
        return b->text().toStdString();
    }
    return "<no control " + std::string(name) + ">";
}

inline bool Enabled(QWidget* root, const char* name) {
    QWidget* w = Find(root, name);
    return w != nullptr && w->isEnabled();
}

inline void Click(QWidget* root, const char* name) {
    QTest::mouseClick(Find(root, name), Qt::LeftButton);
}

// Chooses entry `index` of a drop-down list as a user does: the index, then the activation.
inline void Choose(QWidget* root, const char* name, int index) {
    auto* list = Find<QComboBox>(root, name);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Counts the timeouts of a window's named timer from its construction on.
class TickCounter {
public:
    TickCounter(QWidget* root, const char* timer) {
        QObject::connect(Find<QTimer>(root, timer), &QTimer::timeout, &context_,
                         [this] { ++ticks; });
    }
    int ticks = 0;

private:
    QObject context_;
};

// Runs the event loop until `done` holds or `ms` pass; returns whether it held. The limit only
// keeps a broken test from hanging; no test asserts a duration with it.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

} // namespace orvex::testing
