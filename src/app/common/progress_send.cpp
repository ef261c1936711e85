// The progress box, the disabled window and the event loop around the paced sender.
#include "app/common/progress_send.h"

#include "app/common/editor_host.h"
#include "app/common/event_wait.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

namespace orvex {

// Wraps the session's paced sender in the visible side of a send: bar reset, box shown, window
// disabled, and all of it undone afterwards. The sender works through three hooks, which send a
// piece, report progress and wait; the last two let events run, so the window keeps repainting
// during the send.
PacedSendResult SendWithProgress(EditorHost& host, ByteView messages, QWidget* progressBox,
                                 QProgressBar* bar) {
    Session& session = host.SharedSession();
    // Checked before any widget is touched, so a refused send leaves the window as it was.
    if (messages.empty() || !session.Idle()) {
        PacedSendResult refused;
        refused.refused = true;
        return refused;
    }
    if (bar != nullptr) {
        bar->setRange(0, 1000);
        bar->setValue(0);
    }
    QWidget* holder = progressBox != nullptr ? progressBox->window() : nullptr;
    if (progressBox != nullptr) {
        progressBox->show();
    }
    if (holder != nullptr) {
        // Events run during the send, so the disabled window keeps the user from editing or
        // starting another send from it.
        holder->setEnabled(false);
    }
    MidiLink& midi = host.Midi();
    PacedSendHooks hooks;
    hooks.send = [&midi](ByteView piece) { return midi.SendLong(piece); };
    hooks.progress = [bar](std::size_t sent, std::size_t total) {
        if (bar != nullptr) {
            // The bar counts in thousandths whatever the message size: 128 of 512 bytes gives 250.
            bar->setValue(
                static_cast<int>(1000.0 * static_cast<double>(sent) / static_cast<double>(total)));
        }
        QCoreApplication::processEvents();
    };
    hooks.wait = WaitLettingEventsRun;
    const PacedSendResult result = session.SendPaced(messages, TransferMode::EditorSending,
                                                     session.MessageSendOptions(), hooks);
    if (progressBox != nullptr) {
        progressBox->hide();
    }
    if (holder != nullptr) {
        holder->setEnabled(true);
    }
    return result;
}

} // namespace orvex
