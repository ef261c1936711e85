// The undo history of an editor, over snapshots of its model's state: each step holds the state
// before and after one edit. It knows nothing of windows or MIDI; the editor restores the state
// it is handed through its model and sends what the model returns.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace orvex {

// Steps an editor keeps before the oldest is forgotten.
inline constexpr std::size_t kUndoLimit = 200;

template <typename State>
class EditHistory {
public:
    explicit EditHistory(std::size_t limit = kUndoLimit) : limit_(limit == 0 ? 1 : limit) {}

    // A finished edit. With `mergeKey` > 0 it joins the step in progress of the same key (one
    // value drag is one step: the state before the drag, the state after its last move); the
    // step stays open for the next edit of that key until EndEdit, an undo or a save. Steps
    // undone before are dropped; a saved state among them can no longer be reached.
    void Record(State before, State after, std::string label, int mergeKey = 0) {
        if (mergeKey > 0 && mergeKey == openKey_ && index_ == steps_.size() && index_ > 0) {
            steps_.back().after = std::move(after);
            return;
        }
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(index_), steps_.end());
        if (clean_ && *clean_ > index_) {
            clean_.reset();
        }
        steps_.push_back({std::move(before), std::move(after), std::move(label)});
        ++index_;
        openKey_ = mergeKey;
        while (steps_.size() > limit_) {
            steps_.pop_front();
            --index_;
            clean_ = clean_ && *clean_ > 0 ? std::optional<std::size_t>(*clean_ - 1) : std::nullopt;
        }
    }

    // The state to put back for one step back or forward; null when there is none.
    const State* Undo() {
        openKey_ = 0;
        if (index_ == 0) {
            return nullptr;
        }
        --index_;
        return &steps_[index_].before;
    }
    const State* Redo() {
        openKey_ = 0;
        if (index_ == steps_.size()) {
            return nullptr;
        }
        return &steps_[index_++].after;
    }

    // The edit in progress (an open merging step of `mergeKey`) is taken back: the step goes and
    // the state before it is returned, for the editor to restore. Nothing when that edit made no
    // step yet (nothing to put back).
    std::optional<State> RollBack(int mergeKey) {
        if (mergeKey <= 0 || mergeKey != openKey_ || index_ == 0 || index_ != steps_.size()) {
            return std::nullopt;
        }
        openKey_ = 0;
        --index_;
        State before = std::move(steps_.back().before);
        steps_.pop_back();
        return before;
    }
    // The merging step is finished; the next edit is a step of its own.
    void EndEdit() { openKey_ = 0; }
    bool EditInProgress(int mergeKey) const {
        return mergeKey > 0 && mergeKey == openKey_ && index_ > 0;
    }

    bool CanUndo() const { return index_ > 0; }
    bool CanRedo() const { return index_ < steps_.size(); }
    std::string UndoLabel() const { return CanUndo() ? steps_[index_ - 1].label : std::string(); }
    std::string RedoLabel() const { return CanRedo() ? steps_[index_].label : std::string(); }
    // Steps kept, and how many of them are done.
    std::size_t Count() const { return steps_.size(); }
    std::size_t Index() const { return index_; }

    // The saved state is the one reached now; the mark is not part of any state, so undoing
    // past it reads as changed and redoing back to it as clean again.
    void MarkClean() {
        clean_ = index_;
        openKey_ = 0;
    }
    bool IsClean() const { return clean_ && *clean_ == index_; }

    std::size_t Limit() const { return limit_; }
    void SetLimit(std::size_t limit) {
        limit_ = limit == 0 ? 1 : limit;
        while (steps_.size() > limit_ && index_ > 0) {
            steps_.pop_front();
            --index_;
            clean_ = clean_ && *clean_ > 0 ? std::optional<std::size_t>(*clean_ - 1) : std::nullopt;
        }
    }

    // A new history (another image was loaded): nothing to undo, and clean.
    void Clear() {
        steps_.clear();
        index_ = 0;
        clean_ = 0;
        openKey_ = 0;
    }

private:
    struct Step {
        State before;
        State after;
        std::string label;
    };
    std::deque<Step> steps_;
    std::size_t index_ = 0;
    std::optional<std::size_t> clean_ = 0;
    std::size_t limit_;
    int openKey_ = 0;
};

} // namespace orvex
