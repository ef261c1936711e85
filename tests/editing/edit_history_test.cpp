// The editors' undo history without any window: steps over snapshots, the clean mark kept
// outside them, merging drags and taking one back, and the limit.
#include "engine/editing/edit_history.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// States are plain numbers here: what matters is which one comes back.
using History = EditHistory<int>;

TEST(EditHistoryTest, UndoAndRedoHandBackTheStatesAroundEachStep) {
    History h;
    EXPECT_EQ(h.Undo(), nullptr);
    h.Record(0, 1, "one");
    h.Record(1, 2, "two");
    EXPECT_EQ(h.UndoLabel(), "two");
    ASSERT_NE(h.Undo(), nullptr);
    EXPECT_EQ(*h.Undo(), 0) << "two steps back: the state before the first";
    EXPECT_EQ(h.Undo(), nullptr);
    EXPECT_EQ(h.RedoLabel(), "one");
    EXPECT_EQ(*h.Redo(), 1);
    // A new step after an undo drops the steps that were undone.
    h.Record(1, 5, "five");
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.Count(), 2u);
    EXPECT_EQ(*h.Undo(), 1);
}

TEST(EditHistoryTest, TheCleanMarkIsAPlaceInTheHistoryNotAState) {
    History h;
    EXPECT_TRUE(h.IsClean());
    h.Record(0, 1, "edit");
    EXPECT_FALSE(h.IsClean());
    h.MarkClean(); // saved with 1
    EXPECT_TRUE(h.IsClean());
    ASSERT_NE(h.Undo(), nullptr);
    EXPECT_FALSE(h.IsClean()) << "undo after save: the file holds the edit, the window does not";
    ASSERT_NE(h.Redo(), nullptr);
    EXPECT_TRUE(h.IsClean()) << "redo back to the saved state";
    // Undo past the save, then another edit: the saved state can no longer be reached.
    ASSERT_NE(h.Undo(), nullptr);
    h.Record(0, 7, "other");
    EXPECT_FALSE(h.IsClean());
    ASSERT_NE(h.Undo(), nullptr);
    EXPECT_FALSE(h.IsClean());
}

TEST(EditHistoryTest, ADragIsOneStepAndCanBeTakenBack) {
    History h;
    h.Record(0, 1, "before the drag");
    h.Record(1, 2, "drag", 7);
    h.Record(2, 3, "drag", 7);
    h.Record(3, 4, "drag", 7);
    EXPECT_EQ(h.Count(), 2u) << "the moves of one drag merge";
    EXPECT_TRUE(h.EditInProgress(7));
    // Escape: back to the value before the drag, and the drag leaves no step.
    const std::optional<int> back = h.RollBack(7);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, 1);
    EXPECT_EQ(h.Count(), 1u);
    EXPECT_FALSE(h.CanRedo());
    EXPECT_FALSE(h.RollBack(7).has_value()) << "nothing left to take back";

    // A finished drag is a step like any other; the next drag is a new one.
    h.Record(1, 2, "drag", 8);
    h.EndEdit();
    EXPECT_FALSE(h.RollBack(8).has_value());
    h.Record(2, 3, "drag", 8);
    EXPECT_EQ(h.Count(), 3u) << "after EndEdit the same key starts a new step";
    EXPECT_EQ(*h.Undo(), 2);
    EXPECT_EQ(*h.Undo(), 1);
}

TEST(EditHistoryTest, UnmergedEditsAndOtherKeysStayApart) {
    History h;
    h.Record(0, 1, "a", 3);
    h.Record(1, 2, "b", 4);
    h.Record(2, 3, "c");
    h.Record(3, 4, "d");
    EXPECT_EQ(h.Count(), 4u);
    EXPECT_FALSE(h.RollBack(4).has_value()) << "key 4's step is no longer the newest";
}

TEST(EditHistoryTest, TheLimitForgetsTheOldestStepsAndTheirCleanMark) {
    History h(3);
    h.MarkClean(); // the state as loaded
    for (int i = 0; i < 5; ++i) {
        h.Record(i, i + 1, "step " + std::to_string(i + 1));
    }
    EXPECT_EQ(h.Count(), 3u);
    EXPECT_EQ(*h.Undo(), 4);
    EXPECT_EQ(*h.Undo(), 3);
    EXPECT_EQ(*h.Undo(), 2);
    EXPECT_EQ(h.Undo(), nullptr) << "steps 1 and 2 are forgotten";
    EXPECT_FALSE(h.IsClean()) << "the loaded state went with them";

    h.Clear();
    EXPECT_TRUE(h.IsClean());
    EXPECT_EQ(h.Count(), 0u);
    EXPECT_EQ(History().Limit(), kUndoLimit);
}

} // namespace
} // namespace orvex
