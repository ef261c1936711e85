// An editor window over one engine model and its undo history: every edit goes through Commit
// (the model's Apply, one undo step when it changed anything, the window's refresh and the
// linked send), undo and redo restore the model's snapshots.
#pragma once

#include "app/editors/editor_window.h"
#include "engine/editing/edit_history.h"
#include "engine/editing/editor_model.h"

#include <optional>
#include <utility>

namespace orvex {

template <EditorModel Model>
class ModelEditor : public EditorWindow {
public:
    using Edit = typename Model::EditType;
    using State = typename Model::StateType;
    using Change = typename Model::ChangeType;

    bool IsChanged() const override { return model_.IsChanged(); }

protected:
    ModelEditor(EditorHost& host, EditorLinks links, EditorTraits traits, Model model,
                QWidget* parent)
        : EditorWindow(host, std::move(links), std::move(traits), parent),
          model_(std::move(model)) {}

    // The window shows what a change did; it ends with SendLinked(change).
    virtual void ShowChange(const Change& change) = 0;
    // Puts a state back (undo, redo, a drag taken back).
    virtual void RestoreState(const State& state) { ShowChange(model_.Restore(state)); }

    // The one way a window edits. `mergeKey` > 0: a step of the drag of that key.
    Change Commit(const Edit& edit, const QString& label, int mergeKey = 0) {
        State before = model_.State();
        Change change = model_.Apply(edit);
        if (change.applied) {
            State after = model_.State();
            if (!(after == before)) {
                history_.Record(std::move(before), std::move(after), label.toStdString(), mergeKey);
            }
        }
        ShowChange(change);
        HistoryChanged();
        return change;
    }
    // An edit the window made itself (a drop that loads): one step from `before` to now.
    void RecordStep(State before, const QString& label) {
        State after = model_.State();
        if (!(after == before)) {
            history_.Record(std::move(before), std::move(after), label.toStdString());
        }
        HistoryChanged();
    }
    // Another image: a new history, clean.
    void NewHistory() {
        history_.Clear();
        HistoryChanged();
    }

    bool UndoStep() override {
        const State* s = history_.Undo();
        if (s == nullptr) {
            return false;
        }
        RestoreState(*s);
        return true;
    }
    bool RedoStep() override {
        const State* s = history_.Redo();
        if (s == nullptr) {
            return false;
        }
        RestoreState(*s);
        return true;
    }
    bool RollBackEdit(int mergeKey) override {
        const std::optional<State> s = history_.RollBack(mergeKey);
        if (!s) {
            return false;
        }
        RestoreState(*s);
        return true;
    }
    void EndEdit() override { history_.EndEdit(); }
    int HistoryCount() const override { return static_cast<int>(history_.Count()); }
    bool HistoryClean() const override { return history_.IsClean(); }
    void MarkHistoryClean() override { history_.MarkClean(); }
    bool CanUndoStep() const override { return history_.CanUndo(); }
    bool CanRedoStep() const override { return history_.CanRedo(); }
    QString UndoText() const override { return QString::fromStdString(history_.UndoLabel()); }
    QString RedoText() const override { return QString::fromStdString(history_.RedoLabel()); }

    Model model_;
    EditHistory<State> history_;
};

} // namespace orvex
