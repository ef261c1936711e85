// The one undo command of the editors: an edit applied through the editor's model, undone by
// putting the state before it back. Commands of one drag (same drag id) merge into one step.
#pragma once

#include <QUndoCommand>

#include <optional>

namespace orvex {

// Target is the editor window; it provides
//   State Snapshot() const;             the model's whole edit state
//   void ApplyEdit(const Edit& edit);   Apply through the model, refresh, send when linked
//   void RestoreState(const State& s);  Restore through the model, refresh, send when linked
template <typename Target, typename Edit, typename State>
class EditCommand : public QUndoCommand {
public:
    static constexpr int kMergeId = 0x4F52; // one id for all: the drag id decides

    // A new edit; `dragId` > 0 merges with the previous command of the same drag.
    EditCommand(Target& target, Edit edit, const QString& text, int dragId = 0)
        : QUndoCommand(text), target_(target), edit_(std::move(edit)), dragId_(dragId) {}
    // An edit the window has already made (a dropped patch): only its states.
    EditCommand(Target& target, State before, State after, const QString& text)
        : QUndoCommand(text), target_(target), before_(std::move(before)), after_(std::move(after)),
          applied_(true) {}

    void redo() override {
        if (applied_) {
            // Pushing runs redo once: the edit has just been made, so there is nothing to do.
            applied_ = false;
            return;
        }
        if (!after_) {
            before_ = target_.Snapshot();
            target_.ApplyEdit(*edit_);
            after_ = target_.Snapshot();
            return;
        }
        target_.RestoreState(*after_);
    }
    void undo() override { target_.RestoreState(*before_); }

    int id() const override { return dragId_ > 0 ? kMergeId : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* o = dynamic_cast<const EditCommand*>(other);
        if (o == nullptr || o->dragId_ != dragId_) {
            return false;
        }
        after_ = o->after_;
        return true;
    }

private:
    Target& target_;
    std::optional<Edit> edit_;
    std::optional<State> before_;
    std::optional<State> after_;
    int dragId_ = 0;
    bool applied_ = false;
};

} // namespace orvex
