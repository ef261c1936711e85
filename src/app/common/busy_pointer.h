// The hourglass over the whole program while a long operation runs, put back on every way out.
#pragma once

#include <QGuiApplication>

namespace orvex {

class BusyPointer {
public:
    // `shape` is the wait cursor; a wait for the user (a question inside a long run) asks for
    // the arrow instead.
    explicit BusyPointer(Qt::CursorShape shape = Qt::WaitCursor) {
        QGuiApplication::setOverrideCursor(shape);
    }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

} // namespace orvex
