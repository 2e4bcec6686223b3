/*
 * Pins down the number manager and the text functions around it. A new value is wrapped or
 * clamped, then refreshes the bound controls other than the sender and fires OnChange; typed text
 * is filtered and parsed before it takes that path, and formatting leads back from value to text.
 * Events are counted by a fake control and a small fixture. The decimal separator is shared by
 * parser and formatter, so a test that changes it has to put it back.
 */
#include "kit/num_mngr.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "testing/raster/fake_host.h"
#include "kit/num_format.h"

using namespace kp;

namespace {

// Counts the manager's calls and unbinds itself from inside the detach callback. The manager's
// teardown must therefore cope with its control list shrinking while it notifies; a plain forward
// walk over the live list would skip a neighbour.
class FakeControl final : public INumControl {
 public:
  int refreshes = 0, detaches = 0;
  TNumMngr* bound = nullptr;
  void NumValueChanged(TNumMngr&) override { ++refreshes; }
  void NumManagerDetached(TNumMngr& m) override {
    ++detaches;
    m.RemoveControl(this);
    bound = nullptr;
  }
};

// A manager with one bound control and counters of its events.
// The control outlives the manager, as a bound control must.
struct Watched {
  // Members are destroyed in reverse order, so the manager goes first. Swapping the two would
  // destroy the control while the manager still points at it.
  FakeControl control;
  TNumMngr m;
  int changes = 0;
  Watched() {
    m.AddControl(&control);
    // The lambda holds this object's address, so a Watched must stay where it was built.
    m.OnChange = [this](TNumMngr&) { ++changes; };
  }
};

void HueManager(TNumMngr& m) {
  m.SetValueMin(-999);
  m.SetValueMax(999);
  m.SetWrapMin(0);
  m.SetWrapMax(360);
  m.SetWrapAround(true);
}

// No number of a computation that is none reaches a value model.
TEST(NumMngrNaN, NeverEntersTheModel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TNumMngr num;
  ASSERT_TRUE(num.SetRange(3, RangeMin(-10), RangeMax(10)));
  // Both setters ignore a NaN and keep the 3.
  num.SetValue(nan);
  EXPECT_EQ(num.GetValue(), 3);
  num.SetPosition(nan);
  EXPECT_EQ(num.GetValue(), 3);
  // A NaN value does not refuse the range: the bounds are taken, and since the 3 held before lies
  // outside -1 to 1, the value ends at 1. A NaN bound refuses the whole call.
  EXPECT_TRUE(num.SetRange(nan, RangeMin(-1), RangeMax(1)));
  EXPECT_EQ(num.GetValue(), 1);
  EXPECT_FALSE(num.SetRange(0, RangeMin(nan), RangeMax(1)));
  num.SetValueDefault(nan);
  num.SetValueMin(nan);
  num.SetValueMax(nan);
  // The reset copies the default into the value, a second way by which a NaN default could get in.
  num.ResetToDefault();
  EXPECT_FALSE(std::isnan(num.GetValue()));
  EXPECT_FALSE(std::isnan(num.ValueMin()));
  EXPECT_FALSE(std::isnan(num.ValueMax()));
}

}  // namespace

// ---- value, clamping and wrapping ------------------------------------------------------

TEST(NumMngrValue, SameValueDoesNothingAndClampingStillNotifies) {
  Watched w;
  // A new manager already holds 0, so this is no change.
  w.m.SetValue(0);
  EXPECT_EQ(w.changes, 0);
  EXPECT_EQ(w.control.refreshes, 0);
  w.m.SetValue(255);
  EXPECT_EQ(w.changes, 1);
  w.m.SetValue(300);  // keeps 255 but refreshes and fires
  EXPECT_EQ(w.m.GetValue(), 255);
  EXPECT_EQ(w.changes, 2);
  EXPECT_EQ(w.control.refreshes, 2);
  w.m.SetValue(-4);
  EXPECT_EQ(w.m.GetValue(), 0);
  EXPECT_TRUE(w.m.IsAtMin());
  EXPECT_FALSE(w.m.IsAtMax());
  // The sender is not refreshed.
  w.m.ChangeValue(&w.control, 7);
  // The third refresh came from SetValue(-4). With the control as sender ChangeValue adds none,
  // yet OnChange fires a fourth time.
  EXPECT_EQ(w.control.refreshes, 3);
  EXPECT_EQ(w.changes, 4);
}

// Both ends belong to the range, so 360 stays 360 while 720 gives 0. 1080 lies above ValueMax and
// still gives 0: the wrap works on the raw number, since clamping to 999 first would end at 279.
TEST(NumMngrValue, HueWrapKeepsTheClosedRange) {
  TNumMngr m;
  HueManager(m);
  const struct {
    float in, out;
  } cases[] = {{370, 10}, {-10, 350}, {360, 360}, {720, 0}, {0, 0}, {-360, 0}, {1080, 0}, {365, 5}};
  for (const auto& c : cases) {
    // 12345 wraps to 105, which is none of the expected results.
    m.SetValue(12345);  // some other value first, so every case is a change
    m.SetValue(c.in);
    EXPECT_EQ(m.GetValue(), c.out) << c.in;
  }
}

// 540 less one width of 360 is 180, which is inside the closed range and stays. Counting widths
// from WrapMin would give -180 instead, so this case fixes which end is taken.
TEST(NumMngrValue, SymmetricWrapRange) {
  TNumMngr m;
  m.SetValueMin(-999);
  m.SetValueMax(999);
  m.SetWrapMin(-180);
  m.SetWrapMax(180);
  m.SetWrapAround(true);
  const struct {
    float in, out;
  } cases[] = {{190, -170}, {-190, 170}, {180, 180}, {-180, -180}, {540, 180}, {541, -179}};
  for (const auto& c : cases) {
    m.SetValue(1);
    m.SetValue(c.in);
    EXPECT_EQ(m.GetValue(), c.out) << c.in;
  }
}

// The wrap width is 0 here, so a remainder or a position quotient taken with it would be NaN. The
// value becomes the single point 5 and the position 0.
TEST(NumMngrValue, EmptyWrapRangeDoesNotFault) {
  TNumMngr m;
  m.SetValueMin(-10);
  m.SetValueMax(10);
  m.SetWrapMin(5);
  m.SetWrapMax(5);
  m.SetWrapAround(true);
  m.SetValue(7);
  EXPECT_EQ(m.GetValue(), 5);
  EXPECT_EQ(m.GetPosition(), 0);
}

// Each side of the centre covers half of the position scale. 50 gives (50 - 1) / (100 - 1) / 2 =
// 0.2475, and 550 gives 0.5 + (550 - 100) / (1000 - 100) / 2 = 0.75.
TEST(NumMngrValue, CentreSplitsThePositionMapping) {
  TNumMngr m;
  m.SetValueMax(1000);
  m.SetValueMin(1);
  m.SetValueCenter(100);
  m.SetUseCenter(true);
  m.SetValue(50);
  EXPECT_NEAR(m.GetPosition(), 0.2474747f, 1e-6);
  m.SetValue(100);
  EXPECT_EQ(m.GetPosition(), 0.5f);
  m.SetValue(550);
  EXPECT_FLOAT_EQ(m.GetPosition(), 0.75f);
  // The value is already 550, so it is moved away first; otherwise a SetPosition that did nothing
  // would pass.
  m.SetValue(1);
  m.SetPosition(0.75f);
  EXPECT_FLOAT_EQ(m.GetValue(), 550);
  m.SetPosition(0.5f);
  EXPECT_EQ(m.GetValue(), 100);
  m.SetPosition(0.25f);
  EXPECT_FLOAT_EQ(m.GetValue(), 50.5f);
  // Without the centre the scale is linear again: 1 + 0.5 * 999 = 500.5.
  m.SetUseCenter(false);
  m.SetPosition(0.5f);
  EXPECT_FLOAT_EQ(m.GetValue(), 500.5f);
  m.SetPosition(1e30f);  // far outside: clamped by the manager, not a fault
  EXPECT_EQ(m.GetValue(), 1000);
}

TEST(NumMngrValue, PositionFollowsTheWrapRange) {
  TNumMngr m;
  HueManager(m);
  m.SetValue(90);
  // 90 / 360, measured on the wrap range. On the limits -999 to 999 it would be about 0.545.
  EXPECT_FLOAT_EQ(m.GetPosition(), 0.25f);
  m.SetPosition(1.25f);  // wraps
  EXPECT_EQ(m.GetValue(), 90);
}

// AmountLow applies below the centre and AmountHigh above it; at the centre the direction decides.
// A large step is ten times the amount of the half where it starts: 50 goes up by 10, 200 goes
// down by 100.
TEST(NumMngrValue, StepsUseTheHalfOfTheCentre) {
  TNumMngr m;
  m.SetValueMax(1000);
  m.SetValueCenter(100);
  m.SetUseCenter(true);
  m.SetAmountLow(1);
  m.SetAmountHigh(10);
  m.SetValue(100);
  m.StepUp(nullptr, false);
  EXPECT_EQ(m.GetValue(), 110);  // at the centre: the upper step
  m.SetValue(100);
  m.StepDown(nullptr, false);
  EXPECT_EQ(m.GetValue(), 99);  // at the centre: the lower step
  m.SetValue(50);
  m.StepUp(nullptr, true);
  EXPECT_EQ(m.GetValue(), 60);
  m.SetValue(200);
  m.StepDown(nullptr, true);
  EXPECT_EQ(m.GetValue(), 100);
  m.SetUseCenter(false);
  // With the centre off, the single Amount replaces the low and high ones.
  m.SetAmount(0.5f);
  m.StepUp(nullptr, false);
  EXPECT_EQ(m.GetValue(), 100.5f);
  m.SetValue(1000);
  m.StepUp(nullptr, true);
  EXPECT_EQ(m.GetValue(), 1000);
}

TEST(NumMngrValue, DefaultAndCentreAreClampedWhenSet) {
  Watched w;
  w.m.SetValueDefault(400);
  EXPECT_EQ(w.m.ValueDefault(), 255);
  // Changing the default refreshes the controls but is no value change, so OnChange stays silent.
  // Changing the centre does not even refresh.
  EXPECT_EQ(w.control.refreshes, 1);
  EXPECT_EQ(w.changes, 0);
  w.m.SetValueCenter(-3);
  EXPECT_EQ(w.m.ValueCenter(), 0);
  EXPECT_EQ(w.control.refreshes, 1);
  w.m.ResetToDefault();
  EXPECT_EQ(w.m.GetValue(), 255);
  EXPECT_EQ(w.changes, 1);
}

// ---- range --------------------------------------------------------------------------------

TEST(NumMngrRange, SetRangeFiresOnceAndRefusesInvertedRanges) {
  Watched w;
  w.m.SetValueMax(2000);
  w.m.SetValue(100);
  // The setup calls may raise events of their own, so the checks below count from here.
  const int refreshes = w.control.refreshes, changes = w.changes;
  EXPECT_TRUE(w.m.SetRange(100, RangeMin(1), RangeMax(1600)));
  EXPECT_EQ(w.changes, changes + 1);
  EXPECT_EQ(w.control.refreshes, refreshes);  // same value: no refresh
  EXPECT_EQ(w.m.ValueMin(), 1);
  EXPECT_EQ(w.m.ValueMax(), 1600);
  // A refused range is refused whole: limits, value and event count stay as they were.
  EXPECT_FALSE(w.m.SetRange(7, RangeMin(10), RangeMax(5)));
  EXPECT_EQ(w.m.ValueMin(), 1);
  EXPECT_EQ(w.m.GetValue(), 100);
  EXPECT_EQ(w.changes, changes + 1);
  EXPECT_TRUE(w.m.SetRange(5000, RangeMin(0), RangeMax(10)));
  EXPECT_EQ(w.m.GetValue(), 10);
  EXPECT_EQ(w.control.refreshes, refreshes + 1);
}

// The bounds are typed: the argument orders other callers know cannot
// compile by accident.
static_assert(
    std::is_invocable_v<decltype(&TNumMngr::SetRange), TNumMngr&, float, RangeMin, RangeMax>);
// Holds only while neither bound type converts to the other.
static_assert(
    !std::is_invocable_v<decltype(&TNumMngr::SetRange), TNumMngr&, float, RangeMax, RangeMin>);
// Fails as soon as RangeMin and RangeMax accept a plain float implicitly, so their constructors
// must stay explicit.
static_assert(!std::is_invocable_v<decltype(&TNumMngr::SetRange), TNumMngr&, float, float, float>);

// The limit set last keeps its number and the others give way, instead of the new one being
// clamped. The held value then follows into the resulting range.
TEST(NumMngrRange, LimitsPushEachOther) {
  TNumMngr m;
  m.SetValue(10);
  m.SetValueMin(20);  // above WrapMin (0) and above the value
  EXPECT_EQ(m.WrapMin(), 20);
  EXPECT_EQ(m.GetValue(), 20);
  m.SetWrapMax(300);  // above ValueMax (255)
  EXPECT_EQ(m.ValueMax(), 300);
  m.SetValueMax(100);
  EXPECT_EQ(m.WrapMax(), 100);
  m.SetWrapMin(-5);
  EXPECT_EQ(m.ValueMin(), -5);
  EXPECT_TRUE(m.GetIsSigned());
  // -10 is below ValueMin -5, so ValueMin drops to -10 as well and the value 20 can only become
  // -10.
  m.SetValueMax(-10);
  EXPECT_EQ(m.ValueMin(), -10);
  EXPECT_EQ(m.GetValue(), -10);
}

// Between BeginLoading and EndLoading the setters neither clamp nor push: 1000 stays above the
// maximum of 255, and ValueMin 50 leaves WrapMin at 0. EndLoading does not correct them afterwards
// either.
TEST(NumMngrRange, LoadingStoresValuesUnchecked) {
  TNumMngr m;
  m.BeginLoading();
  m.SetValue(1000);
  m.SetValueMin(50);
  m.SetValueDefault(-7);
  m.EndLoading();
  EXPECT_EQ(m.GetValue(), 1000);
  EXPECT_EQ(m.WrapMin(), 0);
  EXPECT_EQ(m.ValueDefault(), -7);
}

// ---- controls -----------------------------------------------------------------------------

TEST(NumMngrControls, BindingOrderAndDetachOnDestroy) {
  // Declared outside the inner block, because bound controls must still exist when the manager's
  // destructor calls them.
  FakeControl a, b, c;
  {
    TNumMngr m;
    EXPECT_EQ(m.AddControl(nullptr), -1);
    EXPECT_EQ(m.AddControl(&a), 0);
    EXPECT_EQ(m.AddControl(&b), 1);
    EXPECT_EQ(m.AddControl(&c), 2);
    EXPECT_EQ(m.AddControl(&a), 2);  // moves to the end
    EXPECT_EQ(m.Controls(), (std::vector<INumControl*>{&b, &c, &a}));
    // The result is the index the control had, 1 in the order b, c, a; a control that is not bound
    // gives -1.
    EXPECT_EQ(m.RemoveControl(&c), 1);
    EXPECT_EQ(m.RemoveControl(&c), -1);
    EXPECT_TRUE(m.UpdateControls(&b));
    EXPECT_EQ(a.refreshes, 1);
    EXPECT_EQ(b.refreshes, 0);
  }
  // Although added twice, a is bound once and detached once. The removed c hears nothing.
  EXPECT_EQ(a.detaches, 1);
  EXPECT_EQ(b.detaches, 1);
  EXPECT_EQ(c.detaches, 0);
}

// ---- typed text ---------------------------------------------------------------------------

TEST(NumMngrText, FilteringTable) {
  // Characters that do not fit are dropped, not refused: the second point of 12.5.3 goes and 12.53
  // remains. A minus counts only in front and only when signs are allowed, and an exponent without
  // digits is ignored. Text without a digit fails.
  const struct {
    const char* text;
    bool signAllowed;
    bool ok;
    float value;
  } cases[] = {
      {"-5", false, true, 5},
      {"-5", true, true, -5},
      {"12.5.3", false, true, 12.53f},
      {"1a2", false, true, 12},
      {"", false, false, 0},
      {"-", true, false, 0},
      {".", false, false, 0},
      {"abc", true, false, 0},
      {" 3 ", false, true, 3},
      {"5-", true, true, 5},
      {".5", false, true, 0.5f},
      {"7.", false, true, 7},
      {"1E-005", false, true, 1e-5f},
      {"1.5E020", true, true, 1.5e20f},
      {"-2.5E+003", true, true, -2500},
      {"1e2", false, true, 100},
      {"2E", false, true, 2},
      {"3E-", false, true, 3},
  };
  for (const auto& c : cases) {
    float v = -1;
    EXPECT_EQ(ParseNumText(v, c.text, c.signAllowed), c.ok) << c.text;
    // For failing rows the 0 in the table is only a filler, so the value is not compared.
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_TRUE(IsNumberChar('7', false, false));
  // The flags are told apart here: with only the second set the minus is refused, and with only
  // the first set the point is.
  EXPECT_FALSE(IsNumberChar('-', false, true));
  EXPECT_FALSE(IsNumberChar('.', true, false));
}

TEST(NumMngrText, SetTextAppliesParsedValues) {
  Watched w;
  w.m.SetText(&w.control, "-5");
  EXPECT_EQ(w.m.GetValue(), 5);       // the sign is dropped: ValueMin is 0
  EXPECT_EQ(w.control.refreshes, 1);  // the sender is refreshed too
  w.m.SetText(&w.control, "12.5.3");
  EXPECT_FLOAT_EQ(w.m.GetValue(), 12.53f);
  const int changes = w.changes;
  // Text that yields no number changes nothing and fires nothing, so a half-typed entry does not
  // disturb the value.
  for (const char* text : {"", "-", "."}) w.m.SetText(&w.control, text);
  EXPECT_EQ(w.changes, changes);
  EXPECT_FLOAT_EQ(w.m.GetValue(), 12.53f);
}

TEST(NumMngrText, OutOfFloatRangeGivesTheLimitOfItsSign) {
  Watched w;
  w.m.SetValueMin(-100);
  w.m.SetValueMax(100);
  w.m.SetValue(3);
  const int changes = w.changes;
  // 40 digits, about 1.2e39, exceed FLT_MAX of about 3.4e38.
  w.m.SetText(nullptr, "1234567890123456789012345678901234567890");
  EXPECT_EQ(w.m.GetValue(), 100);
  EXPECT_EQ(w.changes, changes + 1);
  w.m.SetText(nullptr, "-1234567890123456789012345678901234567890");
  EXPECT_EQ(w.m.GetValue(), -100);
  w.m.SetText(nullptr, "1E400");
  EXPECT_EQ(w.m.GetValue(), 100);
  // Too small is not overflow: the number collapses to 0 instead of going to a limit.
  w.m.SetText(nullptr, "-1E-400");
  EXPECT_EQ(w.m.GetValue(), 0);
  const TNumParse p = ParseNumTextEx("-1" + std::string(40, '0'), true);
  EXPECT_EQ(p.result, TNumParse::Result::Overflow);
  EXPECT_TRUE(p.negative);
  EXPECT_EQ(p.value, -FLT_MAX);
}

TEST(NumMngrText, UnconvertibleTextShowsTheConversionError) {
  // Must exist before SetText, as it collects the message that the failed conversion shows.
  fakes::ScopedFakeHost host;
  Watched w;
  // A negative minimum allows the sign, so "-." reaches the conversion whole. With ValueMin 0 only
  // "." would be left, which is ignored silently.
  w.m.SetValueMin(-10);
  w.m.SetValue(4);
  w.m.SetText(nullptr, "-.");
  EXPECT_EQ(w.m.GetValue(), 4);
  ASSERT_EQ(host.messages.informations.size(), 1u);
  EXPECT_EQ(host.messages.informations[0], "EConvertError:'-.' は浮動小数点数ではありません");
}

// ---- formatting ---------------------------------------------------------------------------

TEST(NumFormat, IntegersStringsAndLayout) {
  EXPECT_EQ(Format("%d", {42}), "42");
  EXPECT_EQ(Format("%2.2d", {5}), "05");
  EXPECT_EQ(Format("%3.3d", {7}), "007");
  // Precision counts digits only, so the minus comes on top of the three.
  EXPECT_EQ(Format("%3.3d", {-7}), "-007");
  EXPECT_EQ(Format("%2.2d", {123}), "123");
  EXPECT_EQ(Format("%5d|%-5d|", {42, 42}), "   42|42   |");
  EXPECT_EQ(Format("%s", {"abc"}), "abc");
  EXPECT_EQ(Format("%.2s/%4s", {"abc", "x"}), "ab/   x");
  // Integers are 32 bits wide, hence 4294967295 for -1 taken as unsigned.
  EXPECT_EQ(Format("%x %u", {255, -1}), "FF 4294967295");
  EXPECT_EQ(Format("100%% %1:s %0:s", {"a", "b"}), "100% b a");
  // The star takes the width from the argument list, ahead of the number itself.
  EXPECT_EQ(Format("%*d", {4, 7}), "   7");
  EXPECT_EQ(Format("%s%s保存中 (%s)", {"", "画像", "a.kpi"}), "画像保存中 (a.kpi)");
}

// A half is judged on the exact binary value: 0.125 is a true half and gives 0.13, while 1.005 is
// stored slightly below and gives 1.00. A result that rounds to zero loses its minus sign.
TEST(NumFormat, FixedRoundsHalfAwayFromZero) {
  const struct {
    const char* format;
    double value;
    const char* want;
  } cases[] = {
      {"%f", 1.0, "1.00"},         {"%1.0f", 2.5, "3"},
      {"%1.0f", 0.5, "1"},         {"%1.0f", -2.5, "-3"},
      {"%1.0f", 12.6f, "13"},      {"%1.1f", 12.6f, "12.6"},
      {"%1.2f", 0.125, "0.13"},    {"%1.2f", 1.005, "1.00"},
      {"%1.0f", -0.4, "0"},        {"%1.2f", -0.001, "0.00"},
      {"%1.1f", 0.05, "0.1"},      {"%1.1f", 0.04, "0.0"},
      {"%1.0f", 99.5, "100"},      {"%1.2f", 1234.5678, "1234.57"},
      {"%8.3f", -1.5, "  -1.500"}, {"%n", 1234567.891, "1,234,567.89"},
      {"%.0n", 999.5, "1,000"},    {"%1.1f", 0.45f, "0.4"},  // the float is 0.449999988...
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format(c.format, {c.value}), c.want) << c.format << " " << c.value;
}

// In %g the precision counts significant digits, and the choice of notation follows rounding:
// 9999.5 at four digits becomes 10000, which needs five, so it prints 1E004. In %e it also
// includes the digit before the point, so .3 leaves two decimals.
TEST(NumFormat, GeneralAndScientific) {
  const struct {
    const char* format;
    double value;
    const char* want;
  } cases[] = {
      {"%g", 0.1, "0.1"},
      {"%g", 100.0, "100"},
      {"%g", 0.0, "0"},
      {"%g", 1e20, "1E020"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 0.00001, "1E-005"},
      {"%1.5g", 123456.0, "1.2346E005"},
      {"%.6g", 1.0 / 3, "0.333333"},
      {"%1.4g", 2.5, "2.5"},
      {"%1.4g", 12345.0, "1.235E004"},
      {"%0.6g", -0.5, "-0.5"},
      {"%.4g", 9999.5, "1E004"},
      {"%.4g", 1234.0, "1234"},
      {"%g", 0.1f, "0.100000001490116"},
      {"%e", 1.0, "1.00000000000000E+000"},
      {"%.3e", -1234.5, "-1.23E+003"},
      {"%.3e", 0.0, "0.00E+000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format(c.format, {c.value}), c.want) << c.format << " " << c.value;
}

TEST(NumFormat, WrongArgumentsAreReported) {
  std::string out;
  const TFormatArg one[] = {1.5};
  // On failure the output holds the error text, not a partial result. Types are not converted, so
  // an integer for %f fails as well.
  EXPECT_FALSE(FormatTo(out, "%d", one));
  EXPECT_EQ(out, "Format '%d' invalid or incompatible with argument");
  const TFormatArg integer[] = {3};
  EXPECT_FALSE(FormatTo(out, "%f", integer));
  EXPECT_FALSE(FormatTo(out, "%s %s", std::span<const TFormatArg>()));
  EXPECT_FALSE(FormatTo(out, "%q", integer));
  EXPECT_FALSE(FormatTo(out, "%", integer));
  EXPECT_TRUE(FormatTo(out, "%d", integer));
  // The output is replaced, not appended to the earlier error text.
  EXPECT_EQ(out, "3");
}

TEST(NumFormat, DecimalSeparatorOfTheLocale) {
  SetDecimalSeparator(',');
  EXPECT_EQ(FormatNumValue("%1.2f", 1.5f), "1,50");
  float v = 0;
  EXPECT_TRUE(ParseNumText(v, "1,50", false));
  EXPECT_EQ(v, 1.5f);
  EXPECT_TRUE(ParseNumText(v, "1.5", false));  // the full stop is not the separator here
  EXPECT_EQ(v, 15);
  // Later tests expect the full stop, so nothing above may return early, as an ASSERT would.
  SetDecimalSeparator('.');
}

// The number edits re-read the text they show: every value of a control,
// formatted with each pattern the forms use, parses back to the number the
// text shows, and that number formats to the same text.
TEST(NumFormat, FormattedTextParsesBack) {
  const char* formats[] = {"%1.0f", "%1.5g", "%.6g", "%1.4g", "%1.2f", "%0.6g", "%.4g", "%1.1f"};
  const float values[] = {0,     1,        -1,     12.6f,    0.125f,   2.5f,  -2.5f,   99.95f,
                          1e-5f, 0.00012f, 123456, -4567.8f, 3.14159f, 1e20f, 359.99f, 0.5f};
  for (const char* f : formats)
    for (float v : values) {
      const std::string text = FormatNumValue(f, v);
      float parsed = 0;
      ASSERT_TRUE(ParseNumText(parsed, text, true)) << f << " " << text;
      // Texts are compared because rounding loses the number: 12.6 shown by %1.0f parses back as
      // 13, which still shows 13.
      EXPECT_EQ(FormatNumValue(f, parsed), text) << f << " " << v;
      // Rounding to a whole number may be off by 0.5, so 0.51 is allowed, scaled by the size of
      // values above 1.
      EXPECT_NEAR(parsed, v, std::max(1.0f, std::fabs(v)) * 0.51f) << f << " " << text;
    }
}

TEST(NumFormat, EditShowsTheRoundedValue) {
  TNumMngr m;
  m.SetValue(12.6f);
  EXPECT_EQ(m.SetText(nullptr, FormatNumValue("%1.0f", m.GetValue())), 13);
  // The first SetText left 13 in the manager, so the value is set again.
  m.SetValue(12.6f);
  EXPECT_EQ(m.SetText(nullptr, FormatNumValue("%1.1f", m.GetValue())), 12.6f);
}
