#include "widgets/cursors.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <set>
#include <string>

namespace kp {

// Every slot 5..37 holds its own drawn cursor with its hot spot inside it;
// crNone is blank and any other slot the arrow.
TEST(ProgramCursors, EverySlotLoadsWithItsHotSpot) {
  EXPECT_EQ(ProgramCursor(crPencil).shape(), Qt::ArrowCursor);  // not loaded yet
  LoadProgramCursors();
  std::set<std::string> names;
  for (int32_t slot = kFirstCursorSlot; slot <= kLastCursorSlot; ++slot) {
    const char* name = nullptr;
    QPoint hotSpot;
    ASSERT_TRUE(CursorSlotResource(slot, &name, &hotSpot)) << slot;
    names.insert(name);
    const QCursor cursor = ProgramCursor(slot);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << name;
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32)) << name;
    EXPECT_EQ(cursor.hotSpot(), hotSpot) << name;
    // The hot spot points at the drawing: an opaque pixel within two.
    const QImage image = cursor.pixmap().toImage();
    bool near = false;
    for (int y = hotSpot.y() - 2; y <= hotSpot.y() + 2; ++y)
      for (int x = hotSpot.x() - 2; x <= hotSpot.x() + 2; ++x)
        near = near || (image.valid(x, y) && qAlpha(image.pixel(x, y)) > 0);
    EXPECT_TRUE(near) << name;
  }
  EXPECT_EQ(names.size(), 33u);
  EXPECT_EQ(ProgramCursor(crSelect).hotSpot(), QPoint(8, 8));
  EXPECT_EQ(ProgramCursor(crNone).shape(), Qt::BlankCursor);
  for (int32_t slot : {4, 38, 0}) {
    EXPECT_FALSE(CursorSlotResource(slot, nullptr, nullptr));
    EXPECT_EQ(ProgramCursor(slot).shape(), Qt::ArrowCursor);
  }
}

}  // namespace kp
