// Helpers of the GUI tests: finding controls by name and waiting for the event loop.
#pragma once

#include "app/main/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <functional>
#include <string>

namespace orvex::testing {

template <typename T = QWidget>
T* Find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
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

// Runs the event loop until `done` holds or `ms` pass; returns whether it held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

} // namespace orvex::testing
