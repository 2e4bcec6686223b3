/*
 * Keeps a gradation as a list of stops, lets the mouse or direct calls edit it, and draws it as a
 * colour bar with markers. SetColorSlotGroup converts stored slots into stops, the edits work on
 * that list, and SaveToGroup converts it back. The first and last stops stay at 0 and 1, positions
 * do not decrease along the list, and a joint is two neighbouring stops at one place with the flag
 * on the left one. Edits finish by redrawing the bar, then the face that copies it, and by telling
 * the owner through OnChange.
 */
#include "model/gradient_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "paint/gradation.h"
#include "kit/graphic_progress.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// The step from 1 to the next float. AddStop treats a gap no wider than this as empty and mixes
// evenly, which avoids dividing by zero.
constexpr float kGradientEpsilon = 1.1920929e-7f;

// trunc(v × 65536 + 0.5) for a position already held to 0..1.
int32_t GradientWord(float v) {
  const double w = std::clamp(static_cast<double>(v), 0.0, 1.0) * 65536.0 + 0.5;
  return static_cast<int32_t>(w);
}

}  // namespace

// ---- one stop ---------------------------------------------------------------------------

TGradientEditPos TGradientEditPos::At(float position) {
  TGradientEditPos p;
  p.Position = position;
  p.Color = ARGBToPickerColor(0xFF000000u);
  return p;
}

// Returns false for an unused or disabled slot and leaves the stop untouched, so a caller's
// defaults survive. Start is in 65536ths: 32768 becomes 0.5. A ColorSource other than 0 or 1 means
// the stop has its own colour.
bool TGradientEditPos::LoadFromSlot(const TColorSlot& slot) {
  if (slot.Used == 0 || slot.Enabled == 0) return false;
  Joint = slot.Separate == 0;
  Opacity = slot.Alpha / 255.0f;
  Color = PickerColorFromRGB(slot.R / 255.0f, slot.G / 255.0f, slot.B / 255.0f);
  Kind = slot.ColorSource == 0 ? kForeground : slot.ColorSource == 1 ? kBackground : kOwn;
  Position = static_cast<float>(slot.Start / 65536.0);
  return true;
}

// For a stop with a successor, Weight is the difference of the two rounded positions, so Start
// plus Weight meets the next Start exactly: 0.25 followed by 0.5 gives Start 16384 and Weight
// 16384.
void TGradientEditPos::SaveToSlot(int32_t index, TColorSlot& slot, float nextPosition) const {
  // Clears the whole slot first, so fields not set below are zero and not leftovers from the
  // caller's memory.
  std::memset(&slot, 0, sizeof slot);
  slot.Used = 1;
  slot.Enabled = 1;
  slot.Separate = Joint ? 0 : 1;
  slot.Alpha = static_cast<uint8_t>(std::clamp(Opacity * 255.0f + 0.5f, 0.0f, 255.0f));
  slot.Ordinal = index;
  // The alpha of 255 is discarded here, because opacity travels separately in slot.Alpha.
  const uint32_t argb = PickerColorToARGB(Color, 255);
  slot.R = static_cast<uint8_t>(argb >> 16);
  slot.G = static_cast<uint8_t>(argb >> 8);
  slot.B = static_cast<uint8_t>(argb);
  slot.ColorSource = Kind == kForeground ? 0 : Kind == kBackground ? 1 : 255;
  slot.Start = GradientWord(Position);
  slot.Weight = GradientWord(nextPosition) - slot.Start;
  slot.Span = 0x10000;
}

// ---- the editor -------------------------------------------------------------------------

TGradientEditModel::TGradientEditModel() {
  Foreground = ARGBToPickerColor(0xFF000000u);
  Background = ARGBToPickerColor(0xFFFFFFFFu);
  TGradientEditPos first = TGradientEditPos::At(0), last = TGradientEditPos::At(1);
  first.Color = Foreground;
  last.Color = Background;
  // These two copies stand in for the end stops when SetColorSlotGroup gets a group whose first or
  // last slot can't be loaded.
  firstAtCreation_ = first;
  lastAtCreation_ = last;
  stops_ = {first, last};
  const uint32_t face = UIColors().BtnFace;
  face_.BackgroundColour = face;
  bar_.BackgroundColour = face;
  SetSize(0, 0);
}

// The bar must be drawn before the face, which copies the bar's pixels. OnChange comes last so
// that the listener finds stops and pictures already up to date.
void TGradientEditModel::Changed() {
  DrawBar();
  DrawFace();
  if (OnChange) OnChange();
}

// An invalid index is ignored. The right half of a joint is never selected: with a joint at 2 and
// 3, asking for 3 selects 2. OnChange fires even if the selection stays the same.
void TGradientEditModel::SetSelectIndex(int32_t value) {
  if (!IsValidIndex(value)) return;
  selectIndex_ = (value > 0 && stops_[static_cast<size_t>(value - 1)].Joint) ? value - 1 : value;
  DrawFace();
  if (OnChange) OnChange();
}

const TGradientEditPos* TGradientEditModel::GetStop(int32_t index) const {
  return IsValidIndex(index) ? &stops_[static_cast<size_t>(index)] : nullptr;
}

bool TGradientEditModel::GetPosition(float& value, int32_t index) const {
  const TGradientEditPos* s = GetStop(Resolve(index));
  if (!s) return false;
  value = s->Position;
  return true;
}

bool TGradientEditModel::GetKind(uint8_t& value, int32_t index) const {
  const TGradientEditPos* s = GetStop(Resolve(index));
  if (!s) return false;
  value = s->Kind;
  return true;
}

bool TGradientEditModel::GetColor(TPickerColor& value, int32_t index) const {
  const TGradientEditPos* s = GetStop(Resolve(index));
  if (!s) return false;
  value = s->Color;
  return true;
}

bool TGradientEditModel::GetOpacity(float& value, int32_t index) const {
  const TGradientEditPos* s = GetStop(Resolve(index));
  if (!s) return false;
  value = s->Opacity;
  return true;
}

// Switching to a tool colour also copies that colour into the stop, so going back to an own colour
// later starts from it. Setting the kind the stop already has succeeds without a redraw or
// OnChange.
bool TGradientEditModel::SetKind(uint8_t kind, int32_t index) {
  index = Resolve(index);
  if (!IsValidIndex(index) || kind > TGradientEditPos::kBackground) return false;
  TGradientEditPos& s = stops_[static_cast<size_t>(index)];
  if (s.Kind == kind) return true;
  s.Kind = kind;
  if (kind == TGradientEditPos::kForeground) s.Color = Foreground;
  if (kind == TGradientEditPos::kBackground) s.Color = Background;
  Changed();
  return true;
}

bool TGradientEditModel::SetColor(const TPickerColor& colour, int32_t index) {
  index = Resolve(index);
  if (!IsValidIndex(index)) return false;
  TGradientEditPos& s = stops_[static_cast<size_t>(index)];
  // A stop that follows a tool colour refuses an own one; SetKind must make it kOwn first.
  if (s.Kind != TGradientEditPos::kOwn) return false;
  s.Color = colour;
  Changed();
  return true;
}

bool TGradientEditModel::SetOpacity(int32_t index, float value) {
  index = Resolve(index);
  if (!IsValidIndex(index)) return false;
  TGradientEditPos& s = stops_[static_cast<size_t>(index)];
  if (s.Opacity != value) {
    s.Opacity = ClampFloat(value, 0, 1);
    Changed();
  }
  return true;
}

// Treats a joint as one point. With a joint at 2 and 3, both halves get prev 1 and next 4, and
// each gets the other as partner. The results may lie outside the list, so callers must check
// them; partner is -1 for a single stop.
void TGradientEditModel::GetNeighbours(int32_t& prev, int32_t& next, int32_t index,
                                       int32_t& partner) const {
  prev = index - 1;
  next = index + 1;
  partner = -1;
  if (IsValidIndex(index) && stops_[static_cast<size_t>(index)].Joint) {
    partner = index + 1;
    next = index + 2;
  } else if (IsValidIndex(index - 1) && stops_[static_cast<size_t>(index - 1)].Joint) {
    partner = index - 1;
    prev = index - 2;
  }
}

// The range a stop may move in without passing its neighbours. On a side with no neighbour the
// limit is the stop's own position.
void TGradientEditModel::GetLimits(float& minimum, float& maximum, int32_t index) const {
  int32_t prev, next, partner;
  GetNeighbours(prev, next, index, partner);
  const float own = IsValidIndex(index) ? stops_[static_cast<size_t>(index)].Position : 0;
  minimum = IsValidIndex(prev) ? stops_[static_cast<size_t>(prev)].Position : own;
  maximum = IsValidIndex(next) ? stops_[static_cast<size_t>(next)].Position : own;
}

// Clamping to the neighbours keeps the list sorted, so indexes stay valid during a drag: between
// 0.2 and 0.7, a request for 0.9 gives 0.7.
bool TGradientEditModel::MoveStop(int32_t index, float position) {
  index = Resolve(index);
  if (!IsInnerPoint(index)) return false;
  int32_t prev, next, partner;
  GetNeighbours(prev, next, index, partner);
  float minimum, maximum;
  GetLimits(minimum, maximum, index);
  const float p = ClampFloat(position, minimum, maximum);
  stops_[static_cast<size_t>(index)].Position = p;
  // Both halves of a joint must share one position, so the partner moves along.
  if (IsInnerPoint(partner)) stops_[static_cast<size_t>(partner)].Position = p;
  Changed();
  return true;
}

bool TGradientEditModel::CenterStop(int32_t index) {
  index = Resolve(index);
  if (!IsInnerPoint(index)) return false;
  float minimum, maximum;
  GetLimits(minimum, maximum, index);
  // The midpoint is that of the neighbours, wherever the stop is now: between 0.2 and 0.6 it goes
  // to 0.4.
  return MoveStop(index, (minimum + maximum) / 2);
}

// Inserts a stop whose colour and opacity are mixed from its neighbours, so the gradation looks
// much the same until it is edited. Returns the new index, or -1 for a position outside 0..1, NaN
// included. Without select, OnChange is not called and the caller must do so, as Distribute does.
int32_t TGradientEditModel::AddStop(bool select, float position) {
  if (!(position >= 0 && position <= 1)) return -1;
  // Starting from the last stop and searching only inner ones puts the new stop between the ends,
  // even at position 0 or 1. On equal positions it goes in front, so it does not land between the
  // halves of an inner joint.
  int32_t i = Count() - 1;
  for (int32_t k = 1; k < Count() - 1; ++k)
    if (stops_[static_cast<size_t>(k)].Position >= position) {
      i = k;
      break;
    }
  const TGradientEditPos& l = stops_[static_cast<size_t>(i - 1)];
  const TGradientEditPos& r = stops_[static_cast<size_t>(i)];
  const float distance = r.Position - l.Position;
  // The share of the right neighbour: at 0.3 between stops at 0.2 and 0.6 it is 0.25.
  const float t = distance <= kGradientEpsilon ? 0.5f : (position - l.Position) / distance;
  TGradientEditPos s = TGradientEditPos::At(position);
  // The new stop follows a tool colour only if both neighbours follow the same one; otherwise it
  // gets a fixed mixed colour.
  s.Kind = (l.Kind == r.Kind && l.Kind != TGradientEditPos::kOwn) ? l.Kind : TGradientEditPos::kOwn;
  if (s.Kind == TGradientEditPos::kForeground)
    s.Color = Foreground;
  else if (s.Kind == TGradientEditPos::kBackground)
    s.Color = Background;
  else
    s.Color = PickerColorFromRGB(l.Color.rgb.r + t * (r.Color.rgb.r - l.Color.rgb.r),
                                 l.Color.rgb.g + t * (r.Color.rgb.g - l.Color.rgb.g),
                                 l.Color.rgb.b + t * (r.Color.rgb.b - l.Color.rgb.b));
  s.Opacity = l.Opacity + t * (r.Opacity - l.Opacity);
  // The insertion may move the vector's storage, so l and r must not be used after it.
  stops_.insert(stops_.begin() + i, s);
  DrawBar();
  if (select)
    SetSelectIndex(i);
  else
    DrawFace();
  return i;
}

// Removes an inner point as a whole and selects the one before it. With a joint at 2 and 3, both
// go and 1 is selected, or 0 if 1 is itself a right half.
bool TGradientEditModel::RemoveStop(int32_t index) {
  index = Resolve(index);
  if (!IsInnerPoint(index)) return false;
  // A joint partner goes with the stop; the ends never do, whatever a
  // loaded gradation marked.
  if (stops_[static_cast<size_t>(index)].Joint && IsInnerPoint(index + 1)) {
    stops_.erase(stops_.begin() + index + 1);
  } else if (stops_[static_cast<size_t>(index - 1)].Joint && IsInnerPoint(index - 1)) {
    stops_.erase(stops_.begin() + index - 1);
    // Erasing the left half moved the chosen stop one place down.
    --index;
  }
  const bool found = IsInnerPoint(index);
  if (found) stops_.erase(stops_.begin() + index);
  SetSelectIndex(index - 1);
  DrawBar();
  DrawFace();
  return found;
}

// Both index and index + 1 must be inner stops, and neither may belong to a joint already. A flag
// on index - 1 would make index a right half, and one on index + 1 would make that stop a left
// half.
bool TGradientEditModel::CanUnionR(int32_t index) const {
  if (!(index > 0 && index < Count() - 2)) return false;
  for (int32_t k = index - 1; k <= index + 1; ++k)
    if (stops_[static_cast<size_t>(k)].Joint) return false;
  return true;
}

bool TGradientEditModel::UnionR(int32_t index) {
  index = Resolve(index);
  if (!CanUnionR(index)) return false;
  // The chosen stop moves to its right neighbour, which stays where it is.
  stops_[static_cast<size_t>(index)].Position = stops_[static_cast<size_t>(index + 1)].Position;
  stops_[static_cast<size_t>(index)].Joint = true;
  Changed();
  return true;
}

bool TGradientEditModel::UnionL(int32_t index) {
  index = Resolve(index);
  if (!CanUnionL(index)) return false;
  stops_[static_cast<size_t>(index)].Position = stops_[static_cast<size_t>(index - 1)].Position;
  stops_[static_cast<size_t>(index - 1)].Joint = true;
  // The chosen stop has become the right half, so a selection on it must step to the left half.
  if (selectIndex_ > 0) --selectIndex_;
  Changed();
  return true;
}

// Returns 255 for a stop that is not inner, 2 for the left half of a joint, 1 for the right half
// and 0 for a single stop.
uint8_t TGradientEditModel::CanDisunion(int32_t index) const {
  if (!IsInnerPoint(index)) return 255;
  if (stops_[static_cast<size_t>(index)].Joint) return 2;
  if (stops_[static_cast<size_t>(index - 1)].Joint) return 1;
  return 0;
}

// Works from either half by clearing both possible flags. The two stops keep their shared position
// until one is moved.
bool TGradientEditModel::Disunion(int32_t index) {
  index = Resolve(index);
  if (!IsValidIndex(index)) return false;
  stops_[static_cast<size_t>(index)].Joint = false;
  if (index > 0) stops_[static_cast<size_t>(index - 1)].Joint = false;
  Changed();
  return true;
}

bool TGradientEditModel::CanDistribute(int32_t index, int32_t parts) const {
  // Distribute adds only parts - 1 stops, so this limit leaves one place to spare. The 64-bit sum
  // can't overflow for a huge parts.
  return index >= 0 && index < Count() - 1 && parts >= 1 && int64_t{Count()} + parts <= Capacity;
}

// Cuts the interval after index into equal parts: from 0.2 to 0.8 in 3 parts adds stops at 0.4 and
// 0.6.
bool TGradientEditModel::Distribute(int32_t index, int32_t parts) {
  if (!CanDistribute(index, parts)) return false;
  int32_t next = index + 1;
  // The interval of a joint starts after its right half; its own two stops have no width between
  // them.
  if (stops_[static_cast<size_t>(index)].Joint) next = index + 2;
  if (!IsValidIndex(next)) return false;
  // Both positions are read before the loop because each AddStop shifts the indexes behind it.
  const double from = stops_[static_cast<size_t>(index)].Position;
  const double to = stops_[static_cast<size_t>(next)].Position;
  for (int32_t k = 1; k < parts; ++k)
    AddStop(false, static_cast<float>(from + (to - from) * k / parts));
  Changed();
  return true;
}

// Copies only kind, colour and opacity; position and joint flag belong to the place in the list
// and stay.
bool TGradientEditModel::CopyStopColor(int32_t target, int32_t source) {
  if (!IsValidIndex(target) || !IsValidIndex(source)) return false;
  TGradientEditPos& t = stops_[static_cast<size_t>(target)];
  const TGradientEditPos& s = stops_[static_cast<size_t>(source)];
  t.Kind = s.Kind;
  t.Color = s.Color;
  t.Opacity = s.Opacity;
  Changed();
  return true;
}

bool TGradientEditModel::SwapStopColors(int32_t a, int32_t b) {
  if (!IsValidIndex(a) || !IsValidIndex(b)) return false;
  TGradientEditPos& x = stops_[static_cast<size_t>(a)];
  TGradientEditPos& y = stops_[static_cast<size_t>(b)];
  std::swap(x.Kind, y.Kind);
  std::swap(x.Color, y.Color);
  std::swap(x.Opacity, y.Opacity);
  Changed();
  return true;
}

// Mirrors the gradation, so 0.25 becomes 0.75, and keeps the same point selected.
bool TGradientEditModel::Reverse() {
  const int32_t n = Count();
  if (n <= 1) return false;
  std::vector<bool> joints(static_cast<size_t>(n));
  std::reverse(stops_.begin(), stops_.end());
  for (int32_t k = 0; k < n; ++k) joints[static_cast<size_t>(k)] = stops_[static_cast<size_t>(k)].Joint;
  stops_.front().Position = 0;
  stops_.back().Position = 1;
  for (int32_t k = 1; k < n - 1; ++k) {
    TGradientEditPos& s = stops_[static_cast<size_t>(k)];
    s.Position = 1 - s.Position;
  }
  // Reversing leaves each joint flag on what is now the right half, so flags move one place down.
  // With 5 stops and a joint at 1 and 2, the flag lands on 3 and must go to 2.
  for (int32_t k = n - 2; k >= 0; --k)
    stops_[static_cast<size_t>(k)].Joint = k == n - 2 ? false : joints[static_cast<size_t>(k + 1)];
  DrawBar();
  DrawFace();
  // Needs the corrected flags: in that example a selected 1 maps to 3, the right half, and
  // SetSelectIndex turns it into 2.
  SetSelectIndex(n - 1 - selectIndex_);
  return true;
}

// Replaces all stops with those of the group. The ends are forced to 0 and 1 whatever the slots
// hold, and inner slots that can't be loaded are skipped.
void TGradientEditModel::SetColorSlotGroup(const CColorSlotGroup& group) {
  SetSelectIndex(0);
  const int32_t last = group.LastIndex();
  TGradientEditPos first = firstAtCreation_, end = lastAtCreation_;
  const TColorSlot* s = group.GetStop(0);
  if (s) first.LoadFromSlot(*s);
  s = group.GetStop(last);
  if (last > 0 && s) end.LoadFromSlot(*s);
  first.Position = 0;
  end.Position = 1;
  end.Joint = false;
  stops_.clear();
  stops_.push_back(first);
  float floor = 0;
  for (int32_t i = 1; i < last; ++i) {
    TGradientEditPos p;
    s = group.GetStop(i);
    if (!s || !p.LoadFromSlot(*s)) continue;
    // Keeps positions from decreasing, which the limits and the drawing rely on: 0.3, 0.2, 0.6
    // load as 0.3, 0.3, 0.6.
    p.Position = ClampFloat(p.Position, floor, 1);
    floor = p.Position;
    stops_.push_back(p);
  }
  stops_.push_back(end);
  // A joint is a pair of stops at one place: a flag whose partner does not
  // share its position after the clamping joins nothing.
  for (size_t k = 0; k + 1 < stops_.size(); ++k)
    if (stops_[k].Joint && stops_[k + 1].Position != stops_[k].Position) stops_[k].Joint = false;
  selectIndex_ = 0;
  Changed();
}

bool TGradientEditModel::SaveToGroup(CColorSlotGroup& group) const {
  const int32_t n = Count();
  if (n <= 1) return false;
  // The slots are built in a temporary group, so a refused stop leaves the caller's group
  // unchanged.
  CColorSlotGroup temporary(n);
  for (int32_t i = 0; i < n; ++i) {
    TColorSlot slot;
    const float next = i < n - 1 ? stops_[static_cast<size_t>(i + 1)].Position : 0.0f;
    stops_[static_cast<size_t>(i)].SaveToSlot(i, slot, next);
    if (!temporary.SetStop(i, slot)) return false;
  }
  temporary.UpdateLayout();
  temporary.SetName(group.Name());
  return temporary.CopyActiveTo(&group);
}

// ---- geometry and drawing ----------------------------------------------------------------

void TGradientEditModel::SetSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // The minimum keeps the bar and Span positive and leaves room for the 15-pixel markers, even for
  // the constructor's size of 0 by 0.
  const int32_t w = std::max(width, 32), h = std::max(height, 17);
  face_.SetSize(w, h);
  bar_.SetSize(w - 13, h);
  DrawBar();
  DrawFace();
}

int32_t TGradientEditModel::Span() const {
  // The bar runs from x 6 to the face width − 7.
  return (face_.Width() - 7) - 6 - 2;
}

// The left edge of a 15-pixel marker. Its centre is 7 further right, which is the x of the bar's
// first inner pixel for position 0; mouse code therefore subtracts 7.
int32_t TGradientEditModel::MarkerLeft(int32_t index) const {
  const double x = static_cast<double>(Span()) * stops_[static_cast<size_t>(index)].Position + 0.5;
  return static_cast<int32_t>(std::clamp(x, -1e9, 1e9));
}

int32_t TGradientEditModel::MarkerTop() const { return (face_.Height() - 15) / 2 + 1; }

// False within 7 pixels of a marker's centre, which is the marker's full width.
bool TGradientEditModel::IsFreeX(int32_t x) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (std::abs(int64_t{x} - (MarkerLeft(i) + 7)) <= 7) return false;
  return true;
}

int32_t TGradientEditModel::NearestStop(int32_t x) const {
  const int32_t span = Span();
  if (x < 8) return 0;
  if (x - 7 >= span) return Count() - 1;
  const double c = x - 7;
  for (int32_t i = 0; i + 1 < Count(); ++i) {
    const double a = span * static_cast<double>(stops_[static_cast<size_t>(i)].Position);
    const double b = span * static_cast<double>(stops_[static_cast<size_t>(i + 1)].Position);
    // A tie goes to the left stop. This may return the right half of a joint, which SetSelectIndex
    // maps to the left.
    if (c >= a && c <= b) return (b - c < c - a) ? i + 1 : i;
  }
  return Count() - 1;
}

uint32_t TGradientEditModel::DisplayColor(const TGradientEditPos& stop) const {
  // Stops that follow a tool colour are shown in its current value, not in the copy they stored.
  const TPickerColor& c = stop.Kind == TGradientEditPos::kForeground   ? Foreground
                          : stop.Kind == TGradientEditPos::kBackground ? Background
                                                                       : stop.Color;
  const float a = ClampFloat(stop.Opacity * 255.0f + 0.5f, 0, 255);
  return PickerColorToARGB(c, static_cast<uint8_t>(a));
}

void TGradientEditModel::DrawBar() {
  if (!bar_.IsValid()) return;
  const TUIColors& ui = UIColors();
  const int32_t w = bar_.Width(), h = bar_.Height();
  bar_.Clear();
  bar_.FrameRect({0, 0, w, h}, 1, ui.WindowFrame, kColourCopy, kAlphaCopy);
  // The checker shows through wherever stops are not fully opaque.
  bar_.FillChecker({1, 1, w - 1, h - 1}, {4, 4}, 0xFFFFFFFFu, 0xFFCCCCCCu, kColourCopy, kAlphaCopy);
  const int32_t inner = w - 2;
  int32_t left = 1;
  for (int32_t i = 0; i + 1 < Count(); ++i) {
    const TGradientEditPos& a = stops_[static_cast<size_t>(i)];
    const TGradientEditPos& b = stops_[static_cast<size_t>(i + 1)];
    const double r = std::clamp(static_cast<double>(inner) * b.Position + 1.5, -1e9, 1e9);
    // Each interval starts where the last one ended, so no gap opens through rounding. With 337
    // inner pixels, a stop at 0.5 ends its interval at 170.
    const int32_t right = static_cast<int32_t>(r);
    if (right > left && !a.Joint)
      bar_.FillGradient({left, 1, right, h - 1}, DisplayColor(a), DisplayColor(b), 2, kColourBlend,
                        kAlphaKeep);
    left = std::max(left, right);
  }
}

void TGradientEditModel::DrawFace() {
  if (!face_.IsValid()) return;
  face_.Clear();
  face_.CopyPixels({6, 0, bar_.Width(), bar_.Height()}, bar_.Bits(), {0, 0},
                   {bar_.Width(), bar_.Height()});
  const int32_t top = MarkerTop();
  auto drawMarker = [&](int32_t i, bool selected) {
    const TMemoryGraphic& m = StopMarker(stops_[static_cast<size_t>(i)].Joint, selected);
    face_.DrawGraphic({MarkerLeft(i), top, m.Width(), m.Height()}, m, {0, 0}, kColourBlend,
                      kAlphaKeep);
  };
  // While dragged outside, the selected marker is drawn first and faded with the background
  // colour, so the others cover it; inside, it is drawn last and lies on top.
  if (outside_ && IsValidIndex(selectIndex_)) {
    drawMarker(selectIndex_, true);
    face_.FillRect({MarkerLeft(selectIndex_), top, MarkerLeft(selectIndex_) + 15, top + 15},
                   WithAlpha(face_.BackgroundColour, 0xC0), kColourBlend, kAlphaKeep);
  }
  for (int32_t i = 0; i < Count(); ++i) {
    if (i == selectIndex_) continue;
    // A right half has no marker of its own; the left half's joint marker stands for both.
    if (i > 0 && stops_[static_cast<size_t>(i - 1)].Joint) continue;
    drawMarker(i, false);
  }
  if (!outside_ && IsValidIndex(selectIndex_)) drawMarker(selectIndex_, true);
}

// ---- the mouse ----------------------------------------------------------------------------

void TGradientEditModel::MouseDown(bool left, int32_t x, int32_t) {
  dragging_ = false;
  if (!left) return;
  lastDragX_ = x;
  if (!IsFreeX(x))
    SetSelectIndex(NearestStop(x));
  else if (Span() > 0)
    AddStop(true, static_cast<float>((x - 7) / static_cast<double>(Span())));
  dragging_ = true;
}

void TGradientEditModel::MouseMove(int32_t x, int32_t y) {
  if (!dragging_ || x == lastDragX_) return;
  lastDragX_ = x;
  // Must be set before MoveStop, whose redraw uses it. It affects only the look: MouseUp tests the
  // release point itself.
  outside_ = !Inside(x, y);
  if (Span() > 0) MoveStop(selectIndex_, static_cast<float>((x - 7) / static_cast<double>(Span())));
}

// Releasing outside removes the dragged point, though RemoveStop refuses the ends. Another button
// ends the drag without removing anything.
void TGradientEditModel::MouseUp(bool left, int32_t x, int32_t y) {
  if (!left || !dragging_) {
    dragging_ = false;
    return;
  }
  dragging_ = false;
  // Reset before the redraw below, so that the marker is no longer drawn faded.
  outside_ = false;
  if (!Inside(x, y))
    RemoveStop(selectIndex_);
  else
    DrawFace();
}

}  // namespace kp
