/*
 * Exercises bounded lists of undo records and the manager that moves records between an undo list
 * and a redo list, using small tiled images. A save widens its rect to the 32-pixel tile grid,
 * stores those tiles as the newest undo record and empties the redo list. An undo or redo takes
 * the newest record, puts its tiles back and files a record of the replaced pixels on the opposite
 * list, so saves have to come before the change they protect. The later tests limit memory to
 * check that a failed save or step leaves the image and both lists as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/undo.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "testing/document/undo_test_support.h"
#include "testing/raster/fake_host.h"
#include "raster/texts.h"

using namespace kp;
using namespace kp::undotest;

namespace {

// A stand-in record: a light attribute record or a heavy list record
// carrying an id in ValueA.
std::unique_ptr<CUndoData> Record(int32_t id, uint8_t kind = ukDensity) {
  auto r = std::make_unique<CUndoData>();
  // The class is looked up from the kind, so the two always agree. No tiles are attached, which
  // means a record made here can count as heavy through its kind alone.
  r->SetValues(1, -1, 0, 0, 0, id, kind, UndoKindClass(kind));
  return r;
}

std::vector<int32_t> Ids(const CUndoList& list) {  // newest first
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list.Count(); ++i) ids.push_back(list.Get(i)->ValueA);
  return ids;
}

}  // namespace

// ---- lists -----------------------------------------------------------------------------

TEST(UndoList, BoundedPushDropsTheOldest) {
  CUndoList list(2, false);
  EXPECT_EQ(list.Capacity(), 4);  // max(depth, 4)
  // Six pushes into four places push out ids 1 and 2, and no push is refused.
  for (int32_t id = 1; id <= 6; ++id) list.Push(Record(id));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{6, 5, 4, 3}));

  // With the second argument true the same depth no longer bounds the list, so all six records
  // stay.
  CUndoList growable(2, true);
  for (int32_t id = 1; id <= 6; ++id) growable.Push(Record(id));
  EXPECT_EQ(growable.Count(), 6);
}

TEST(UndoList, TakeFreeAndClear) {
  CUndoList list(8, false);
  for (int32_t id = 1; id <= 4; ++id) list.Push(Record(id));
  // Index 0 is the newest, so with ids 4, 3, 2, 1 in the list index 1 is id 3. The caller owns the
  // record taken, and the older ones move up by one index.
  std::unique_ptr<CUndoData> taken = list.Take(1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->ValueA, 3);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{4, 2, 1}));
  // Three records remain, at indexes 0 to 2, so 3 is just past the end. An index out of range
  // gives a null record or false and leaves the list unchanged.
  EXPECT_FALSE(list.Take(3));
  EXPECT_FALSE(list.FreeAt(-1));
  EXPECT_TRUE(list.DropOldest());
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(list.Get(2), nullptr);
  // Clear returns how many records it removed, here ids 4 and 2.
  EXPECT_EQ(list.Clear(), 2);
  EXPECT_TRUE(list.Empty());
  EXPECT_FALSE(list.DropOldest());
}

TEST(UndoList, HeavyRecordsAreThoseWithTilesOrOfAHeavyKind) {
  CUndoList list(8, true);
  list.Push(Record(1, ukDensity));
  list.Push(Record(2, ukNewLayer));   // holds a layer
  list.Push(Record(3, ukMoveLayer));  // positions only
  TRectXYWH rect{0, 0, 10, 10};
  list.Push(CUndoData::CreateRect(7, ukStroke, rect));
  // The new-layer record counts for its kind and the stroke record for its tiles. Density and
  // move-layer records have neither and are left out.
  EXPECT_EQ(CountHeavyRecords(list), 2);
}

// ---- the base manager ------------------------------------------------------------------

TEST(UndoMngr, DepthEightKeepsTheNewestEightAndForgetsRedo) {
  fakes::ScopedFakeHost host;
  CBlockVMTC image(256, 256);
  CUndoMngr undo(8, 8);
  for (int32_t i = 0; i < 10; ++i) {
    undo.PushRedo(Record(i));  // something to redo, which the save forgets
    ASSERT_TRUE(undo.SaveRectKind(i, 100 + i, ukStroke, {i * 20, 0, 10, 10}, image));
    EXPECT_EQ(undo.RedoCount(), 0);
  }
  ASSERT_EQ(undo.UndoCount(), 8);
  // The ten saves carry serials 100 to 109. Depth 8 drops 100 and 101, leaving 109 at index 0 and
  // 102 at index 7.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(undo.UndoList().Get(i)->LayerSerial, 109 - i);
}

TEST(UndoMngr, SmallDepthTrimsBackAfterEachSave) {
  CBlockVMTC image(64, 64);
  CUndoMngr undo(2, 2);
  for (int32_t i = 0; i < 4; ++i) undo.PushUndo(Record(i));
  EXPECT_EQ(undo.UndoCount(), 4);  // the list's capacity, 4
  undo.PushUndo(Record(9));
  EXPECT_EQ(undo.UndoCount(), 4);
  // PushUndo is bounded just by the list's capacity, whereas a save also trims to the manager's
  // depth. The four records plus the new one therefore end as two.
  ASSERT_TRUE(undo.SaveRect(0, 1, {0, 0, 8, 8}, image));
  EXPECT_EQ(undo.UndoCount(), 2);
}

TEST(UndoMngr, DepthZeroSavesNothing) {
  CBlockVMTC image(64, 64);
  CUndoMngr undo(0, 0);
  EXPECT_FALSE(undo.IsEnabled());
  EXPECT_FALSE(undo.SaveRect(0, 1, {0, 0, 8, 8}, image));
  EXPECT_EQ(undo.UndoCount(), 0);
}

TEST(UndoMngr, RectsAreWidenedToTheTileGrid) {
  const struct {
    TRectXYWH in, out;
  } cases[] = {
      {{40, 10, 30, 30}, {32, 0, 64, 64}},
      {{0, 0, 1, 1}, {0, 0, 32, 32}},
      {{31, 31, 2, 2}, {0, 0, 64, 64}},
      {{64, 96, 32, 32}, {64, 96, 32, 32}},
      {{100, 5, 0, 0}, {96, 0, 32, 32}},
  };
  for (const auto& c : cases) {
    // CreateRect widens the rect it is handed in place, so the constant input is copied first.
    // Left and top go down to a multiple of 32, right and bottom go up: x from 40 to 70 becomes 32
    // to 96, a width of 64. An empty rect still gets the one tile that holds its corner.
    TRectXYWH rect = c.in;
    std::unique_ptr<CUndoData> record = CUndoData::CreateRect(5, ukFill, rect);
    EXPECT_EQ(rect, c.out);
    ASSERT_TRUE(record);
    {
      TRectXYWH got;
      record->GetRect(got);
      EXPECT_EQ(got, c.out);
      EXPECT_EQ(record->Kind, ukFill);
      EXPECT_EQ(record->LayerSerial, 5);
    }
  }
}

// The saved rect (40, 10, 30, 30) of a 1000 × 1000 image covers the 64 × 64
// pixels at (32, 0): undo puts exactly those back, and the record of what
// they replaced brings the change back at redo.
TEST(UndoMngr, PixelRecordUndoesAndRedoesItsTilesExactly) {
  CBlockVMTC image(1000, 1000);
  PaintPattern(image, {0, 0, 1000, 1000}, 1);
  const std::vector<uint32_t> before = Snapshot(image);
  CUndoMngr undo(8, 8);
  ASSERT_TRUE(undo.SaveRectKind(0, 42, ukStroke, {40, 10, 30, 30}, image));

  // The change: inside the widened rect, and beyond it (a neighbour tile
  // that the record does not hold).
  PaintPattern(image, {20, 0, 120, 70}, 2);
  const std::vector<uint32_t> after = Snapshot(image);

  TRectXYWH rect;
  ASSERT_TRUE(undo.UndoRect(image, rect));
  EXPECT_EQ(rect, (TRectXYWH{32, 0, 64, 64}));
  const std::vector<uint32_t> undone = Snapshot(image);
  // The second pattern reaches x = 139 and y = 69, so comparing columns 0 to 139 covers all the
  // pixels it touched.
  for (int32_t y = 0; y < 1000; y += 1)
    for (int32_t x = 0; x < 140; ++x) {
      // Outside the saved tiles the undo must leave the changed pixels alone, even though the same
      // paint call altered them.
      const bool saved = x >= 32 && x < 96 && y < 64;
      const size_t i = size_t(y) * 1000 + x;
      ASSERT_EQ(undone[i], saved ? before[i] : after[i]) << x << "," << y;
    }
  ASSERT_EQ(undo.RedoCount(), 1);
  EXPECT_EQ(undo.RedoList().Get(0)->Rect, (TRectXYWH{32, 0, 64, 64}));
  EXPECT_EQ(undo.RedoList().Get(0)->LayerSerial, 42);
  EXPECT_EQ(undo.RedoList().Get(0)->Kind, ukStroke);

  ASSERT_TRUE(undo.RedoRect(image, rect));
  // The whole image can match again because the pixels outside the record were still in their
  // changed state.
  EXPECT_EQ(Snapshot(image), after);
  EXPECT_EQ(undo.UndoCount(), 1);
  EXPECT_EQ(undo.RedoCount(), 0);
}

// A rect reaching past the block's top-left saves the tiles that exist.
TEST(UndoMngr, RectPartlyOutsideTheBlock) {
  CBlockVMTC image(100, 70);
  PaintPattern(image, {0, 0, 100, 70}, 8);
  const std::vector<uint32_t> before = Snapshot(image);
  CUndoMngr undo(8, 8);
  // Widening rounds towards minus infinity: -10 to 10 becomes -32 to 32. Rounding towards zero
  // would lose the negative part of the rect.
  ASSERT_TRUE(undo.SaveRect(0, 1, {-10, -10, 20, 20}, image));
  ASSERT_TRUE(undo.SaveRect(0, 1, {90, 60, 40, 40}, image));
  PaintPattern(image, {0, 0, 100, 70}, 9);
  const std::vector<uint32_t> after = Snapshot(image);
  TRectXYWH rect;
  // The last save comes back first. Its span 90 to 130 by 60 to 100 widens to 64 to 160 by 32 to
  // 128, well past the 100 × 70 image, and the reported rect is not clipped.
  ASSERT_TRUE(undo.UndoRect(image, rect));
  EXPECT_EQ(rect, (TRectXYWH{64, 32, 96, 96}));
  ASSERT_TRUE(undo.UndoRect(image, rect));
  EXPECT_EQ(rect, (TRectXYWH{-32, -32, 64, 64}));
  const std::vector<uint32_t> undone = Snapshot(image);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const bool saved = (x < 32 && y < 32) || (x >= 64 && y >= 32);
      const size_t i = size_t(y) * 100 + x;
      ASSERT_EQ(undone[i], saved ? before[i] : after[i]) << x << "," << y;
    }
  ASSERT_TRUE(undo.RedoRect(image, rect));
  ASSERT_TRUE(undo.RedoRect(image, rect));
  EXPECT_EQ(Snapshot(image), after);
}

TEST(UndoMngr, StepsOnEmptyListsChangeNothing) {
  CBlockVMTC image(64, 64);
  PaintPattern(image, {0, 0, 64, 64}, 3);
  const std::vector<uint32_t> before = Snapshot(image);
  CUndoMngr undo(8, 8);
  // Arbitrary values, there to show that a refused step does not write to the caller's rect.
  TRectXYWH rect{1, 2, 3, 4};
  EXPECT_FALSE(undo.UndoRect(image, rect));
  EXPECT_FALSE(undo.RedoRect(image, rect));
  EXPECT_EQ(Snapshot(image), before);
  EXPECT_EQ(rect, (TRectXYWH{1, 2, 3, 4}));
}

TEST(UndoMngr, ReplacementRecordsKeepTheEventStep) {
  CBlockVMTC image(64, 64);
  CUndoMngr undo(8, 8);
  ASSERT_TRUE(undo.SaveRect(0, 1, {0, 0, 8, 8}, image));
  // The step is set on the stored record itself. It has to survive two replacements, since undo
  // and redo each build a new record.
  undo.UndoList().Get(0)->EventStep = 17;
  TRectXYWH rect;
  ASSERT_TRUE(undo.UndoRect(image, rect));
  EXPECT_EQ(undo.RedoList().Get(0)->EventStep, 17);
  ASSERT_TRUE(undo.RedoRect(image, rect));
  EXPECT_EQ(undo.UndoList().Get(0)->EventStep, 17);
}

TEST(UndoMngr, AssignFromMakesIndependentCopies) {
  CBlockVMTC image(128, 64);
  PaintPattern(image, {0, 0, 128, 64}, 4);
  CUndoMngr source(8, 8);
  ASSERT_TRUE(source.SaveRect(0, 1, {0, 0, 40, 40}, image));
  ASSERT_TRUE(source.SaveRect(0, 1, {64, 0, 10, 10}, image));
  TRectXYWH rect;
  ASSERT_TRUE(source.UndoRect(image, rect));
  const std::vector<uint32_t> saved = Snapshot(image);

  CUndoMngr copy(2, 2);
  ASSERT_TRUE(copy.AssignFrom(source));
  EXPECT_EQ(copy.UndoDepth(), 8);
  EXPECT_EQ(copy.UndoCount(), 1);
  EXPECT_EQ(copy.RedoCount(), 1);
  EXPECT_EQ(copy.ByteSize(), source.ByteSize());
  // Emptying the source before the copy is used shows that the copy's records do not depend on it.
  source.ClearAll();

  PaintPattern(image, {0, 0, 128, 64}, 5);
  ASSERT_TRUE(copy.UndoRect(image, rect));
  EXPECT_EQ(rect, (TRectXYWH{0, 0, 64, 64}));
  // The snapshot is indexed with the image width of 128, although just the restored 64 × 64 pixels
  // are compared.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(image.GetPixel(x, y), saved[size_t(y) * 128 + x]);
}

TEST(UndoMngr, ByteSizeCountsTheSavedTiles) {
  CBlockVMTC image(256, 256);
  PaintPattern(image, {0, 0, 256, 256}, 6);  // every tile allocated
  CUndoMngr undo(8, 8);
  ASSERT_TRUE(undo.SaveRect(0, 1, {0, 0, 64, 32}, image));  // 2 tiles
  // The two tiles' pixels and the small bookkeeping of the block holding them.
  EXPECT_GE(undo.ByteSize(), 2 * 32 * 32 * 4);
  EXPECT_LE(undo.ByteSize(), 2 * 32 * 32 * 4 + 1024);
  auto light = std::make_unique<CUndoData>();
  EXPECT_EQ(light->ByteSize(), 0);
}

// A step that cannot have what it needs is refused before it changes
// anything: the record of the present tiles (which the other list needs),
// or a tile for the restore. The image and both lists stay as they were,
// one warning says why, and the step works once memory is back.
TEST(UndoMngr, StepWithoutMemoryIsRefusedWithNothingChanged) {
  const struct Case {
    const char* name;
    bool patternBefore;  // the pattern before the change (else after it)
    bool redo;
    bool noMemoryAtAll;  // else no 4 KB block (a tile)
    const char* warning;
  } cases[] = {
      {"undo, no record of the present", true, false, true, Text(TextId::UndoMemoryWarning)},
      {"undo, no tile for the restore", true, false, false, Text(TextId::TileMemoryWarning)},
      {"redo, no record of the present", true, true, false, Text(TextId::UndoMemoryWarning)},
      {"redo, no tile for the restore", false, true, false, Text(TextId::TileMemoryWarning)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedFakeHost host;
    CBlockVMTC image(64, 64);
    if (c.patternBefore) PaintPattern(image, {0, 0, 64, 64}, 10);
    const std::vector<uint32_t> before = Snapshot(image);
    CUndoMngr undo(8, 8);
    ASSERT_TRUE(undo.SaveRect(0, 1, {0, 0, 32, 32}, image));
    if (c.patternBefore) {
      // A single colour lets the tile be stored without a 4 KB pixel block. Under the block limit
      // the record of the present then succeeds, and the undo fails later, when the restore needs
      // a real tile.
      image.SetBitsRect({0, 0, 32, 32}, 0xFFFFFFFF, 0xFF123456);
      image.CompactTiles();  // the tile uniform again
    } else {
      PaintPattern(image, {0, 0, 32, 32}, 11);
    }
    const std::vector<uint32_t> after = Snapshot(image);
    TRectXYWH rect;
    if (c.redo) {
      ASSERT_TRUE(undo.UndoRect(image, rect));
    }
    const std::vector<uint32_t> now = Snapshot(image);
    {
      // The first form sets the budget to what is already in use, so nothing more can be
      // allocated. The second keeps the budget but caps a block at 1024 bytes, so small
      // bookkeeping fits and a 4096-byte tile does not.
      ScopedMemoryLimits limits(c.noMemoryAtAll ? MemoryLimits{GetMemoryLimits().maxBlock, MemoryInUse()}
                                                : MemoryLimits{1024, GetMemoryLimits().budget});
      EXPECT_FALSE(c.redo ? undo.RedoRect(image, rect) : undo.UndoRect(image, rect));
    }
    EXPECT_TRUE(undo.LastStepRefused());
    // Comparing the whole list also proves that there was exactly one warning.
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(Snapshot(image), now);
    EXPECT_EQ(undo.UndoCount(), c.redo ? 0 : 1);
    EXPECT_EQ(undo.RedoCount(), c.redo ? 1 : 0);

    // The limits ended with the inner scope, so the same step now succeeds using the record that
    // the refusal left in place.
    ASSERT_TRUE(c.redo ? undo.RedoRect(image, rect) : undo.UndoRect(image, rect));
    EXPECT_FALSE(undo.LastStepRefused());
    EXPECT_EQ(Snapshot(image), c.redo ? after : before);
    EXPECT_EQ(undo.UndoCount(), c.redo ? 1 : 0);
    EXPECT_EQ(undo.RedoCount(), c.redo ? 0 : 1);
  }
}

TEST(UndoMngr, OutOfMemoryWarnsAndLeavesTheListsAlone) {
  fakes::ScopedFakeHost host;
  CBlockVMTC image(512, 512);
  PaintPattern(image, {0, 0, 512, 512}, 7);
  CUndoMngr undo(8, 8);
  ASSERT_TRUE(undo.SaveRect(0, 1, {0, 0, 8, 8}, image));
  {
    // Tiles of 4 KB cannot be had any more.
    ScopedMemoryLimits limits(1024);
    EXPECT_FALSE(undo.SaveRect(0, 1, {0, 0, 512, 512}, image));
  }
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings.back(), Text(TextId::UndoMemoryWarning));
  // The record saved before the limit is still there, and the failed save added no partial one.
  EXPECT_EQ(undo.UndoCount(), 1);
}
