// Knobs on the editors' parameters.
#include "app/common/knob_desk.h"

#include <algorithm>

namespace orvex {

// Turns controller messages into parameter edits of the front-most editor of a mapping's kind.
// Take either completes a pending learn or stores the knob's newest position and marks it due;
// Flush later hands each due position to the editors, called by InputPassEnded or, failing that,
// by a zero timer. Messages of one knob that follow closely share a gesture number, which
// EndGesture closes once the knob rests or a late message shows that it had. Targets are held as
// plain pointers, so an editor must unregister before it is destroyed.
KnobDesk::KnobDesk(Session& session, Dialogs& dialogs, QObject* parent)
    : QObject(parent), session_(session), dialogs_(dialogs) {
    clock_.start();
}

KnobDesk::~KnobDesk() = default;

void KnobDesk::Register(KnobTarget* target) {
    // Only the order changes: a window raised while it learns goes on learning.
    std::erase(targets_, target);
    targets_.push_back(target);
}

// A learning target is dropped without a LearnEnded call, since this may run while the window is
// going away.
void KnobDesk::Unregister(KnobTarget* target) {
    std::erase(targets_, target);
    if (learner_ == target) {
        learner_ = nullptr;
    }
}

void KnobDesk::Raise(KnobTarget* target) {
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) {
        Register(target);
    }
}

// Searches from the back because the front-most target is last; null when no editor of that kind
// is open, and the knob then sets nothing.
KnobTarget* KnobDesk::FrontOf(MapEditor editor) const {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if ((*it)->KnobEditor() == editor) {
            return *it;
        }
    }
    return nullptr;
}

// Ending the earlier learning first tells its window, so at most one target waits at a time.
// Controller and channel stay 0 as placeholders until Take fills them in.
void KnobDesk::Learn(KnobTarget* target, const MappedParam& param, const std::string& name) {
    CancelLearn();
    learner_ = target;
    learning_ = ControllerMapping{0, 0, target->KnobEditor(), param, name};
}

void KnobDesk::CancelLearn() {
    // The learner is cleared before it is told, so a call back into the desk from LearnEnded finds
    // no learning left to cancel.
    if (KnobTarget* was = std::exchange(learner_, nullptr)) {
        was->LearnEnded(std::nullopt);
    }
}

void KnobDesk::Forget(MapEditor editor, const MappedParam& param) {
    if (learner_ != nullptr && learning_.editor == editor && learning_.param == param) {
        CancelLearn();
    }
    // Works on its own list, because each pass of the loop removes an entry from the configuration
    // that Map() reads.
    const std::vector<ControllerMapping> mapped = Map().FindParam(editor, param);
    for (const ControllerMapping& m : mapped) {
        (void)ForgetControllerMapping(session_.EditConfiguration(), m.controller, m.channel,
                                      m.editor, dialogs_);
    }
    if (!mapped.empty()) {
        emit mappingsChanged();
    }
}

void KnobDesk::Remove(const ControllerMapping& mapping) {
    (void)ForgetControllerMapping(session_.EditConfiguration(), mapping.controller, mapping.channel,
                                  mapping.editor, dialogs_);
    emit mappingsChanged();
}

// Example: 0x4007B2 has status 0xB2, a control change on channel 2 (counted from 0), controller 7,
// position 64. False leaves the message to the caller to pass on.
bool KnobDesk::Take(std::uint32_t message) {
    const unsigned status = message & 0xFF;
    if ((status & 0xF0) != 0xB0) {
        return false;
    }
    const int controller = static_cast<int>((message >> 8) & 0x7F);
    const int position = static_cast<int>((message >> 16) & 0x7F);
    const int channel = static_cast<int>(status & 0x0F);
    if (controller >= kMappableControllers) {
        return false;
    }
    // A learned message only makes the mapping; its position isn't applied to the parameter.
    // Learning comes before the mapping lookup, so a knob that is already mapped can be learned
    // again.
    if (learner_ != nullptr) {
        ControllerMapping made = learning_;
        made.controller = controller;
        made.channel = channel;
        KnobTarget* target = std::exchange(learner_, nullptr);
        (void)StoreControllerMapping(session_.EditConfiguration(), made, dialogs_);
        target->LearnEnded(made);
        emit mappingsChanged();
        return true;
    }
    if (Map().Find(controller, channel).empty()) {
        return false;
    }
    // Channel 2 and controller 7 give key 263; Flush gets them back as 263 % 128 = 7 and 263 / 128
    // = 2.
    Knob& knob = knobs_[channel * 128 + controller];
    const qint64 now = clock_.elapsed();
    // The time between messages decides, not the timer: a busy window may see it late.
    if (knob.gesture != 0 && now - knob.lastMs >= kGestureGapMs) {
        // The waiting position belongs to the old gesture, so it must go out before that gesture
        // is closed. After a message at 1000 ms, one at 1499 continues the gesture and one at 1500
        // starts a new one.
        if (knob.due) {
            Flush();
        }
        EndGesture(knob);
    }
    if (knob.gesture == 0) {
        // Counting up before use keeps gesture numbers above 0, the value that means no open
        // gesture.
        knob.gesture = ++gestureSerial_;
    }
    if (!knob.rest) {
        knob.rest = std::make_unique<QTimer>();
        knob.rest->setSingleShot(true);
        const int id = channel * 128 + controller;
        // The timer captures the key and looks its knob up again when it fires. A position still
        // due goes out first, so the editors get it before the gesture's end.
        connect(knob.rest.get(), &QTimer::timeout, this, [this, id] {
            Knob& k = knobs_[id];
            if (k.due) {
                Flush();
            }
            EndGesture(k);
        });
    }
    knob.rest->start(kGestureGapMs);
    knob.lastMs = now;
    knob.position = position;
    knob.due = true;
    // One queued flush serves every message until it runs. If InputPassEnded flushes earlier, the
    // flag is down and the timer does nothing.
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            if (flushQueued_) {
                Flush();
            }
        });
    }
    return true;
}

void KnobDesk::InputPassEnded() {
    if (flushQueued_) {
        Flush();
    }
}

// A knob that has sent nothing yet counts as resting; find, unlike operator[], adds no entry for
// it.
bool KnobDesk::Resting(int controller, int channel) const {
    const auto it = knobs_.find(channel * 128 + controller);
    return it == knobs_.end() || it->second.gesture == 0;
}

void KnobDesk::Flush() {
    // Lowered before the editors are called, so a message taken during those calls can queue a
    // flush of its own.
    flushQueued_ = false;
    for (auto& [id, knob] : knobs_) {
        if (!knob.due) {
            continue;
        }
        knob.due = false;
        for (const ControllerMapping& m : Map().Find(id % 128, id / 128)) {
            if (KnobTarget* target = FrontOf(m.editor)) {
                (void)target->TurnKnob(m.param, knob.position, knob.gesture);
            }
        }
    }
}

void KnobDesk::EndGesture(Knob& knob) {
    if (knob.gesture == 0) {
        return;
    }
    const int gesture = std::exchange(knob.gesture, 0);
    if (knob.rest) {
        knob.rest->stop();
    }
    // Walks a copy, because a target may raise or unregister itself in the call and so change
    // targets_.
    for (KnobTarget* target : std::vector<KnobTarget*>(targets_)) {
        target->KnobGestureEnded(gesture);
    }
}

} // namespace orvex
