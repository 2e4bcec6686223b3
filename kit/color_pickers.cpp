/*
 * Draws four kinds of colour picker and turns mouse positions into colour components. UpdateImage
 * lays out the parts and paints content_; Display copies that to display_ and adds the markers for
 * the present colour, so a marker can move without a repaint of the fields. A press or drag goes
 * through an Apply method, which turns pixels into components, to a Set method and mostly on to
 * Commit, which stores, raises OnChange, rebuilds where needed and invalidates. The layout left by
 * UpdateImage is what the mouse methods and DrawMarkers measure against, so it has to run after
 * each change of size.
 */
#include "kit/color_pickers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/appearance.h"
#include "kit/color_convert.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

constexpr double kPickerTwoPi = 2.0 * std::numbers::pi;
constexpr int32_t kRingMarker = 0, kSliderMarker = 3;

// x × 255 + 0.5 truncated and held to a byte; not-a-number gives 0.
uint32_t PkByte(float x) {
  return static_cast<uint32_t>(std::clamp(SaturateToInt32(x * 255.0 + 0.5), 0, 255));
}
uint32_t PkOpaque(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}
float PkClamp(double v, double high) { return static_cast<float>(std::clamp(v, 0.0, high)); }
int32_t PkTrunc(double v) { return SaturateToInt32(v); }

TRectLTRB PkGrow(const TRectLTRB& r, int32_t by) {
  return {r.l - by, r.t - by, r.r + by, r.b + by};
}
bool PkInside(const TRectLTRB& r, int32_t x, int32_t y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

// A strip, square, band or field: a line in WindowFrame just outside it and
// a sunken frame one pixel further out.
void PkFramePart(TMemoryGraphic& g, const TRectLTRB& r) {
  const TUIColors& ui = UIColors();
  g.FrameRect(PkGrow(r, 1), 1, ui.WindowFrame, kColourBlend, kAlphaKeep);
  g.Frame3D(PkGrow(r, 2), 1, ui.BtnShadow, ui.BtnHighlight, kColourBlend, kAlphaKeep);
}

// A marker position along a line of c + 1 pixels, brought into 0..c once.
int32_t PkWrapMarker(int32_t p, int32_t c) {
  // Hues converted from RGB can be negative. With c = 100, a hue of -pi / 2 gives -25 + 0.5,
  // truncated to -24, and lands on 76, three quarters along.
  if (p < 0) return p + c;
  if (p > c) return p - c;
  return p;
}

// Every space outside the HSV family counts as HSL here, so callers with an RGB space must branch
// off beforehand if that matters.
THsx PkModel(uint8_t space) { return SpaceFamily(space) == 1 ? THsx::HSV : THsx::HSL; }
// The value or lightness at which a hue is purest: 1 in HSV, but 0.5 in HSL, where 1 is white.
float PkFull(uint8_t space) { return SpaceFamily(space) == 1 ? 1.0f : 0.5f; }

// The component laid along the strip, the square's horizontal and its
// vertical axis, by the space's place in its family.
struct TPkAxes {
  int32_t strip, across, up;
};
TPkAxes SquareAxes(uint8_t space) {
  // The entries index the canonical order that Components fills, not the letters of the space's
  // name. cpSHV is 4, and 4 % 3 = 1 picks {1, 0, 2}: saturation on the strip, hue across, value
  // up.
  static constexpr TPkAxes kAxes[3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
  return kAxes[space % 3];
}

}  // namespace

int32_t SpaceFamily(uint8_t space) { return space <= cpLHS ? space / 3 : -1; }

float HuePosition(float hue) {
  // Brings a hue of -pi..2 pi to 0..1: -pi / 2 gives -0.25 and then 0.75. One turn at most is
  // added.
  float p = static_cast<float>(hue / kPickerTwoPi);
  if (p < 0) p += 1.0f;
  return p;
}

// ---- TCustomColorPicker ------------------------------------------------------------

TCustomColorPicker::TCustomColorPicker(uint8_t space)
    : space_(space), manager_(std::make_unique<TColorManager>()) {
  content_.BackgroundColour = UIColors().BtnFace;
  display_.BackgroundColour = UIColors().BtnFace;
}

void TCustomColorPicker::SetColorSpace(uint8_t space) {
  // The test against 15 bounds the shift; GetColorSpaces holds one bit for each space the picker
  // supports.
  if (space == space_ || space > 15 || !((GetColorSpaces() >> space) & 1u)) return;
  TPickerColor colour = GetColor();
  // The colour itself stays, so the manager takes over just the new space byte and no OnChange is
  // raised. space_ must be set before UpdateImage, which chooses its fields by it.
  colour.space = space;
  manager_->SetColor(colour);
  space_ = space;
  UpdateImage();
  Invalidate();
}

void TCustomColorPicker::SetLiveGradient(bool live) {
  live_ = live;
  UpdateImage();
  Invalidate();
}

void TCustomColorPicker::SetColor(const TPickerColor& colour) {
  const uint8_t difference = IsEqualPickerColor(colour, manager_->GetColor());
  if (difference == 0) return;
  manager_->SetColor(colour);
  // A difference of 1 is the space byte alone. The picture depends on the components and on
  // space_, which this method leaves as it is, so no rebuild is needed, but OnChange still fires.
  if (difference == 2) {
    UpdateImage();
    Invalidate();
  }
  DoChange();
}

void TCustomColorPicker::DoChange() {
  if (OnChange) OnChange(*this);
}

std::unique_ptr<TColorManager> TCustomColorPicker::TakeManager() {
  std::unique_ptr<TColorManager> taken = std::move(manager_);
  // A fresh manager takes the place of the old one because the other methods use manager_ without
  // a null test. The picker now holds the default black, and its picture is not rebuilt.
  manager_ = std::make_unique<TColorManager>();
  return taken;
}

void TCustomColorPicker::AdoptManager(std::unique_ptr<TColorManager> manager) {
  // A null argument is ignored for the same reason. The caller has to see to the rebuild, as
  // TransferPicker does.
  if (manager) manager_ = std::move(manager);
}

void TCustomColorPicker::SetBounds(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  UpdateImage();
  Invalidate();
}

bool TCustomColorPicker::SizeSurfaces(int32_t width, int32_t height) {
  // Both surfaces are sized together, so Display normally finds display_ ready. On failure the
  // caller gives up before painting.
  for (TMemoryGraphic* g : {&content_, &display_}) {
    if (!g->SetSize(width, height)) return false;
    g->Clear();
  }
  return true;
}

const TMemoryGraphic& TCustomColorPicker::Display() {
  if (!content_.IsValid()) return content_;
  if (!display_.SetSize(content_.Width(), content_.Height())) return content_;
  // The whole of content_ is copied on each call, which wipes the markers of the last one. If
  // display_ cannot be sized, the caller gets the picture without markers. The returned surface
  // belongs to the picker and changes with the next call.
  std::copy_n(content_.Bits(), static_cast<size_t>(content_.Width()) * content_.Height(),
              display_.Bits());
  DrawMarkers();
  return display_;
}

void TCustomColorPicker::PutMarker(int32_t index, int32_t x, int32_t y) {
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(index);
  display_.DrawGraphic({x, y, marker.Width(), marker.Height()}, marker, {0, 0}, kColourBlend,
                       kAlphaKeep);
}

void TCustomColorPicker::Components(float out[3]) const {
  // Fills out in the order SetBySpace expects (R, G, B or H, S, V or H, S, L), so a setter can
  // read all three, replace one and hand them back through Commit.
  switch (SpaceFamily(space_)) {
    case 0: {
      const TPickerRGB c = manager_->GetRGB();
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      return;
    }
    case 1: {
      const TPickerHSV c = manager_->GetHSV();
      out[0] = c.h, out[1] = c.s, out[2] = c.v;
      return;
    }
    default: {
      const TPickerHSL c = manager_->GetHSL();
      out[0] = c.h, out[1] = c.s, out[2] = c.l;
      return;
    }
  }
}

void TCustomColorPicker::Commit(const float c[3], bool rebuild) {
  // The manager ignores an unchanged triple, but DoChange below fires regardless; setters that
  // want silence for an equal value test it before they call Commit. The handler runs before the
  // rebuild.
  manager_->SetBySpace(space_, c[0], c[1], c[2]);
  DoChange();
  if (rebuild) UpdateImage();
  Invalidate();
}

// ---- TColorPicker --------------------------------------------------------------------

TColorPicker::TColorPicker() : TCustomColorPicker(cpHSV) {}

bool TColorPicker::UpdateImage() {
  // The strip's side takes 18 columns beside a square area of side h. A control of 200 × 150 gives
  // a = 168, h = 150 and an offset of (16, 0).
  const int32_t a = std::min(width_, height_ + 18), h = a - 18;
  a_ = a;
  // The parts are emptied before the early returns, so a picker too small to draw has nothing to
  // press.
  square_ = strip_ = {};
  if (a <= 0 || h <= 0) return false;
  offset_ = {(width_ - a) / 2, (height_ - h) / 2};
  if (!SizeSurfaces(a, h)) return false;
  // The margin m is half a ring marker, so a marker centred on an edge pixel still fits in the
  // picture. With h = 150, m is 5 and s is 140: the square covers 5..144 and the strip has the
  // same rows.
  const int32_t m = AppearanceManager().GetMarker(kRingMarker).Width() / 2, s = h - 2 * m;
  square_ = {m, m, m + s, m + s};
  strip_ = {a - 15, m, a - 4, m + s};

  float c[3];
  Components(c);
  const int32_t family = SpaceFamily(space_);
  if (family == 0) {
    const uint32_t r = PkByte(c[0]), g = PkByte(c[1]), b = PkByte(c[2]);
    // With live gradients the strip shows the other two channels as they are; otherwise they are 0
    // and the strip runs from black to the pure channel.
    const uint32_t lr = live_ ? r : 0, lg = live_ ? g : 0, lb = live_ ? b : 0;
    uint32_t top, bottom, tl, tr, br, bl;
    if (space_ == cpRGB) {
      top = PkOpaque(255, lg, lb), bottom = PkOpaque(0, lg, lb);
      // The corners follow SquareAxes: in cpRGB green grows to the right and blue upwards, while
      // red keeps its current value over the whole square.
      tl = PkOpaque(r, 0, 255), tr = PkOpaque(r, 255, 255), br = PkOpaque(r, 255, 0),
      bl = PkOpaque(r, 0, 0);
    } else if (space_ == cpGRB) {
      top = PkOpaque(lr, 255, lb), bottom = PkOpaque(lr, 0, lb);
      tl = PkOpaque(0, g, 255), tr = PkOpaque(255, g, 255), br = PkOpaque(255, g, 0),
      bl = PkOpaque(0, g, 0);
    } else {
      top = PkOpaque(lr, lg, 255), bottom = PkOpaque(lr, lg, 0);
      tl = PkOpaque(0, 255, b), tr = PkOpaque(255, 255, b), br = PkOpaque(255, 0, b),
      bl = PkOpaque(0, 0, b);
    }
    content_.FillGradient(strip_, top, bottom, 0, kColourBlend, kAlphaKeep);
    content_.FillGradient4(square_, tl, tr, br, bl, kColourBlend, kAlphaKeep);
  } else {
    const THsx model = PkModel(space_);
    const float full = PkFull(space_);
    switch (space_ % 3) {
      case 0:  // hue strip, saturation across, value or lightness up
        content_.FillSaturationValueField(square_, 2, 1, model, kColourBlend, kAlphaKeep, 1, c[0]);
        content_.FillHueRamp(strip_, 1, model, kColourBlend, kAlphaKeep, 1, live_ ? c[1] : 1.0f,
                             live_ ? c[2] : full, 0);
        break;
      case 1:  // saturation strip, hue across, value or lightness up
        content_.FillHueValueField(square_, 2, 1, model, kColourBlend, kAlphaKeep, 1, c[1], 0);
        content_.FillSaturationRamp(strip_, 1, model, kColourBlend, kAlphaKeep, 1, c[0],
                                    live_ ? c[2] : full);
        break;
      default:  // value or lightness strip, hue across, saturation up
        content_.FillHueSaturationField(square_, 2, 1, model, kColourBlend, kAlphaKeep, 1, c[2],
                                        0);
        content_.FillValueRamp(strip_, 1, model, kColourBlend, kAlphaKeep, 1, c[0],
                               live_ ? c[1] : 0.0f);
        break;
    }
  }
  PkFramePart(content_, square_);
  PkFramePart(content_, strip_);
  return true;
}

void TColorPicker::DrawMarkers() {
  const int32_t s = square_.r - square_.l;
  if (s <= 1) return;  // a part one pixel across shows no marker
  const int32_t c = s - 1;
  float v[3];
  Components(v);
  const TPkAxes axes = SquareAxes(space_);
  const bool hues = SpaceFamily(space_) != 0;
  // Just the hue is an angle and needs scaling to turns; the result may be negative, which
  // PkWrapMarker puts right after rounding.
  auto along = [&](int32_t index) {
    return hues && index == 0 ? v[index] / kPickerTwoPi : static_cast<double>(v[index]);
  };
  const int32_t x = PkWrapMarker(PkTrunc(along(axes.across) * c + 0.5), c);
  // Rows count downwards while values grow upwards, hence c minus the position: with c = 100 the
  // value 1 lands in row 0 and the value 0 in row 100.
  const int32_t y = PkWrapMarker(PkTrunc(c - along(axes.up) * c + 0.5), c);
  const int32_t stripY = PkWrapMarker(PkTrunc(c - along(axes.strip) * c + 0.5), c);
  // PutMarker wants the marker's upper left corner. The square begins half a marker in from the
  // picture's edge, so that margin and the centring cancel out and x and y serve unchanged.
  PutMarker(kRingMarker, x, y);
  PutMarker(kRingMarker, a_ - 15, stripY);
}

void TColorPicker::SetStripValue(float value) {
  float v[3];
  Components(v);
  v[SquareAxes(space_).strip] = value;
  Commit(v, true);
}

void TColorPicker::SetSquareValues(float x, float y) {
  float v[3];
  Components(v);
  const TPkAxes axes = SquareAxes(space_);
  v[axes.across] = x;
  v[axes.up] = y;
  Commit(v, true);
}

// Both setters at the end commit without testing for equality, so one call raises OnChange at
// least twice, and a third time when the record differed from the stored one. Handlers must bear
// being called with an unchanged colour.
void TColorPicker::SetColor(const TPickerColor& colour) {
  TCustomColorPicker::SetColor(colour);
  float v[3];
  Components(v);
  const TPkAxes axes = SquareAxes(space_);
  SetStripValue(v[axes.strip]);
  SetSquareValues(v[axes.across], v[axes.up]);
}

void TColorPicker::ApplySquare(int32_t px, int32_t py) {
  const int32_t n = square_.r - square_.l;
  if (n <= 1) return;
  // Dividing by n - 1 puts 0 on the first pixel and exactly 1 on the last: with n = 140, pixel 139
  // gives 139 / 139. Positions beyond the square, which occur in a drag, are clamped below.
  const double fx = static_cast<double>(px - square_.l) / (n - 1);
  const double fy = 1.0 - static_cast<double>(py - square_.t) / (n - 1);
  const bool hueAcross = SpaceFamily(space_) != 0 && SquareAxes(space_).across == 0;
  SetSquareValues(hueAcross ? PkClamp(fx * kPickerTwoPi, kPickerTwoPi) : PkClamp(fx, 1.0),
                  PkClamp(fy, 1.0));
}

void TColorPicker::ApplyStrip(int32_t py) {
  const int32_t n = strip_.b - strip_.t;
  if (n <= 1) return;
  const double along = static_cast<double>(py - strip_.t) / (n - 1);
  // The top of a hue strip is a full turn, not 0, so the marker stays at the top where it was
  // pressed instead of jumping to the bottom.
  if (SpaceFamily(space_) != 0 && SquareAxes(space_).strip == 0)
    SetStripValue(PkClamp(kPickerTwoPi - along * kPickerTwoPi, kPickerTwoPi));
  else
    SetStripValue(PkClamp(1.0 - along, 1.0));
}

bool TColorPicker::MouseDown(int32_t x, int32_t y) {
  // The picture is centred in the control, so control coordinates lose the offset first. drag_
  // then records the part, 1 the square and 2 the strip.
  const int32_t px = x - offset_.x, py = y - offset_.y;
  drag_ = 0;
  if (square_.r - square_.l > 1 && PkInside(square_, px, py)) {
    drag_ = 1;
    ApplySquare(px, py);
  } else if (strip_.b - strip_.t > 1 && PkInside(strip_, px, py)) {
    drag_ = 2;
    ApplyStrip(py);
  }
  return true;
}

void TColorPicker::MouseMove(int32_t x, int32_t y) {
  // There is no test for being inside: the part pressed first keeps the drag, and the Apply
  // methods clamp.
  if (drag_ == 1)
    ApplySquare(x - offset_.x, y - offset_.y);
  else if (drag_ == 2)
    ApplyStrip(y - offset_.y);
}

// ---- TSliderColorPicker ----------------------------------------------------------------

TSliderColorPicker::TSliderColorPicker() : TCustomColorPicker(cpRGB) {}

bool TSliderColorPicker::UpdateImage() {
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(kSliderMarker);
  // The picture may be larger than a small control; the offset is then negative and the middle of
  // the picture lines up with the control's.
  const int32_t pw = std::max(width_, marker.Width() + 1), ph = std::max(height_, 57);
  offset_ = {(width_ - pw) / 2, (height_ - ph) / 2};
  if (!SizeSurfaces(pw, ph)) return false;
  const int32_t m = marker.Width() / 2, w = pw - 2 * m;
  // Each slider is 16 rows high with a pitch of 19: rows 5..20, 24..39 and 43..58. The palette
  // takes what is left down to four rows above the bottom, so at a height of 100 it covers rows
  // 62..95.
  for (int32_t i = 0; i < 3; ++i) sliders_[i] = {m, 19 * i + 5, m + w, 19 * i + 21};
  palette_ = {m, 62, m + w, 62 + (ph - 66)};

  float c[3];
  Components(c);
  // The 16 rows split into 7 of colour, a gap of 2 that leaves room for the frame, and 7 for the
  // pointer.
  const int32_t band = 16 - (marker.Height() + 2);
  if (SpaceFamily(space_) == 0) {
    const uint32_t r = PkByte(c[0]), g = PkByte(c[1]), b = PkByte(c[2]);
    const uint32_t ends[3][2] = {
        {live_ ? PkOpaque(0, g, b) : kOpaqueBlack, live_ ? PkOpaque(255, g, b) : kOpaqueRed},
        {live_ ? PkOpaque(r, 0, b) : kOpaqueBlack, live_ ? PkOpaque(r, 255, b) : kOpaqueGreen},
        {live_ ? PkOpaque(r, g, 0) : kOpaqueBlack, live_ ? PkOpaque(r, g, 255) : kOpaqueBlue}};
    for (int32_t i = 0; i < 3; ++i) {
      const TRectLTRB r4 = {sliders_[i].l, sliders_[i].t, sliders_[i].r, sliders_[i].t + band};
      content_.FillGradient(r4, ends[i][0], ends[i][1], 2, kColourCopy, kAlphaKeep);
    }
  } else {
    const THsx model = PkModel(space_);
    const float full = PkFull(space_);
    const TRectLTRB b0 = {sliders_[0].l, sliders_[0].t, sliders_[0].r, sliders_[0].t + band};
    const TRectLTRB b1 = {sliders_[1].l, sliders_[1].t, sliders_[1].r, sliders_[1].t + band};
    const TRectLTRB b2 = {sliders_[2].l, sliders_[2].t, sliders_[2].r, sliders_[2].t + band};
    content_.FillHueRamp(b0, 2, model, kColourCopy, kAlphaKeep, 1, live_ ? c[1] : 1.0f,
                         live_ ? c[2] : full, 0);
    content_.FillSaturationRamp(b1, 2, model, kColourCopy, kAlphaKeep, 1, c[0],
                                live_ ? c[2] : full);
    content_.FillValueRamp(b2, 2, model, kColourCopy, kAlphaKeep, 1, c[0], live_ ? c[1] : 0.0f);
  }
  for (int32_t i = 0; i < 3; ++i)
    PkFramePart(content_, {sliders_[i].l, sliders_[i].t, sliders_[i].r, sliders_[i].t + band});
  // At a picture height of 70 or less the palette would have four rows or fewer and is left out;
  // MouseDown uses the same limit.
  if (palette_.b - palette_.t > 4) {
    PkFramePart(content_, palette_);
    content_.FillHueValueField(palette_, 2, 1, THsx::HSL, kColourCopy, kAlphaKeep, 1, 1, 0);
  }
  return true;
}

void TSliderColorPicker::DrawMarkers() {
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(kSliderMarker);
  float c[3];
  Components(c);
  const bool hues = SpaceFamily(space_) != 0;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t w = sliders_[i].r - sliders_[i].l;
    if (w <= 1) continue;
    // HuePosition is used instead of a wrap after rounding, so a negative hue is brought into the
    // range before it becomes a column.
    const double v = hues && i == 0 ? HuePosition(c[0]) : c[i];
    const int32_t x = sliders_[i].l + PkTrunc((w - 1) * v + 0.5) - marker.Width() / 2;
    PutMarker(kSliderMarker, x, sliders_[i].b - marker.Height());
  }
}

void TSliderColorPicker::SetSliderValue(int32_t index, float value) {
  if (index < 0 || index > 2) return;
  float c[3];
  Components(c);
  // Stopping here for an equal value spares the event and the repaint while a drag stays on the
  // same column.
  if (c[index] == value) return;
  c[index] = value;
  Commit(c, true);
}

void TSliderColorPicker::SetColor(const TPickerColor& colour) {
  TCustomColorPicker::SetColor(colour);
  float c[3];
  Components(c);
  // The values were just read back, so each call normally finds its component equal and returns;
  // the base class has already done the event and the rebuild.
  for (int32_t i = 0; i < 3; ++i) SetSliderValue(i, c[i]);
}

void TSliderColorPicker::ApplySlider(int32_t index, int32_t px) {
  const TRectLTRB& r = sliders_[index];
  const int32_t w = r.r - r.l;
  if (w <= 1) return;
  const double v = std::clamp(static_cast<double>(px - r.l) / (w - 1), 0.0, 1.0);
  SetSliderValue(index, static_cast<float>(index == 0 && SpaceFamily(space_) != 0
                                               ? v * kPickerTwoPi
                                               : v));
}

void TSliderColorPicker::ApplyPalette(int32_t px, int32_t py) {
  const int32_t x = std::clamp(px, palette_.l, palette_.r - 1);
  const int32_t y = std::clamp(py, palette_.t, palette_.b - 1);
  // The pixel comes from content_, which has no markers on it. The clamps keep a drag that leaves
  // the palette on its nearest edge pixel.
  const uint32_t pixel = content_.GetPixel(x, y);
  constexpr double kInv = 1.0 / 255.0;
  // A pixel is RGB whatever the picker's own space, so this goes to the manager directly; Commit
  // would read the three numbers as components of space_.
  manager_->SetBySpace(cpRGB, static_cast<float>(ChannelR(pixel) * kInv),
                       static_cast<float>(ChannelG(pixel) * kInv),
                       static_cast<float>(ChannelB(pixel) * kInv));
  DoChange();
  UpdateImage();
  Invalidate();
}

bool TSliderColorPicker::MouseDown(int32_t x, int32_t y) {
  const int32_t px = x - offset_.x, py = y - offset_.y;
  selected_ = -1;
  for (int32_t i = 0; i < 3 && selected_ < 0; ++i)
    if (py >= sliders_[i].t - 2 && py <= sliders_[i].b) selected_ = i;
  if (selected_ < 0 && palette_.b - palette_.t > 4 && PkInside(palette_, px, py)) selected_ = 3;
  drag_ = selected_ < 0 ? 0 : (selected_ < 3 ? 1 : 2);
  // The press is applied as the first move, so selected_ and drag_ must be set before it.
  MouseMove(x, y);
  return true;
}

void TSliderColorPicker::MouseMove(int32_t x, int32_t y) {
  if (drag_ == 0) return;
  if (selected_ == 3)
    ApplyPalette(x - offset_.x, y - offset_.y);
  else if (selected_ >= 0)
    ApplySlider(selected_, x - offset_.x);
}

// ---- TTriangleColorPicker ----------------------------------------------------------------

TTriangleColorPicker::TTriangleColorPicker() : TCustomColorPicker(cpHSL) {}

bool TTriangleColorPicker::UpdateImage() {
  const int32_t a = std::min(width_, height_);
  a_ = a;
  inner_ = {};
  if (a <= 0) return false;
  offset_ = {(width_ - a) / 2, (height_ - a) / 2};
  if (!SizeSurfaces(a, a)) return false;
  const TUIColors& ui = UIColors();
  content_.FillRing({0, 0}, a - 2, ui.BtnHighlight, 2, kColourBlend, kAlphaKeep);
  content_.FillRing({2, 2}, a - 2, ui.BtnShadow, 2, kColourBlend, kAlphaKeep);
  content_.FillRing({1, 1}, a - 2, ui.WindowFrame, 2, kColourBlend, kAlphaKeep);
  // The hue ring is an eighth of the side thick. MouseDown and DrawMarkers work out its place
  // again from a_, so these proportions belong together.
  const int32_t f = a / 8;
  content_.FillRing({f + 1, f + 1}, (a - 2) - 2 * f, kOpaqueGrey, 2, kColourBlend, kAlphaKeep);
  const THsx model = PkModel(space_);
  content_.FillHueRing({2, 2}, a - 4, model, kColourBlend, kAlphaKeep, 1, PkFull(space_), 1, 0,
                       static_cast<float>(f));

  // m is the diameter of the circle on which the inner shape's corners lie, reduced by a marker's
  // width to leave room for a marker on a corner. For a = 200 it is 200 - 50 - 11 - 1 = 138. The
  // lines below work in doubled coordinates, where the centre is a, and halve at the end.
  const double m = a - a / 4 - AppearanceManager().GetMarker(kRingMarker).Width() - 1;
  float c[3];
  Components(c);
  if (space_ == cpHSV) {
    // The angle of 135 degrees points at the square's upper left corner. For a = 200 the left edge
    // is ceil(200 - 97.6) / 2 = 51 and the right edge 297 / 2 = 148.
    const double k = std::cos(std::numbers::pi * 3 / 4), q = std::sin(std::numbers::pi * 3 / 4);
    inner_ = {CeilToInt(a + k * m) / 2, CeilToInt(a - q * m) / 2, FloorToInt(a - k * m) / 2,
              FloorToInt(a + q * m) / 2};
    content_.FrameRect(PkGrow(inner_, 1), 1, kOpaqueGrey, kColourBlend, kAlphaKeep);
    content_.FillSaturationValueField(inner_, 2, 1, THsx::HSV, kColourBlend, kAlphaKeep, 1, c[0]);
  } else {
    const double q = std::sin(std::numbers::pi * 2 / 3);
    // The triangle has its corners at 0 and at 120 degrees to either side, so it points right with
    // an upright left edge. For a = 200 it spans columns 65..168 and rows 40..158.
    inner_ = {CeilToInt(a - 0.5 * m) / 2, CeilToInt(a - q * m) / 2,
              (static_cast<int32_t>(m) + a) / 2, FloorToInt(a + q * m) / 2};
    const TRectLTRB& r = inner_;
    // The grey triangle is a little larger than the gradient laid over it, and what remains
    // visible forms the outline; the strip below adds the left edge.
    content_.FillTriangle({r.l, r.t - 1, r.r + 2, r.b + 1}, kOpaqueGrey, 2, kColourBlend,
                          kAlphaKeep);
    content_.FillRect({r.l - 1, r.t - 1, r.l, r.b + 1}, kOpaqueGrey, kColourBlend, kAlphaKeep);
    uint8_t hr = 0, hg = 0, hb = 0;
    // The tip shows the hue at full saturation and half lightness. The hue is the one component
    // the inner shape depends on, which lets SetInnerValues skip the rebuild.
    HSLToRGBBytes(hr, hg, hb, c[0], 1, 0.5f);
    content_.FillTriangleGradient(r, kOpaqueWhite, kOpaqueBlack, PkOpaque(hr, hg, hb), 2,
                                  kColourBlend, kAlphaKeep);
  }
  return true;
}

void TTriangleColorPicker::DrawMarkers() {
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(kRingMarker);
  const int32_t mw = marker.Width(), mh = marker.Height(), a = a_;
  float c[3];
  Components(c);
  // d is twice the radius of the hue ring's middle line. For a = 200 the ring reaches from 98 down
  // to 73 around the centre, and d = 171 is twice 85.5. Hue 0 then puts the marker's left edge at
  // (171 + 200 - 11 + 1) / 2 = 180.
  const double d = a - a / 8 - 4, hue = c[0];
  PutMarker(kRingMarker, (CeilToInt(std::cos(hue) * d) + a - mw + 1) / 2,
            (a - mh - CeilToInt(d * std::sin(hue)) + 1) / 2);
  const int32_t w = inner_.r - inner_.l, h = inner_.b - inner_.t;
  if (w <= 1 || h <= 1) return;  // too small to show a point inside
  // In the triangle the reachable width shrinks towards white and black. With saturation 1 a
  // lightness of 0.5 gives 1, the tip, and 0.25 gives 0.5, a point on the lower edge.
  const double across =
      space_ == cpHSV ? c[1] : 2.0 * c[1] * std::min<double>(c[2], 1.0 - c[2]);
  PutMarker(kRingMarker, inner_.l + PkTrunc((w - 1) * across) - mw / 2,
            inner_.b - PkTrunc((h - 1) * static_cast<double>(c[2])) - mh / 2 - 1);
}

void TTriangleColorPicker::SetRingHue(float hue) {
  float c[3];
  Components(c);
  if (c[0] == hue) return;
  c[0] = hue;
  // Unlike the inner values, the hue colours the inner shape, so the picture has to be rebuilt.
  Commit(c, true);
}

void TTriangleColorPicker::SetInnerValues(float s, float vl) {
  float c[3];
  Components(c);
  if (c[1] == s && c[2] == vl) return;
  c[1] = s;
  c[2] = vl;
  Commit(c, false);  // the picture does not depend on them
}

void TTriangleColorPicker::SetColor(const TPickerColor& colour) {
  TCustomColorPicker::SetColor(colour);
  float c[3];
  Components(c);
  SetInnerValues(c[1], c[2]);
  SetRingHue(c[0]);
}

void TTriangleColorPicker::ApplyRing(int32_t px, int32_t py) {
  // Doubled coordinates keep the centre exact for an odd side. The row is subtracted from a_
  // because angles grow upwards: with a_ = 200, a press at (100, 0) gives pi / 2.
  SetRingHue(static_cast<float>(std::atan2(a_ - 2.0 * py, 2.0 * px - a_)));
}

void TTriangleColorPicker::ApplyInner(int32_t px, int32_t py) {
  const double c = inner_.r - inner_.l - 1, d = inner_.b - inner_.t - 1;
  if (c <= 0 || d <= 0) return;  // an area one pixel across takes no presses
  // Both are measured from the lower left pixel of the shape, with y growing upwards.
  const double x = px - inner_.l, y = inner_.b - py - 1;
  double s, vl;
  if (space_ == cpHSV) {
    s = std::clamp(x / c, 0.0, 1.0);
    vl = std::clamp(y / d, 0.0, 1.0);
  } else {
    // At column x the triangle reaches from kk to d - kk. With c = 100 and d = 120, the point x =
    // 50, y = 60 has kk = 30 and lies inside; vl is 0.5 and s = 50 / (200 × 0.5) = 0.5. This
    // undoes the formula in DrawMarkers.
    const double k = 2 * c, kk = x * d / k;
    if (x >= 0 && kk <= y && y <= d - kk) {
      vl = y / d;
      const double low = std::min(vl, 1.0 - vl);
      // At the black and white corners there is no width to divide by, and any saturation would
      // look the same.
      s = low == 0 ? 0.0 : x / (k * low);
    } else if (x <= 0) {
      vl = std::clamp(y / d, 0.0, 1.0);
      s = 0;
    } else {
      // From here the press is right of the left edge but outside the triangle, and the nearest
      // point of the outline is taken. The first two tests compare with the lines through the
      // black and white corners at right angles to the slanted edges; beyond them the corner
      // itself is nearest.
      const double t = x * k / d;
      if (y <= -t) {
        vl = 0, s = 0;
      } else if (y >= d + t) {
        vl = 1, s = 0;
      } else {
        const double u = k * c / d, q = y - d / 2;
        // The lines at right angles through the tip part the two slanted edges from the tip.
        // Beyond both of them the tip is nearest, which is the pure hue.
        if (q > t - u || q < u - t) {
          const double area = k * k + d * d;
          if (y > d / 2) {
            vl = (d * y + k * (k - x)) / area;
            s = x / (k - k * vl);
          } else {
            // Drops the press at right angles onto the lower edge. With c = 100 and d = 120, the
            // point x = 60, y = 0 gives vl = 12000 / 54400, about 0.22, and s about 1.36, which is
            // cut to 1 below.
            vl = (x * k + d * y) / area;
            s = x / (k * vl);
          }
          s = std::min(s, 1.0);
        } else {
          vl = 0.5, s = 1;
        }
      }
    }
  }
  SetInnerValues(static_cast<float>(s), static_cast<float>(vl));
}

bool TTriangleColorPicker::MouseDown(int32_t x, int32_t y) {
  const int32_t px = x - offset_.x, py = y - offset_.y, a = a_;
  const double r2 = std::hypot(2.0 * px - a, 2.0 * py - a);
  drag_ = 0;
  // Distances are doubled like the coordinates. For a = 200, less than 149 is the inner area,
  // including the gap around the shape, and up to 200 is the ring; further out nothing is dragged.
  if (r2 < a - a / 4 - 1) {
    drag_ = 2;
    ApplyInner(px, py);
  } else if (r2 <= a) {
    drag_ = 1;
    ApplyRing(px, py);
  }
  return true;
}

void TTriangleColorPicker::MouseMove(int32_t x, int32_t y) {
  if (drag_ == 1)
    ApplyRing(x - offset_.x, y - offset_.y);
  else if (drag_ == 2)
    ApplyInner(x - offset_.x, y - offset_.y);
}

// ---- TCircleColorPicker --------------------------------------------------------------------

namespace {
// The strip's and the radius's component of a circle space.
int32_t CircleStripIndex(uint8_t space) { return space == cpSHV || space == cpSHL ? 1 : 2; }
// Index 0 is the hue, which is the angle in each circle space; the strip and the radius share 1
// and 2, so either is 3 minus the other.
int32_t CircleRadiusIndex(uint8_t space) { return 3 - CircleStripIndex(space); }
}  // namespace

TCircleColorPicker::TCircleColorPicker() : TCustomColorPicker(cpLHS) {}

bool TCircleColorPicker::UpdateImage() {
  const int32_t a = std::min(width_, height_ + 18), h = a - 18;
  a_ = a;
  disc_ = strip_ = {};
  if (a <= 0 || h <= 0) return false;
  offset_ = {(width_ - a) / 2, (height_ - h) / 2};
  if (!SizeSurfaces(a, h)) return false;
  // The disc keeps 5 pixels free on each side for half a marker: h = 150 gives a diameter of 140.
  const int32_t s = h - 10;
  disc_ = {5, 5, 5 + s, 5 + s};
  strip_ = {a - 15, 5, a - 4, 5 + s};
  const TUIColors& ui = UIColors();
  content_.FillRing({3, 3}, s + 3, ui.BtnHighlight, 2, kColourBlend, kAlphaKeep);
  content_.FillRing({4, 4}, s + 3, ui.BtnShadow, 2, kColourBlend, kAlphaKeep);
  content_.FillRing({4, 4}, s + 2, ui.WindowFrame, 2, kColourBlend, kAlphaKeep);
  PkFramePart(content_, strip_);

  float c[3];
  Components(c);
  const THsx model = PkModel(space_);
  if (CircleStripIndex(space_) == 1) {  // SHV, SHL: the radius is value or lightness
    content_.FillHueValueDisc({5, 5}, s, model, kColourBlend, kAlphaKeep, 1, c[1], 0);
    content_.FillSaturationRamp(strip_, 1, model, kColourBlend, kAlphaKeep, 1, c[0],
                                live_ ? c[2] : PkFull(space_));
  } else {  // VHS, LHS: the radius is saturation
    content_.FillHueSaturationDisc({5, 5}, s, model, kColourBlend, kAlphaKeep, 1, c[2], 0);
    content_.FillValueRamp(strip_, 1, model, kColourBlend, kAlphaKeep, 1, c[0],
                           live_ ? c[1] : 0.0f);
  }
  return true;
}

void TCircleColorPicker::DrawMarkers() {
  const int32_t h = a_ - 18, c = h - 11;
  if (c <= 0) return;  // a disc and strip one pixel across show no marker
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(kRingMarker);
  float v[3];
  Components(v);
  // The position is worked out in doubled units. With h = 150 and a radius component of 1, f is
  // 139, and hue 0 gives (150 - 11 + 139) / 2 + 0.5, truncated to 139, which centres the marker on
  // the rim.
  const double f = v[CircleRadiusIndex(space_)] * static_cast<double>(c), hue = v[0];
  PutMarker(kRingMarker, PkTrunc((h - marker.Width() + std::cos(hue) * f) / 2 + 0.5),
            PkTrunc((h - marker.Height() - f * std::sin(hue)) / 2 + 0.5));
  const double strip = v[CircleStripIndex(space_)];
  // The column h + 3 is the strip's left edge, a_ - 15. The row needs no offset, since the strip
  // begins half a marker down.
  PutMarker(kRingMarker, h + 3, PkWrapMarker(PkTrunc(c - strip * c + 0.5), c));
}

void TCircleColorPicker::SetDiscValues(float hue, float r) {
  float c[3];
  Components(c);
  const int32_t ri = CircleRadiusIndex(space_);
  if (c[0] == hue && c[ri] == r) return;
  c[0] = hue;
  c[ri] = r;
  // Angle and radius are committed together, so a move over the disc raises one event rather than
  // two.
  Commit(c, true);
}

void TCircleColorPicker::SetStripValue(float value) {
  float c[3];
  Components(c);
  const int32_t si = CircleStripIndex(space_);
  if (c[si] == value) return;
  c[si] = value;
  Commit(c, true);
}

void TCircleColorPicker::SetColor(const TPickerColor& colour) {
  TCustomColorPicker::SetColor(colour);
  float c[3];
  Components(c);
  SetStripValue(c[CircleStripIndex(space_)]);
  SetDiscValues(c[0], c[CircleRadiusIndex(space_)]);
}

void TCircleColorPicker::ApplyDisc(int32_t px, int32_t py) {
  const int32_t h = a_ - 18;
  const double n = h - 11;
  if (n <= 0) return;  // a disc one pixel across takes no presses
  const double e = 2.0 * px - h, g = 2.0 * py - h;
  // Positions off the disc keep their angle and are held at the rim. With h = 150, a press at (75,
  // 5) has g = -140 and n = 139: the radius is cut from 1.007 to 1 and the hue is pi / 2.
  const double r = std::clamp(std::hypot(e / n, g / n), 0.0, 1.0);
  SetDiscValues(static_cast<float>(std::atan2(-g, e)), static_cast<float>(r));
}

void TCircleColorPicker::ApplyStrip(int32_t py) {
  const int32_t n = strip_.b - strip_.t - 1;
  if (n <= 0) return;
  SetStripValue(PkClamp(static_cast<double>(strip_.b - py - 1) / n, 1.0));
}

bool TCircleColorPicker::MouseDown(int32_t x, int32_t y) {
  const int32_t px = x - offset_.x, py = y - offset_.y, h = a_ - 18;
  // Here a press off the picture is refused with false. Within it the parts meet without a gap:
  // columns up to h go to the disc, corners included, and the rest to the strip.
  if (px < 0 || py < 0 || px >= a_ || py >= h) return false;
  if (px > h) {
    drag_ = 2;
    ApplyStrip(py);
  } else {
    drag_ = 1;
    ApplyDisc(px, py);
  }
  return true;
}

void TCircleColorPicker::MouseMove(int32_t x, int32_t y) {
  if (drag_ == 1)
    ApplyDisc(x - offset_.x, y - offset_.y);
  else if (drag_ == 2)
    ApplyStrip(y - offset_.y);
}

// ---- kinds ------------------------------------------------------------------------------

std::unique_ptr<TCustomColorPicker> CreateColorPicker(int32_t kind) {
  switch (kind) {
    case kPickerSquare:
      return std::make_unique<TColorPicker>();
    case kPickerSliders:
      return std::make_unique<TSliderColorPicker>();
    case kPickerTriangle:
      return std::make_unique<TTriangleColorPicker>();
    case kPickerCircle:
      return std::make_unique<TCircleColorPicker>();
    default:
      // An unknown kind gives null, so the caller must test the result before using it.
      return nullptr;
  }
}

void TransferPicker(TCustomColorPicker& from, TCustomColorPicker& to, uint8_t space) {
  // The manager moves first, so that the new space is stamped on the colour being carried over;
  // its own OnChange travels with it. The picker left behind gets a fresh black manager.
  to.AdoptManager(from.TakeManager());
  to.SetColorSpace(space);  // nothing when unsupported or already that space
  to.SetLiveGradient(from.LiveGradient());
  to.OnChange = from.OnChange;
  // The size comes last and rebuilds the picture with the colour, space and gradient mode already
  // in place.
  to.SetBounds(from.Width(), from.Height());
}

}  // namespace kp
