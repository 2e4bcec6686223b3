#include <gtest/gtest.h>

#include "document/undo_kind_objects.h"
#include "document/undo_kinds.h"

using namespace kp;

TEST(UndoKindTable, EveryRowNamesItsKindAndAClass) {
  for (int32_t k = 0; k < kUndoKindCount; ++k) {
    EXPECT_EQ(UndoKindTable[k].Kind, k);
    EXPECT_GE(UndoKindTable[k].RecordClass, ucPixels) << k;
    EXPECT_LE(UndoKindTable[k].RecordClass, ucMask) << k;
  }
  EXPECT_EQ(UndoKindClass(64), ucNone);
  EXPECT_EQ(UndoKindFlags(255), 0);
}

TEST(UndoKindTable, ClassesByRange) {
  struct Range {
    int32_t first, last;
    uint8_t recordClass;
  };
  const Range ranges[] = {{0, 6, ucPixels},     {7, 15, ucTransform}, {16, 16, ucAlpha},
                          {17, 26, ucAttribute}, {27, 52, ucList},     {53, 63, ucMask}};
  for (const Range& r : ranges)
    for (int32_t k = r.first; k <= r.last; ++k) EXPECT_EQ(UndoKindClass(k), r.recordClass) << k;
}

TEST(UndoKindTable, Flags) {
  const struct {
    uint8_t kind;
    uint16_t flags;
  } rows[] = {{0, 0},       {6, 0},       {11, 0},      {12, 0x1},    {15, 0x1},    {16, 0x30},
              {17, 0x1},    {18, 0xC01},  {19, 0x401},  {20, 0xC01},  {21, 0xC01},  {22, 0xE01},
              {23, 0x1},    {24, 0x1C0},  {25, 0x1040}, {26, 0x40},   {27, 0x11},   {31, 0x1},
              {32, 0x19},   {33, 0x11},   {34, 0x13},   {35, 0x193},  {36, 0x11},   {37, 0x31},
              {38, 0x51},   {39, 0x31},   {40, 0x13},   {41, 0x11},   {42, 0x41},   {43, 0x13},
              {44, 0x193},  {45, 0x21},   {48, 0x621},  {49, 0x3},    {50, 0x17},   {52, 0x17},
              {53, 0x190},  {56, 0x190},  {57, 0x180},  {60, 0x180},  {61, 0x80},   {62, 0x190},
              {63, 0x1000}};
  for (const auto& row : rows) EXPECT_EQ(UndoKindFlags(row.kind), row.flags) << int(row.kind);
}

// The two flags the manager itself reads: the kinds that hold layers or masks
// count towards the depth, and exactly the kinds whose record owns a data
// block carry ufOwnsData.
TEST(UndoKindTable, HeavyAndOwnedDataKinds) {
  std::vector<int32_t> heavy, owns;
  for (int32_t k = 0; k < kUndoKindCount; ++k) {
    if (UndoKindFlags(k) & ufHeavy) heavy.push_back(k);
    if (UndoKindFlags(k) & ufOwnsData) owns.push_back(k);
  }
  EXPECT_EQ(heavy, (std::vector<int32_t>{16, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39,
                                         40, 41, 43, 44, 50, 51, 52, 53, 54, 55, 56, 62}));
  EXPECT_EQ(owns, (std::vector<int32_t>{16, 37, 39, 45, 46, 47, 48}));
}

// Every row names an object of its class: a wrong row would apply a record
// by another kind's code (or refuse it). Only the whole-image transforms
// transform whole layers.
TEST(UndoKindTable, EveryRowNamesAnObjectOfItsClass) {
  for (int32_t k = 0; k < kUndoKindCount; ++k) {
    const CUndoKind* object = UndoKindTable[k].Record;
    const bool visibility = k >= ukShowOnlyLayer && k <= ukLinkGroupVisible;
    // The commands' own records (the layer list but the visibility kinds,
    // the masks) step themselves: their kinds name no object.
    const uint8_t recordClass = UndoKindTable[k].RecordClass;
    if ((recordClass == ucList && !visibility) || recordClass == ucMask) {
      EXPECT_EQ(object, nullptr) << k;
      EXPECT_EQ(&UndoKindOf(k), &CPlainUndoKind::Plain) << k;
      continue;
    }
    ASSERT_NE(object, nullptr) << k;
    EXPECT_EQ(&UndoKindOf(k), object) << k;
    switch (UndoKindTable[k].RecordClass) {
      case ucTransform:
        EXPECT_NE(dynamic_cast<const CTransformUndoKind*>(object), nullptr) << k;
        break;
      case ucAttribute:
        EXPECT_NE(dynamic_cast<const CAttributeUndoKind*>(object), nullptr) << k;
        break;
      case ucList: EXPECT_EQ(object, &CVisibilityUndoKind::Visibility) << k; break;
      default: EXPECT_EQ(object, &CPlainUndoKind::Plain) << k; break;
    }
    EXPECT_EQ(object->TransformsImage(), k >= ukImageFlipH && k <= ukImageRotate180) << k;
    EXPECT_EQ(object->AppliedByManager(), visibility) << k;
  }
  // A kind outside the table has an object that refuses everything.
  EXPECT_EQ(&UndoKindOf(kUndoKindCount), &CPlainUndoKind::Plain);
  EXPECT_EQ(&UndoKindOf(255), &CPlainUndoKind::Plain);
}
