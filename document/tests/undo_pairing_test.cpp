#include "document/undo_pairing.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

using Tags = CUndoStepTags;

TEST(UndoStepTags, FollowRegistrationUndoAndRedo) {
  Tags t;
  t.Registered(5, 1, 0);
  t.Registered(6, 2, 0);
  EXPECT_EQ(t.NewestUndo(), 6);
  t.Undone(true, 1, 1);
  EXPECT_EQ(t.NewestUndo(), 5);
  EXPECT_EQ(t.NewestRedo(), 6);
  t.Redone(true, 2, 0);
  EXPECT_EQ(t.NewestUndo(), 6);
  EXPECT_EQ(t.NewestRedo(), Tags::kUnknownStep);
  // A registration forgets what could be redone.
  t.Undone(true, 1, 1);
  t.Registered(6, 2, 0);
  EXPECT_EQ(t.RedoTagCount(), 0);
}

TEST(UndoStepTags, ListsLimitedAtTheOldEndAndRecordsWithoutRedo) {
  Tags t;
  for (int32_t step = 1; step <= 5; ++step) t.Registered(step, step < 3 ? step : 3, 0);
  // The manager kept three records: the newest three tags stay.
  EXPECT_EQ(t.UndoTagCount(), 3);
  t.Undone(true, 2, 1);
  EXPECT_EQ(t.NewestRedo(), 5);
  // An undo that could not keep a redo record moves no tag over.
  t.Undone(false, 1, 1);
  EXPECT_EQ(t.NewestUndo(), 3);
  EXPECT_EQ(t.NewestRedo(), 5);
  // The newest undo record dropped without being applied.
  t.DroppedNewestUndo(0, 1);
  EXPECT_EQ(t.UndoTagCount(), 0);
  // Records the document did not register are unknown and never agree.
  t.Sync(2, 1);
  EXPECT_EQ(t.NewestUndo(), Tags::kUnknownStep);
  t.Clear();
  EXPECT_EQ(t.UndoTagCount() + t.RedoTagCount(), 0);
}

}  // namespace
}  // namespace kp
