// An editor's send with a progress bar: its messages one at a time through the session's paced
// sender, while its window is disabled and its progress box shown.
#pragma once

#include "engine/session/paced_send.h"
#include "engine/sysex/bytes.h"

class QProgressBar;
class QWidget;

namespace orvex {

class EditorHost;

// Sends whole messages (bytes after the last F7 never go out), each more than SendDelay ms
// after the one before and after the start. Only while idle (the mode is EditorSending
// meanwhile); a MIDI error stops it after the failing message. Either way the mode, the box and
// the window come back as after a complete send. `refused` when nothing could be started.
PacedSendResult SendWithProgress(EditorHost& host, ByteView messages, QWidget* progressBox,
                                 QProgressBar* bar);

} // namespace orvex
