// Waiting in the UI thread with the event loop running: MIDI input, timers and clicks are served
// while a send pauses between pieces or a request waits for its answer.
#pragma once

namespace orvex {

// Runs the event loop for about `ms` milliseconds (a precise timer); 0 or less only handles
// what is pending.
void WaitLettingEventsRun(int ms);

} // namespace orvex
