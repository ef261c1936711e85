// Hardware knobs on the editors' parameters: learning a knob for the parameter an editor shows,
// the mappings of the configuration, and a controller message turned into an edit of the editor
// in front of its kind. The main window hands it every short message of the controller input
// and of the instrument's input; what it takes is not passed through.
#pragma once

#include "engine/config/controller_map.h"
#include "engine/session/session.h"
#include "engine/sysex/dialogs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

// An editor window as the knobs see it.
class KnobTarget {
public:
    virtual ~KnobTarget() = default;
    virtual MapEditor KnobEditor() const = 0;
    // Sets `param` from the knob's position (0..127) as one step of knob gesture `gesture`
    // (> 0); false when the window has no such parameter now.
    virtual bool TurnKnob(const MappedParam& param, int position, int gesture) = 0;
    // The knob rested: gesture `gesture` is one finished undo step.
    virtual void KnobGestureEnded(int gesture) = 0;
    // The learning this window asked for ended: the mapping made, or nothing when it was given
    // up (another window learns, the parameter was forgotten).
    virtual void LearnEnded(const std::optional<ControllerMapping>& mapping) = 0;
};

class KnobDesk : public QObject {
    Q_OBJECT
public:
    // Messages of one knob less than this far apart are one gesture, one undo step.
    static constexpr int kGestureGapMs = 500;

    // The mappings are the session's configuration's; changes are written to its file, a
    // failure said through `dialogs`.
    KnobDesk(Session& session, Dialogs& dialogs, QObject* parent = nullptr);
    ~KnobDesk() override;

    // Open editors; the one raised last of a kind is the one its knobs set.
    void Register(KnobTarget* target);
    void Unregister(KnobTarget* target);
    void Raise(KnobTarget* target);

    // The next controller message maps its number and channel to `param` of `target`'s kind.
    void Learn(KnobTarget* target, const MappedParam& param, const std::string& name);
    void CancelLearn();
    KnobTarget* Learner() const { return learner_; }
    // Removes every mapping to `param`, or one mapping.
    void Forget(MapEditor editor, const MappedParam& param);
    void Remove(const ControllerMapping& mapping);
    const ControllerMap& Map() const { return session_.Configuration().controllerMap; }

    // A short message (status in the low byte): true when it was a knob's (learned or mapped).
    // What is taken goes to the editors at the end of the input pass, or at the next turn of
    // the event loop when no pass end is told.
    bool Take(std::uint32_t message);
    // The input pass that handed messages to Take is over: the latest knob positions go to the
    // editors now, ahead of the repaints and layouts already queued, so a knob's DT1 never waits
    // for the window to draw the previous one.
    void InputPassEnded();
    // No gesture of that knob is open (it has rested kGestureGapMs since its last message).
    bool Resting(int controller, int channel) const;

signals:
    void mappingsChanged();

private:
    struct Knob {
        int gesture = 0;
        qint64 lastMs = -1;
        int position = 0;
        bool due = false; // a position not handed to the editors yet
        std::unique_ptr<QTimer> rest;
    };
    // What arrived since the last pass, the latest position of each knob: what the wire and the
    // window can carry, the rest is superseded.
    void Flush();
    void EndGesture(Knob& knob);
    KnobTarget* FrontOf(MapEditor editor) const;

    Session& session_;
    Dialogs& dialogs_;
    std::vector<KnobTarget*> targets_; // the front-most last
    KnobTarget* learner_ = nullptr;
    ControllerMapping learning_;
    std::map<int, Knob> knobs_; // by channel * 128 + controller
    int gestureSerial_ = 0;
    bool flushQueued_ = false;
    QElapsedTimer clock_;
};

} // namespace orvex
