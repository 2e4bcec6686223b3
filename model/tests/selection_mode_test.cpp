// The combine mode the tools' selection commands take from the keys held.
#include <gtest/gtest.h>

#include "document/mask.h"
#include "document/maskmngr.h"
#include "raster/blockvch.h"
#include "testing/document/paper_fixture.h"
#include "model/selection_commands.h"

using namespace kp;
using kp::testing::PaperTest;

namespace {

using SelectionModeKeys = PaperTest;

}  // namespace

// The combine mode from the keys held, under both key schemes and one that
// has no subtract key; none without a selection.
TEST_F(SelectionModeKeys, ModeFromKeys) {
  NewDocument(40, 30);
  struct Case {
    int32_t scheme;
    bool shift, ctrl, alt;
    uint8_t mode;
  };
  const Case cases[] = {
      {0, false, false, false, kCombineReplace}, {0, true, false, false, kCombineAdd},
      {0, false, false, true, kCombineSubtract}, {0, true, false, true, kCombineIntersect},
      {0, false, true, false, kCombineReplace},  {0, true, true, false, kCombineAdd},
      {1, false, true, false, kCombineSubtract}, {1, true, true, false, kCombineIntersect},
      {1, false, false, true, kCombineReplace},  {1, true, false, true, kCombineAdd},
      {2, false, true, true, kCombineReplace},   {2, true, true, true, kCombineAdd},
  };
  auto hold = [&](const Case& c) {
    host.keys.down.clear();
    if (c.shift) host.keys.down.push_back(vk::Shift);
    if (c.ctrl) host.keys.down.push_back(vk::Control);
    if (c.alt) host.keys.down.push_back(vk::Menu);
    host.settings.WriteInt("config", "ShortcutMode", c.scheme);
  };
  for (const Case& c : cases) {
    hold(c);
    EXPECT_EQ(SelectionModeFromKeys(*paper), kCombineReplace);  // no selection yet
  }
  Select(10, 10, 0, 0, 255);
  for (const Case& c : cases) {
    hold(c);
    EXPECT_EQ(SelectionModeFromKeys(*paper), c.mode)
        << c.scheme << c.shift << c.ctrl << c.alt;
  }
}

