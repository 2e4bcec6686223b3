#include "kit/num_edit_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "raster/text_format.h"

using namespace kp;

namespace {

struct Edit final : INumControl {
  int refreshes = 0;
  void NumValueChanged(TNumMngr&) override { ++refreshes; }
  void NumManagerDetached(TNumMngr&) override {}
};

TEST(NumEditRules, CharacterFilter) {
  struct Case {
    char c;
    const char* text;
    bool signAllowed, accepted;
  };
  const Case cases[] = {
      {'5', "", false, true},    {'-', "", false, false},  {'-', "", true, true},
      {'-', "12", true, true},   {'.', "1", true, true},   {'.', "1.5", true, false},
      {'a', "", true, false},    {'\b', "1.5", false, true}, {'\r', "", false, true},
      {' ', "", true, false},    {'e', "1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.c << "' after \"" << c.text << "\"");
    EXPECT_EQ(NumEditAcceptsChar(c.c, c.text, c.signAllowed), c.accepted);
  }
  // The separator is the locale's.
  SetDecimalSeparator(',');
  EXPECT_TRUE(NumEditAcceptsChar(',', "1", false));
  EXPECT_FALSE(NumEditAcceptsChar(',', "1,2", false));
  EXPECT_FALSE(NumEditAcceptsChar('.', "1", false));
  SetDecimalSeparator('.');
}

TEST(NumEditRules, TypedTextReachesTheManagerClamped) {
  Edit edit, other;
  TNumMngr m;
  m.AddControl(&edit);
  m.AddControl(&other);
  int changes = 0;
  m.OnChange = [&](TNumMngr&) { ++changes; };

  ApplyNumEditText(m, &edit, "300");  // ValueMax 255
  EXPECT_EQ(m.GetValue(), 255.0f);
  EXPECT_EQ(edit.refreshes, 0);  // the edit keeps "300" while typing
  EXPECT_EQ(other.refreshes, 1);
  EXPECT_EQ(changes, 1);

  // Leaving rewrites it, since "300" is not what 255 shows.
  NumEditLeft(m, &edit, "300", kNumEditFormat);
  EXPECT_EQ(edit.refreshes, 1);
  NumEditLeft(m, &edit, "255", kNumEditFormat);
  EXPECT_EQ(edit.refreshes, 1);

  ApplyNumEditText(m, &edit, "");
  ApplyNumEditText(m, &edit, "-");
  EXPECT_EQ(m.GetValue(), 255.0f);
  EXPECT_EQ(NumEditShownText(nullptr, kNumEditFormat), "0");
  EXPECT_EQ(NumEditShownText(&m, "%1.1f"), "255.0");
}

// A number beyond the float range gives the limit of its sign; below
// -FLT_MAX that is ValueMin, never ValueMax.
TEST(NumEditRules, OverflowGivesTheLimitOfItsSign) {
  Edit edit;
  TNumMngr m;
  m.SetValueMin(-999);
  m.SetValueMax(999);
  m.SetValue(10);
  m.AddControl(&edit);
  int changes = 0;
  m.OnChange = [&](TNumMngr&) { ++changes; };

  const std::string huge = "1" + std::string(40, '0');
  ApplyNumEditText(m, &edit, "-" + huge);
  EXPECT_EQ(m.GetValue(), -999.0f);
  ApplyNumEditText(m, &edit, huge);
  EXPECT_EQ(m.GetValue(), 999.0f);
  // Each overflow is a change, also when the limit was already held.
  ApplyNumEditText(m, &edit, huge);
  EXPECT_EQ(m.GetValue(), 999.0f);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(edit.refreshes, 0);  // the typing edit is the sender
}

}  // namespace
