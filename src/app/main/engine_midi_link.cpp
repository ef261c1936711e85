// Posting MIDI input to the UI thread and waiting for answers with the event loop running.
#include "app/main/engine_midi_link.h"

#include "app/common/event_wait.h"

#include <QMetaObject>

namespace orvex {

EngineMidiLink::EngineMidiLink(Midi& midi, QObject* parent) : QObject(parent), midi_(midi) {
    midi_.onInputPending = [this] {
        if (!posted_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    posted_ = false;
                    midi_.ProcessInput();
                    if (onInputPassEnded) {
                        onInputPassEnded();
                    }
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
    midi_.onControllerData = [this](std::uint32_t m) {
        if (onControllerData) {
            onControllerData(m);
        }
    };
}

EngineMidiLink::~EngineMidiLink() {
    midi_.onInputPending = nullptr;
    midi_.onShortData = nullptr;
    midi_.onLongData = nullptr;
    midi_.onControllerData = nullptr;
}

std::vector<std::string> EngineMidiLink::InputDeviceNames() const {
    return midi_.Devices().inputDeviceCaps;
}

std::vector<std::string> EngineMidiLink::OutputDeviceNames() const {
    return midi_.Devices().outputDeviceCaps;
}

bool EngineMidiLink::RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                                   Bytes& answer) {
    // The caller holds the session's lock for the whole exchange; the engine's own idle check
    // runs on a mode of this call alone. Sleeping a couple of milliseconds per pass keeps the
    // wait off the processor while timers, clicks and the posted input still run.
    TransferMode exchange = TransferMode::Idle;
    const bool ok = midi_.RequestAnswer(request, expectedLength, quick, exchange,
                                        [] { WaitLettingEventsRun(2); });
    answer = midi_.AnswerData();
    return ok;
}

} // namespace orvex
