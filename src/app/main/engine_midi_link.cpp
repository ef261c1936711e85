// Posting MIDI input to the UI thread and waiting for answers with the event loop running.
#include "app/main/engine_midi_link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace orvex {

EngineMidiLink::EngineMidiLink(Midi& midi, QObject* parent) : QObject(parent), midi_(midi) {
    midi_.onInputPending = [this] {
        if (!posted_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    posted_ = false;
                    midi_.ProcessInput();
                },
                Qt::QueuedConnection);
        }
    };
    midi_.onShortData = [this](std::uint32_t m) {
        if (onShortData) {
            onShortData(m);
        }
    };
    midi_.onLongData = [this] {
        if (onLongData) {
            onLongData();
        }
    };
}

EngineMidiLink::~EngineMidiLink() {
    midi_.onInputPending = nullptr;
    midi_.onShortData = nullptr;
    midi_.onLongData = nullptr;
}

std::vector<std::string> EngineMidiLink::InputDeviceNames() const {
    return midi_.Devices().inputDeviceCaps;
}

std::vector<std::string> EngineMidiLink::OutputDeviceNames() const {
    return midi_.Devices().outputDeviceCaps;
}

bool EngineMidiLink::RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                                   TransferMode& mode, Bytes& answer) {
    // Sleeping a couple of milliseconds per pass keeps the wait off the processor while timers,
    // clicks and the posted input still run.
    const bool ok = midi_.RequestAnswer(request, expectedLength, quick, mode, [] {
        QEventLoop loop;
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    });
    answer = midi_.AnswerData();
    return ok;
}

} // namespace orvex
