// A nested event loop ended by a precise timer.
#include "app/common/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace orvex {

void WaitLettingEventsRun(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace orvex
