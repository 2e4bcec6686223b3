/*
 * Turns weighted colour stops into pixel colours. Stops are edited in a slot buffer, a layout pass
 * converts their weights into starts and spans on 0..0x10000, and a position is answered by
 * finding its segment and blending the stops at its two ends. The renderer keeps a pointer to such
 * a group, reduces each pixel to a position by shape, repeat and colour map, and asks the group
 * for the colour there. Setting, deleting or reweighting a stop does not lay the group out again,
 * so a layout must follow before colours are read. The previews derive start and end points from
 * the image size and use the same renderer.
 */
#include "paint/gradation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "raster/memory.h"
#include "raster/texts.h"

namespace kp {
namespace {

constexpr int32_t kPositionOne = 0x10000;

int32_t SaturateInt64(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// Truncates toward zero, so a negative v keeps its sign: Frac(−0.25) is −0.25. Position negates
// such values before the call.
double Frac(double v) { return v - std::trunc(v); }

// c0 + floor((c1 − c0) × f / 65536) for each of the four bytes; f is
// 0..0x10000. The shift floors: a falling channel must not round toward
// the far colour.
uint32_t InterpolateColor(uint32_t c0, uint32_t c1, int32_t f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>((c0 >> shift) & 0xFF);
    const int32_t b = static_cast<int32_t>((c1 >> shift) & 0xFF);
    // With a = 255, b = 0 and f = 0x8000 the product shifts to −128, which gives 127. At f =
    // 0x10000 the result is exactly b, so v stays between a and b and fits its byte. Alpha is
    // blended like the colours.
    const int32_t v = a + (((b - a) * f) >> 16);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// A plain static counter without a lock, so gradations must be created and renewed by one thread
// at a time. Counting starts at 1; 0 comes up only after the 32-bit value wraps.
uint32_t NextGradationId() {
  static uint32_t next = 1;
  return next++;
}

}  // namespace

// The slot is zeroed first, so Used and Enabled are 0: a fresh slot is not active until a stop is
// stored in it.
void InitColorSlot(TColorSlot& stop, int32_t ordinal) {
  stop = TColorSlot{};
  stop.Separate = 1;
  stop.Alpha = 255;
  stop.Ordinal = ordinal;
  stop.ColorSource = kStopOwnColor;
}

void InitGradAttr(TGradAttr& attributes) { attributes = TGradAttr{}; }

// ---- CColorSlotGroup ------------------------------------------------------------------

void CColorSlotGroup::Init(int32_t step) {
  step_ = std::max(4, step);
  lastIndex_ = -1;
  totalWeight_ = 0;
  firstActive_ = lastActive_ = -1;
  activeCount_ = 0;
  name_ = "untitled";
  orderedSegments_ = false;
  layoutFailed_ = false;
  DynBufFree(slots_);
  // A failed allocation is not reported here: the group simply stays empty, with lastIndex_ at −1.
  if (DynBufAlloc(slots_, sizeof(TColorSlot), step_)) InitSlotsFrom(0);
}

void CColorSlotGroup::Reset(int32_t capacity) {
  Release();
  Init(capacity > 0 ? capacity : step_);
}

void CColorSlotGroup::Release() {
  DynBufFree(slots_);
  lastIndex_ = -1;
  totalWeight_ = 0;
  firstActive_ = lastActive_ = -1;
  activeCount_ = 0;
  orderedSegments_ = false;
}

void CColorSlotGroup::InitSlotsFrom(int32_t first) {
  TColorSlot* s = Slots();
  for (int32_t i = std::max(0, first); i < slots_.Count; ++i) InitColorSlot(s[i], i);
}

bool CColorSlotGroup::EnsureCapacity(int32_t n) {
  if (n > kMaxColorSlots) return false;
  if (n <= slots_.Count) return true;
  const int32_t have = slots_.Count;
  // Rounds the shortfall up to whole steps: with 16 slots, a step of 16 and n = 17 this is (1 +
  // 15) / 16 = 1 step, giving 32 slots.
  const int32_t steps = (n - have + step_ - 1) / step_;
  if (!DynBufResize(slots_, sizeof(TColorSlot), have + steps * step_)) return false;
  // Everything past the last stop is made fresh, not just the added part; the stops up to
  // lastIndex_ are left alone.
  InitSlotsFrom(lastIndex_ + 1);
  return true;
}

// Indices skipped between the old last stop and this one stay fresh slots and so count as
// inactive. The copied Start and Span mean nothing for this group until UpdateLayout computes
// them.
bool CColorSlotGroup::SetStop(int32_t index, const TColorSlot& stop) {
  if (index < 0 || !EnsureCapacity(index + 1)) return false;
  Touch();
  Slots()[index] = stop;
  lastIndex_ = std::max(lastIndex_, index);
  return true;
}

bool CColorSlotGroup::SetStopColor(int32_t index, uint32_t colour, int32_t weight, uint8_t alpha) {
  TColorSlot stop;
  InitColorSlot(stop, index);
  stop.Used = 1;
  stop.Enabled = 1;
  stop.Alpha = alpha;
  stop.R = static_cast<uint8_t>(colour);
  stop.G = static_cast<uint8_t>(colour >> 8);
  stop.B = static_cast<uint8_t>(colour >> 16);
  stop.ColorSource = static_cast<uint8_t>(colour >> 24);
  stop.Weight = weight;
  return SetStop(index, stop);
}

const TColorSlot* CColorSlotGroup::GetStop(int32_t index) const {
  if (index < 0 || index > lastIndex_) return nullptr;
  return &Slots()[index];
}

// Hands out the group's own buffer, not a copy, so the pointer must not be kept across a change to
// the stops.
bool CColorSlotGroup::GetStopData(const TColorSlot*& data, int32_t& size) const {
  if (lastIndex_ < 0) return false;
  data = Slots();
  size = (lastIndex_ + 1) * static_cast<int32_t>(sizeof(TColorSlot));
  return true;
}

int32_t CColorSlotGroup::FindFirstActive() const {
  for (int32_t i = 0; i <= lastIndex_; ++i)
    if (IsActiveSlot(Slots()[i])) return i;
  return -1;
}

int32_t CColorSlotGroup::FindLastActive() const {
  for (int32_t i = lastIndex_; i >= 0; --i)
    if (IsActiveSlot(Slots()[i])) return i;
  return -1;
}

int32_t CColorSlotGroup::NextActive(int32_t index) const {
  // Lets a caller pass on a −1 from a failed search and get −1 back, instead of restarting at
  // index 0.
  if (index < 0) return -1;
  for (int32_t i = index + 1; i <= lastIndex_; ++i)
    if (IsActiveSlot(Slots()[i])) return i;
  return -1;
}

void CColorSlotGroup::DeleteStop(int32_t index) {
  if (index < 1 || index > lastIndex_) return;
  Touch();
  TColorSlot* s = Slots();
  // Moves the lastIndex_ − index stops behind the deleted one down by one; for the last stop the
  // length is 0 and just the reset below takes effect.
  std::memmove(&s[index], &s[index + 1], sizeof(TColorSlot) * static_cast<size_t>(lastIndex_ - index));
  InitColorSlot(s[lastIndex_], index);
  --lastIndex_;
}

int32_t CColorSlotGroup::GetStart(int32_t index) const {
  if (firstActive_ < 0 || index < firstActive_ || index > lastActive_ || index > lastIndex_) return 0;
  return Slots()[index].Start;
}

// Works on the active range found by the last layout and is silently ignored outside it. Start and
// Span keep their old values until UpdateLayout runs.
void CColorSlotGroup::SetWeight(int32_t index, int32_t weight) {
  if (firstActive_ < 0 || index < firstActive_ || index > lastActive_ || index > lastIndex_) return;
  Touch();
  Slots()[index].Weight = weight;
}

bool CColorSlotGroup::RemoveInnerStop(int32_t index) {
  const int32_t first = FindFirstActive(), last = FindLastActive();
  if (first < 0 || index <= first || index >= last) return false;
  int32_t before = index - 1;
  while (before > first && !IsActiveSlot(Slots()[before])) --before;
  const int32_t after = NextActive(index);
  // The starts are read before the deletion because it shifts the later stops down. They come from
  // the last layout, so the group must have been laid out before this call.
  const int64_t startBefore = Slots()[before].Start, startAfter = Slots()[after].Start;
  DeleteStop(index);
  // SetWeight checks its index against the active range, which the deletion has just changed, so
  // the range is refreshed first. The index before lies below the deleted one and is still valid.
  firstActive_ = first;
  lastActive_ = FindLastActive();
  SetWeight(before, SaturateInt64(startAfter - startBefore));
  return UpdateLayout();
}

// Alpha and weight are left alone. Stops with any other ColorSource keep their colour, but the
// layout is redone even if no stop followed either colour.
bool CColorSlotGroup::ApplyColors(uint32_t mainColour, uint32_t subColour) {
  if (lastIndex_ < 1) return false;
  Touch();
  TColorSlot* s = Slots();
  for (int32_t i = 0; i <= lastIndex_; ++i) {
    uint32_t c;
    if (s[i].ColorSource == kStopMainColor)
      c = mainColour;
    else if (s[i].ColorSource == kStopSubColor)
      c = subColour;
    else
      continue;
    s[i].R = static_cast<uint8_t>(c);
    s[i].G = static_cast<uint8_t>(c >> 8);
    s[i].B = static_cast<uint8_t>(c >> 16);
  }
  return UpdateLayout();
}

bool CColorSlotGroup::UpdateLayout() {
  Touch();
  activeCount_ = 0;
  totalWeight_ = 0;
  firstActive_ = FindFirstActive();
  lastActive_ = FindLastActive();
  // Assumed failed until proven otherwise, so both early false returns leave the flag set and
  // ColorAtPos answers with the colour of stop 0.
  layoutFailed_ = true;
  if (firstActive_ < 0 || lastActive_ < 0) return false;
  TColorSlot* s = Slots();
  if (firstActive_ == lastActive_) {
    activeCount_ = 1;
    totalWeight_ = kPositionOne;
    s[0].Start = 0;
    s[0].Span = kPositionOne;
    layoutFailed_ = false;
    return true;
  }
  // Weights come from files and packets: their sum is taken in 64 bits and
  // must be a positive 32-bit value.
  int64_t sum = 0;
  int32_t count = 0;
  // The last active stop is left out: its weight starts no segment. Weights 0x8000, 0x8000 and
  // 0x10000 thus sum to 0x10000, and the first two segments get half of the range each.
  for (int32_t i = firstActive_; i >= 0 && i < lastActive_; i = NextActive(i)) {
    sum += s[i].Weight;
    ++count;
  }
  activeCount_ = count + 1;
  if (sum <= 0 || sum > INT32_MAX) return false;
  totalWeight_ = static_cast<int32_t>(sum);
  int64_t position = 0;
  for (int32_t i = firstActive_; i >= 0 && i < lastActive_; i = NextActive(i)) {
    // Single weights may be negative even when the sum is positive, so a running position can
    // leave the 32-bit range and is saturated here.
    s[i].Start = SaturateInt64(position);
    s[i].Span = FixedDiv(s[i].Weight, totalWeight_);
    position += s[i].Span;
  }
  // Pinned to the end of the range instead of taking the running position, since the rounded spans
  // need not add up to exactly 0x10000.
  s[lastActive_].Start = kPositionOne;
  s[lastActive_].Span = 0;
  layoutFailed_ = false;

  // The colour lookup walks the stops by index; when their segment ends run
  // in order it may bisect instead and find the same stop.
  const int32_t segments = std::min(activeCount_, lastIndex_ + 1) - 1;
  bool ordered = true;
  for (int32_t i = 1; i < segments && ordered; ++i)
    ordered = int64_t{s[i - 1].Start} + s[i - 1].Span <= int64_t{s[i].Start} + s[i].Span;
  orderedSegments_ = ordered;
  return true;
}

// The stored indices are compared with lastIndex_ because SetStop and DeleteStop move it without a
// layout; after a deletion lastActive_ may point past the end.
bool CColorSlotGroup::IsLaidOut() const {
  return activeCount_ > 0 && firstActive_ >= 0 && firstActive_ <= lastIndex_ && lastActive_ >= 0 &&
         lastActive_ <= lastIndex_;
}

bool CColorSlotGroup::AllActive() const {
  if (!IsLaidOut()) return false;
  for (int32_t i = 0; i <= lastIndex_; ++i)
    if (!IsActiveSlot(Slots()[i])) return false;
  return true;
}

bool CColorSlotGroup::Equals(const CColorSlotGroup& other) const {
  if (!IsLaidOut() || !other.IsLaidOut() || lastIndex_ != other.lastIndex_) return false;
  // The 24-byte stop has no padding, so a byte comparison is exact. It includes Ordinal, Start and
  // Span: two groups that look the same but differ in an ordinal are unequal.
  return std::memcmp(Slots(), other.Slots(), sizeof(TColorSlot) * static_cast<size_t>(lastIndex_ + 1)) == 0;
}

// Active stops are renumbered from 0 without gaps, which is the arrangement FindSegment's walk by
// index expects. Each copied stop keeps its old Ordinal.
std::unique_ptr<CColorSlotGroup> CColorSlotGroup::Compact() const {
  auto group = std::make_unique<CColorSlotGroup>(step_);
  group->SetName(name_);
  int32_t n = 0;
  for (int32_t i = FindFirstActive(); i >= 0; i = NextActive(i))
    if (!group->SetStop(n++, Slots()[i])) return nullptr;
  if (!group->UpdateLayout()) return nullptr;
  return group;
}

bool CColorSlotGroup::CopyActiveTo(CColorSlotGroup* target) const {
  if (target == nullptr || !AllActive()) return false;
  if (target == this) return true;
  // Reset puts the name back to "untitled", so the name is set after it. The checks above come
  // first, so a source that is not all active leaves the target untouched.
  target->Reset(target->step_);
  target->SetName(name_);
  for (int32_t i = firstActive_; i <= lastActive_; ++i)
    if (!target->SetStop(i, Slots()[i])) return false;
  return target->UpdateLayout();
}

// For three flat bands with starts 0, 0x5555, 0x5555, 0xAAAA, 0xAAAA, position 0x5555 still ends
// segment 0, while 0x5556 passes the empty segment 1 and lands in segment 2: the colour steps
// between the two.
int32_t CColorSlotGroup::FindSegment(int64_t v) const {
  const TColorSlot* s = Slots();
  const int32_t segments = std::min(activeCount_, lastIndex_ + 1) - 1;
  int32_t i = 0;
  if (orderedSegments_) {
    // The first segment whose end reaches v; the ends run in order, so every
    // later one reaches it too.
    int32_t lo = 0, hi = segments;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (int64_t{s[mid].Start} + s[mid].Span >= v)
        hi = mid;
      else
        lo = mid + 1;
    }
    i = lo;
  }
  // A segment of no length (a joint) never matches: the colour jumps there.
  for (; i < segments; ++i)
    if (s[i].Span > 0 && int64_t{s[i].Start} + s[i].Span >= v) return i;
  return -1;
}

uint32_t CColorSlotGroup::ColorAtPos(int32_t position) const {
  if (lastIndex_ < 0) return 0;
  const TColorSlot* s = Slots();
  if (layoutFailed_ || activeCount_ < 2 || position <= 0) return SlotColor(s[0]);
  const uint32_t last = lastActive_ >= 0 && lastActive_ <= lastIndex_ ? SlotColor(s[lastActive_])
                                                                      : SlotColor(s[0]);
  if (position >= kPositionOne) return last;
  const int32_t i = FindSegment(position);
  // Rounded spans may end just short of 0x10000; a position in that remainder matches no segment
  // and takes the last colour.
  if (i < 0) return last;
  // The share of the segment already covered, as 16.16: position 0x4000 in a segment with start 0
  // and span 0x8000 gives 0x8000, an even blend. FindSegment returns positive spans only, so the
  // division is defined.
  const double f = static_cast<double>(int64_t{position} - s[i].Start) / s[i].Span * 65536.0;
  const int32_t fraction = ClampInt(RoundToInt(f), 0, kPositionOne);
  return InterpolateColor(SlotColor(s[i]), SlotColor(s[i + 1]), fraction);
}

// ---- CGradObj -----------------------------------------------------------------------

CGradObj::CGradObj() : id_(NextGradationId()) { InitGradAttr(attr_); }

std::unique_ptr<CGradObj> CGradObj::CreateCopy(const CGradObj& source) {
  // The copy has an id of its own, because Assign transfers attributes and stops but not the id.
  auto copy = std::make_unique<CGradObj>();
  copy->Assign(source);
  return copy;
}

std::unique_ptr<CGradObj> CGradObj::CreateTwoColor(uint32_t colour1, uint32_t colour2,
                                                   std::string_view name) {
  auto g = std::make_unique<CGradObj>();
  g->stops_.SetName(name);
  // Only the first weight shapes the layout: it fills the whole range, and the second stop sits at
  // 0x10000.
  g->stops_.SetStopColor(0, colour1, kPositionOne, 255);
  g->stops_.SetStopColor(1, colour2, kPositionOne, 255);
  g->stops_.UpdateLayout();
  return g;
}

uint32_t CGradObj::RenewId() {
  const uint32_t old = id_;
  id_ = NextGradationId();
  return old;
}

void CGradObj::SetAttr(const TGradAttr& attributes) {
  attr_ = attributes;
  if (attr_.RepeatCount <= 0) attr_.RepeatCount = 1;
}

bool CGradObj::Assign(const CGradObj& source) {
  // The attributes are taken over before the stops are tried, so a false result can still mean
  // changed attributes.
  SetAttr(source.attr_);
  return source.stops_.CopyActiveTo(&stops_);
}

std::string DefaultGradationName(int32_t n) { return FormatText(TextId::DefaultGradationName, {n}); }

void CGradObj::SetUntitledName(int32_t n) { stops_.SetName(DefaultGradationName(n)); }

bool CGradObj::UpdateLayout() { return stops_.LastIndex() >= 0 && stops_.UpdateLayout(); }

std::unique_ptr<CGradObj> CreateBuiltInGradation(int32_t number) {
  struct Stop {
    uint8_t r, g, b;
    int32_t weight;
  };
  static constexpr Stop kBlack{0, 0, 0, 0x10000}, kWhite{255, 255, 255, 0x10000};
  static constexpr Stop kYellow{255, 255, 0, 0x10000};
  // In each row the weights before the last stop add up to 0x10000, so spans equal weights. The
  // last row makes its bands from pairs of equal colours, with a zero-weight stop closing each of
  // the first two bands for a hard step.
  static const Stop kStops[4][6] = {
      {kBlack, kWhite},
      {kBlack, kYellow},
      {{0, 0, 255, 0x8000}, {0, 255, 0, 0x8000}, {255, 0, 0, 0x10000}},
      {{0, 0, 255, 0x5555}, {0, 0, 255, 0}, {0, 255, 0, 0x5555}, {0, 255, 0, 0},
       {255, 0, 0, 0x5556}, {255, 0, 0, 0x10000}},
  };
  static const int32_t kCounts[4] = {2, 2, 3, 6};
  if (number < 1 || number > 4) return nullptr;
  auto g = std::make_unique<CGradObj>();
  g->SetUntitledName(number);
  for (int32_t i = 0; i < kCounts[number - 1]; ++i) {
    const Stop& st = kStops[number - 1][i];
    const uint32_t colour = static_cast<uint32_t>(kStopOwnColor) << 24 | uint32_t{st.b} << 16 |
                            uint32_t{st.g} << 8 | st.r;
    if (!g->Stops().SetStopColor(i, colour, st.weight, 255)) return nullptr;
  }
  if (!g->UpdateLayout()) return nullptr;
  return g;
}

// ---- CGradation ---------------------------------------------------------------------

double PointAngle(double x, double y) {
  // The origin itself has no direction and is answered as 0.25.
  if (x == 0) return y >= 0 ? 0.25 : 0.75;
  double a = std::atan2(y, x) / (2 * std::numbers::pi);
  if (a < 0) a += 1;
  // A tiny negative angle plus 1 can round to exactly 1, which would break the range below 1, so
  // it becomes 0.
  return a < 1 ? a : 0;
}

CGradation::CGradation(const CColorSlotGroup* stops) : CGradation({0, 0}, stops, {100 * kFixedOne, 0}) {}

CGradation::CGradation(const TPoint& start, const CColorSlotGroup* stops, const TPoint& end) {
  SetStops(stops);
  SetPoints(start, end);
  SetKinds(kGradLinear, kGradMapOneWay, kGradRepeatCounted, 1);
}

bool CGradation::SetKinds(int32_t shape, int32_t colourMap, int32_t repeatMode, int32_t repeatCount) {
  if (!InRange(shape, 0, 2) || !InRange(colourMap, 0, 1) || !InRange(repeatMode, 0, 1) ||
      repeatCount <= 0)
    return false;
  attr_.Shape = static_cast<uint8_t>(shape);
  attr_.ColorMap = static_cast<uint8_t>(colourMap);
  attr_.RepeatMode = static_cast<uint8_t>(repeatMode);
  attr_.RepeatCount = repeatCount;
  // Position divides by this reciprocal to multiply an angular turn by the count, so it has to be
  // renewed whenever the count changes.
  invCount_ = 1.0f / static_cast<float>(repeatCount);
  return true;
}

void CGradation::SetPoints(const TPoint& start, const TPoint& end) {
  start_ = start;
  end_ = end;
  startX_ = static_cast<float>(start.x / 65536.0);
  startY_ = static_cast<float>(start.y / 65536.0);
  endX_ = static_cast<float>(end.x / 65536.0);
  endY_ = static_cast<float>(end.y / 65536.0);
  dirFixed_ = {SubWrap(end.x, start.x), SubWrap(end.y, start.y)};
  // Differences are taken in 64 bits, as two far-apart 32-bit points could overflow.
  const double dx = (int64_t{end.x} - start.x) / 65536.0, dy = (int64_t{end.y} - start.y) / 65536.0;
  dirX_ = static_cast<float>(dx);
  dirY_ = static_cast<float>(dy);
  lengthSquared_ = static_cast<float>(dx * dx + dy * dy);
  startAngle_ = static_cast<float>(PointAngle(dx, dy));
  if (attr_.Shape == kGradCircular) {
    // The extents are the half-axes of an ellipse: (30, 40) gives 30 across and 40 down. With one
    // component 0 it takes the other's value, so (50, 0) gives a circle of radius 50.
    extentX_ = static_cast<float>(dx != 0 ? dx : dy);
    extentY_ = static_cast<float>(dy != 0 ? dy : dx);
  } else {
    extentX_ = extentY_ = static_cast<float>(std::max(std::fabs(dx), std::fabs(dy)));
  }
}

double CGradation::Position(double px, double py) const {
  double t;
  switch (attr_.Shape) {
    case kGradLinear:
      // Start and end on one point: nothing to measure along.
      if (lengthSquared_ == 0) return 0;
      // Projects the pixel onto the start–end line, with 1 at the end point: for direction (100,
      // 0) a pixel 25 to the right gives 0.25, whatever its row.
      t = (dirX_ * px + dirY_ * py) / lengthSquared_;
      break;
    case kGradAngular:
      t = PointAngle(px, py) - startAngle_;
      if (t < 0) t += 1;
      if (t >= 1) t -= 1;
      break;
    default: {
      if (extentX_ == 0 || extentY_ == 0) return 0;
      const double u = px / extentX_, v = py / extentY_;
      t = std::sqrt(u * u + v * v);
      break;
    }
  }
  if (attr_.Shape == kGradAngular) {
    // The turn is multiplied by the repeat count: 0.3 of a turn with count 4 is 1.2, hence 0.2.
    // This branch comes first, so RepeatMode has no effect on the angular shape.
    t = Frac(t / invCount_);
  } else if (attr_.RepeatMode == kGradRepeatCounted) {
    // With count 3, t = 2.25 becomes 0.25, but 3.5 stays as it is and later takes the last colour;
    // values at or below 0 take the first.
    if (t > 0 && t < attr_.RepeatCount) t = Frac(t);
  } else {
    // Continues the same direction before the start: −0.25 becomes 0.75, next to the end of the
    // previous period.
    t = t >= 0 ? Frac(t) : 1 - Frac(-t);
  }
  if (attr_.ColorMap == kGradMapBackAndForth) {
    // Both 0.25 and 0.75 become 0.5, so the ramp runs out and back within one period. Values
    // outside 0..1, beyond counted repeats, fall to 0 and show the first colour on either side.
    if (t > 0 && t <= 0.5)
      t = 2 * t;
    else if (t > 0.5 && t < 1)
      t = 2 * (1 - t);
    else
      t = 0;
  }
  return t;
}

int32_t CGradation::PositionAt(int32_t x, int32_t y) const {
  const double t = Position(x - double{startX_}, y - double{startY_});
  // Far pixels beyond the repeats give large t: the position saturates.
  return RoundToInt(t * 65536.0);
}

uint32_t CGradation::ColorAt(int32_t x, int32_t y) const {
  if (stops_ == nullptr) return 0;
  return stops_->ColorAtPos(PositionAt(x, y));
}

bool CGradation::Render(TMTC& image, TRectXYWH rect) const {
  if (!image.IsValid() || !image.ClipXYWH(rect)) return false;
  image.Touch(rect);
  auto swap = [](uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu); };
  // Positions are whole 16.16 steps of 0..0x10000 once clamped (the colour
  // below 0 is the one at 0, above 0x10000 the one at 0x10000): a large
  // rect reads its colours from a table of them, made once.
  constexpr int32_t kPositions = kPositionOne + 1;
  GuardedPtr<uint32_t> table;
  // The table pays off from 4 × 65537 = 262148 pixels on: 512 × 512 is just below, 512 × 513
  // above. If its allocation fails, the per-pixel path below gives the same colours.
  if (stops_ != nullptr && int64_t{rect.w} * rect.h >= 4 * int64_t{kPositions}) {
    table = GuardedAllocArray<uint32_t>(kPositions);
    if (table)
      for (int32_t v = 0; v < kPositions; ++v) table.get()[v] = swap(stops_->ColorAtPos(v));
  }
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    uint32_t* row = PixelAddress32(image, rect.x, y);
    if (table) {
      for (int32_t i = 0; i < rect.w; ++i)
        row[i] = table.get()[ClampInt(PositionAt(rect.x + i, y), 0, kPositionOne)];
    } else {
      for (int32_t i = 0; i < rect.w; ++i) row[i] = swap(ColorAt(rect.x + i, y));
    }
  }
  return true;
}

namespace {

// The gradation laid across the whole image with the given shape, colour
// map and repeat, so that its repeats show.
bool RenderGradationAcross(TMTC& image, const CGradObj& gradation, const TGradAttr& a) {
  if (!image.IsValid()) return false;
  int64_t periods;
  if (a.RepeatMode == kGradRepeatEndless)
    periods = 10;
  else if (a.Shape == kGradAngular)
    periods = a.RepeatCount;
  else
    periods = std::min<int64_t>(a.RepeatCount, 10);
  // A count below 1 is refused by SetKinds below; do not divide by it.
  if (periods <= 0) return false;
  // Measured to the last pixel, not the width: 101 columns span 100 pixels. One row or column
  // gives 0, and a linear start and end then coincide, which Position answers with 0.
  const int64_t right = int64_t{image.Width - 1} * kFixedOne, bottom = int64_t{image.Height - 1} * kFixedOne;
  const TPoint centre{SaturateInt64(right / 2), SaturateInt64(bottom / 2)};
  TPoint start, end;
  switch (a.Shape) {
    case kGradLinear:
      start = {0, 0};
      // One period's length: 100 pixels and count 3 put the end at about 33.3, so three repeats
      // fill the width.
      end = {SaturateInt64(right / periods), 0};
      break;
    case kGradAngular:
      start = centre;
      // Level with the centre, so the sweep begins at angle 0, pointing right.
      end = {SaturateInt64(right), centre.y};
      break;
    default:
      start = centre;
      // The radius of one ring: for a 201 × 101 image with count 4 it is 100 / 4 = 25 pixels.
      // Corners lie farther out than the four rings and, mapped one way, take the last colour.
      end = {SaturateInt64(int64_t{centre.x} + std::max(centre.x, centre.y) / periods), centre.y};
      break;
  }
  // The constructor computes the extents for the linear shape, before SetKinds. That suits the
  // circular shape here too, because start and end share a row: both extents equal the horizontal
  // distance either way.
  CGradation g(start, &gradation.Stops(), end);
  if (!g.SetKinds(a.Shape, a.ColorMap, a.RepeatMode, a.RepeatCount)) return false;
  g.Render(image, {0, 0, image.Width, image.Height});
  return true;
}

}  // namespace

bool RenderGradationPreview(TMTC& image, const CGradObj& gradation, const TGradAttr& /*attributes*/) {
  return RenderGradationAcross(image, gradation, gradation.Attr());
}

bool DrawGradationPreview(TMTC& image, const CGradObj& gradation, const TGradAttr& attributes) {
  return RenderGradationAcross(image, gradation, attributes);
}

}  // namespace kp
