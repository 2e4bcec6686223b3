#include <gtest/gtest.h>

#include "document/linkgroups.h"

using namespace kp;

TEST(LinkGroups, GroupExtentAndParent) {
  const TLinkLevels a = {0, 1, 1, 0};
  EXPECT_EQ(GroupExtent(a, 0), 2);
  EXPECT_EQ(GroupExtent(a, 1), 0);
  EXPECT_EQ(GroupExtent(a, 3), 0);
  EXPECT_EQ(GroupExtent(a, -1), -1);
  EXPECT_EQ(GroupExtent(a, 4), -1);

  const TLinkLevels b = {0, 1, 2};
  EXPECT_EQ(GroupExtent(b, 0), 2);
  EXPECT_EQ(GroupExtent(b, 1), 1);
  int32_t maxLevel = -1;
  EXPECT_EQ(LinkParent(b, 2, maxLevel), 1);
  EXPECT_EQ(maxLevel, 2);
  EXPECT_EQ(LinkParent(b, 0, maxLevel), -1);
  EXPECT_EQ(maxLevel, 0);
  // The maximum covers the entries between the parent and p.
  const TLinkLevels c = {0, 3, 2, 1};
  EXPECT_EQ(LinkParent(c, 3, maxLevel), 0);
  EXPECT_EQ(maxLevel, 3);

  EXPECT_EQ(MaxLevelIn(c), 3);
  EXPECT_EQ(MaxLevelIn(TLinkLevels{}), 0);
}

TEST(LinkGroups, CanLinkInTable) {
  struct Case {
    TLinkLevels levels;
    int32_t p;
    bool expected;
  } cases[] = {
      {{0, 1, 1, 0}, 3, true},     // no parent below
      {{0, 1, 1, 0}, 0, false},    // bottom layer
      {{0, 1, 1, 0}, 4, false},    // outside
      {{0, 1, 2}, 2, false},       // the layer below is already its base
      {{0, 1, 1}, 2, true},        // joins the group of position 1
      {{0, 249, 0}, 2, false},     // a level at the limit
      {{0, 248, 0}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "p=" << c.p);
    EXPECT_EQ(CanLinkIn(c.levels, c.p), c.expected);
  }
}
