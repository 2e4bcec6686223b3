/*
 * Holds the layout of a print dialog as position and size in printer pixels (x_, y_, w_, h_), with
 * the number fields as views of them in chosen units. Setup loads settings and printer data and
 * sets ready_; until then the change handlers and the image drawing do nothing. An edit goes from
 * a field into the pixel values, from there into the dependent fields under updating_, which keeps
 * those writes from coming back as edits, and last into DrawImageArea. The paper and the image are
 * drawn on separate surfaces that Compose joins.
 */
#include "model/print_layout.h"

#include <algorithm>
#include <cmath>

#include "raster/texts.h"
#include "raster/units.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

constexpr double kMmPerInch = 25.4;

// trunc(v) for the preview's coordinates, guarded against values no
// rectangle of the box can take.
int32_t PrintTrunc(double v) {
  // NaN and infinities end here because clamp would let NaN through to the cast, which is
  // undefined for it.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1.0e9, 1.0e9);
  return static_cast<int32_t>(v);
}

double PxToUnit(int32_t unit, double px, double dpi) {
  return ConvertUnit(kUnitPixel, unit, static_cast<float>(px), static_cast<float>(dpi));
}
double UnitToPx(int32_t unit, double value, double dpi) {
  return ConvertUnit(unit, kUnitPixel, static_cast<float>(value), static_cast<float>(dpi));
}
double MmToUnit(int32_t unit, double mm, double dpi) {
  return ConvertUnit(kUnitMm, unit, static_cast<float>(mm), static_cast<float>(dpi));
}

// Inches and centimetres step by a tenth, the finer units by one.
float FieldStep(int32_t unit) { return unit == kUnitInch || unit == kUnitCm ? 0.1f : 1.0f; }

// Sets a field's range and value without the change reaching the model.
void PutField(TNumMngr& field, double value, double lo, double hi) {
  // There is no guard in here: the callers hold updating_, and without it the handlers would read
  // the rounded field value back into the model.
  field.SetRange(static_cast<float>(value), RangeMin(static_cast<float>(lo)), RangeMax(static_cast<float>(hi)));
  field.SetValue(static_cast<float>(value));
}

}  // namespace

PrintLayoutModel::PrintLayoutModel(IPrinterInfo& printer, TPrintRenderCallback render)
    : printer_(printer), render_(std::move(render)) {
  // The ranges set here are starting values; Setup replaces those of position, size and scale with
  // limits in the chosen units. Only the repeat fields keep theirs, 1 to 25.
  const TScopedFlag updating(updating_);
  for (TNumMngr* f : {&NumX, &NumY}) f->SetRange(0, RangeMin(-25000), RangeMax(25000));
  for (TNumMngr* f : {&NumW, &NumH}) f->SetRange(1, RangeMin(1), RangeMax(1000));
  NumScale.SetRange(100, RangeMin(1), RangeMax(1600));
  for (TNumMngr* f : {&NumRepeatX, &NumRepeatY}) f->SetRange(1, RangeMin(1), RangeMax(25));
  NumX.OnChange = NumY.OnChange = [this](TNumMngr& sender) { NumPositionChange(sender); };
  NumW.OnChange = NumH.OnChange = NumScale.OnChange = [this](TNumMngr& sender) { NumSizeChange(sender); };
  NumRepeatX.OnChange = NumRepeatY.OnChange = [this](TNumMngr&) { NumRepeatChange(); };
  page_.SetSize(kBoxSize, kBoxSize);
  image_.SetSize(kBoxSize, kBoxSize);
  DrawPage();
}

void PrintLayoutModel::ReadPrinter() {
  // Reset first, so a missing printer does not leave the previous one's paper and resolution in
  // place.
  info_ = TPrinterInfo{};
  hasPrinter_ = printer_.HasPrinter() && printer_.ReadPrinterInfo(info_);
  // A broken driver may answer a paper or a resolution of nothing: every
  // length of the dialog divides by them.
  if (hasPrinter_ && (info_.PhysicalWidth <= 0 || info_.PhysicalHeight <= 0 || info_.DpiX <= 0 || info_.DpiY <= 0))
    hasPrinter_ = false;
}

bool PrintLayoutModel::Setup(const TPrintSettings& s, int32_t width, int32_t height, int32_t resolution) {
  // Keeps the handlers out while the state is half replaced. NumRepeatChange tests only ready_,
  // not updating_, so the repeat counts below can be set without starting a layout with old sizes.
  ready_ = false;
  imageW_ = width;
  imageH_ = height;
  imageRes_ = resolution;
  ReadPrinter();
  if (width <= 0 || height <= 0 || resolution <= 0 || !hasPrinter_) {
    DrawPage();
    Changed();
    return false;
  }
  {
    const TScopedFlag updating(updating_);
    Repeat = s.RepeatX > 1 || s.RepeatY > 1;
    NumRepeatX.SetValue(static_cast<float>(s.RepeatX));
    NumRepeatY.SetValue(static_cast<float>(s.RepeatY));
    Center = s.Centre;
    AutoSize = s.Fit;
    // Needed before any image drawing, since it sets pageRect_ for the new paper.
    DrawPage();
    if (AutoSize) {
      // Also centres the copies, so position and Center need no separate handling in this branch.
      FitSize();
    } else {
      const double scale = std::isfinite(s.Scale) ? s.Scale : 1.0;
      // Natural size times the scale: 1200 pixels at 300 dpi are 4 inches, 2400 printer pixels at
      // 600 dpi, and 1200 of them at scale 0.5.
      w_ = static_cast<double>(width) * info_.DpiX * scale / resolution;
      h_ = static_cast<double>(height) * info_.DpiY * scale / resolution;
      if (Center) {
        CentrePosition();
      } else {
        x_ = UnitToPx(kUnitMm, std::isfinite(s.PositionX) ? s.PositionX : 0, info_.DpiX);
        y_ = UnitToPx(kUnitMm, std::isfinite(s.PositionY) ? s.PositionY : 0, info_.DpiY);
      }
    }
    ready_ = true;
    ShowPosition();
    ShowSizeAndScale();
  }
  // Comes after ready_ is set, as it returns at once without it; it also reports the change.
  DrawImageArea();
  return true;
}

// Goes through the settings because millimetres and scale survive a change of printer, while
// pixels do not: x_ = 600 at 600 dpi is stored as 25.4 mm and comes back as 300 at 300 dpi.
// StoreSettings must run first, while info_ still describes the old printer.
bool PrintLayoutModel::PageSetupChanged() {
  TPrintSettings settings;
  StoreSettings(settings);
  return Setup(settings, imageW_, imageH_, imageRes_);
}

void PrintLayoutModel::StoreSettings(TPrintSettings& s) const {
  s.RepeatX = static_cast<int32_t>(std::nearbyint(NumRepeatX.GetValue()));
  s.RepeatY = static_cast<int32_t>(std::nearbyint(NumRepeatY.GetValue()));
  s.Fit = AutoSize;
  // A fitted layout is centred by FitSize, so it is stored as centred whatever Center says.
  s.Centre = AutoSize || Center;
  s.PositionX = static_cast<float>(PxToUnit(kUnitMm, x_, info_.DpiX));
  s.PositionY = static_cast<float>(PxToUnit(kUnitMm, y_, info_.DpiY));
  s.Scale = static_cast<float>(CurrentScale(false));
}

// Logical means printer pixels per image pixel, otherwise it is relative to the natural size. An
// image of 1500 pixels at 300 dpi, printed 3000 wide at 600 dpi, gives 2.0 and 1.0. Both are read
// from the width alone.
double PrintLayoutModel::CurrentScale(bool logical) const {
  if (imageW_ <= 0 || info_.DpiX <= 0) return 1.0;
  if (logical) return w_ / imageW_;
  return static_cast<double>(imageRes_) * w_ / (static_cast<double>(imageW_) * info_.DpiX);
}

// Needs a non-empty image and a valid printer, which Setup has checked before any call. With a
// printable area of 4800 × 6600, two copies across and an image of 1200 × 1200, the cell is 2400 ×
// 6600, the factor min(2, 5.5) = 2 and each copy 2400 × 2400.
void PrintLayoutModel::FitSize() {
  const double rx = std::max(1.0f, NumRepeatX.GetValue()), ry = std::max(1.0f, NumRepeatY.GetValue());
  const double cellW = (info_.PrintableRight - info_.PrintableLeft) / rx;
  const double cellH = (info_.PrintableBottom - info_.PrintableTop) / ry;
  const double factor = std::min(cellW / imageW_, cellH / imageH_);
  w_ = factor * imageW_;
  h_ = factor * imageH_;
  ShowSizeAndScale();
  CentrePosition();
}

void PrintLayoutModel::CentrePosition() {
  // Centres all copies as one block on the paper: two copies of 2000 on a width of 5000 start at
  // 500.
  x_ = (info_.PhysicalWidth - NumRepeatX.GetValue() * w_) / 2;
  y_ = (info_.PhysicalHeight - NumRepeatY.GetValue() * h_) / 2;
  ShowPosition();
}

// The lower limit is the percentage that makes the shorter side 10 mm, the upper the one that
// makes the longer side 1000 mm. For 1000 × 100 pixels at 254 dpi, naturally 100 × 10 mm, that is
// 100 to 1000 %. In scale unit 1 the printer's dpi takes the place of the image's resolution.
void PrintLayoutModel::UpdateScaleLimits() {
  const double s = std::min(imageW_, imageH_), l = std::max(imageW_, imageH_);
  double lo, hi;
  if (ScaleUnit == 1) {
    lo = 100.0 * 10.0 / kMmPerInch * info_.DpiX / s;
    hi = 100.0 * 1000.0 / kMmPerInch * info_.DpiX / l;
  } else {
    lo = 100.0 * imageRes_ * 10.0 / (kMmPerInch * s);
    hi = 100.0 * imageRes_ * 1000.0 / (kMmPerInch * l);
  }
  // A side more than 100 times the other cannot keep both limits.
  lo = std::min(lo, hi);
  NumScale.SetAmount(ScaleUnit == 1 ? 10.0f : 1.0f);
  PutField(NumScale, CurrentScale(ScaleUnit == 1) * 100.0, lo, hi);
}

void PrintLayoutModel::SetPositionField(TNumMngr& field, int32_t unit, double dpi, double value) {
  if (unit >= 4) return;
  field.SetAmount(FieldStep(unit));
  // The same 25000 mm either way, expressed in the field's unit, so switching units does not
  // change the reach.
  const double limit = MmToUnit(unit, 25000, dpi);
  PutField(field, PxToUnit(unit, value, dpi), -limit, limit);
}

void PrintLayoutModel::SetSizeField(TNumMngr& field, int32_t unit, double dpi, double aspect, double value) {
  if (unit >= 4) return;
  field.SetAmount(FieldStep(unit));
  // aspect is this side over the other. The longer side's minimum is raised until the shorter one
  // reaches 10 mm, and the shorter side's maximum lowered until the longer one stays at 1000 mm:
  // at 2:1 the width runs from 20 to 1000 and the height from 10 to 500.
  double lo = MmToUnit(unit, aspect >= 1 ? 10.0 * aspect : 10.0, dpi);
  const double hi = MmToUnit(unit, aspect < 1 ? 1000.0 * aspect : 1000.0, dpi);
  // Past 100:1 the shorter side's 10 mm would need the longer one beyond
  // 1000 mm: the upper limit holds for both.
  lo = std::min(lo, hi);
  PutField(field, PxToUnit(unit, value, dpi), lo, hi);
}

void PrintLayoutModel::ShowPosition() {
  const TScopedFlag updating(updating_);
  SetPositionField(NumX, UnitX, info_.DpiX, x_);
  SetPositionField(NumY, UnitY, info_.DpiY, y_);
}

void PrintLayoutModel::ShowSizeAndScale() {
  const TScopedFlag updating(updating_);
  // Divides by the image height, so it may run only after Setup has accepted the image.
  const double aspect = static_cast<double>(imageW_) / imageH_;
  SetSizeField(NumW, UnitW, info_.DpiX, aspect, w_);
  SetSizeField(NumH, UnitH, info_.DpiY, 1.0 / aspect, h_);
  UpdateScaleLimits();
}

void PrintLayoutModel::SetAutoSize(bool on) {
  AutoSize = on;
  // Before a successful Setup only the flag is kept. Switching off keeps the fitted size and the
  // centring as the starting point for edits.
  if (ready_ && on) {
    FitSize();
    Center = true;
    CentrePosition();
    DrawImageArea();
  }
  Changed();
}

void PrintLayoutModel::SetCenter(bool on) {
  Center = on;
  // Switching off moves nothing: the centred position stays until a field or a drag changes it.
  if (ready_ && on) {
    CentrePosition();
    DrawImageArea();
  }
  Changed();
}

void PrintLayoutModel::SetRepeat(bool on) {
  Repeat = on;
  // Switching on leaves the counts alone; switching off returns both to 1 and lays the single copy
  // out again.
  if (!on) {
    {
      const TScopedFlag updating(updating_);
      NumRepeatX.SetValue(1);
      NumRepeatY.SetValue(1);
    }
    NumRepeatChange();
  }
  Changed();
}

void PrintLayoutModel::SetUnit(int32_t box, int32_t unit) {
  if (unit < 0 || unit > 3 || box < 0 || box > 8) return;
  switch (box) {
    case 0: UnitX = unit; break;
    case 1: UnitY = unit; break;
    case 2: UnitW = unit; break;
    case 3: UnitH = unit; break;
    // The scale box knows two units only: 1 is kept, and the others count as 0.
    case 4: ScaleUnit = unit == 1 ? 1 : 0; break;
    case 5: UnitPaperW = unit; break;
    case 6: UnitPaperH = unit; break;
    case 7: UnitImageW = unit; break;
    default: UnitImageH = unit; break;
  }
  // Boxes 5 to 8 belong to the information texts, which are converted when asked for, so no field
  // needs refreshing.
  if (ready_ && box <= 4) {
    ShowPosition();
    ShowSizeAndScale();
  }
  Changed();
}

void PrintLayoutModel::NumPositionChange(TNumMngr& sender) {
  // Centring and fitting determine the position themselves, so edits are ignored while either is
  // on.
  if (!ready_ || updating_ || Center || AutoSize) return;
  if (&sender == &NumX) x_ = UnitToPx(UnitX, NumX.GetValue(), info_.DpiX);
  else y_ = UnitToPx(UnitY, NumY.GetValue(), info_.DpiY);
  DrawImageArea();
}

void PrintLayoutModel::NumSizeChange(TNumMngr& sender) {
  if (!ready_ || updating_ || AutoSize) return;
  // The edited field leads and the other side follows the image's proportions: for 1500 × 1000, a
  // width of 3000 printer pixels gives a height of 2000.
  if (&sender == &NumW) {
    w_ = UnitToPx(UnitW, NumW.GetValue(), info_.DpiX);
    h_ = static_cast<double>(imageH_) * w_ / imageW_;
  } else if (&sender == &NumH) {
    h_ = UnitToPx(UnitH, NumH.GetValue(), info_.DpiY);
    w_ = static_cast<double>(imageW_) * h_ / imageH_;
  } else {
    const double v = NumScale.GetValue();
    if (ScaleUnit == 1) {
      w_ = v * imageW_ / 100.0;
      h_ = v * imageH_ / 100.0;
    } else {
      w_ = v * imageW_ * info_.DpiX / (static_cast<double>(imageRes_) * 100.0);
      h_ = v * imageH_ * info_.DpiY / (static_cast<double>(imageRes_) * 100.0);
    }
  }
  {
    const TScopedFlag updating(updating_);
    const double aspect = static_cast<double>(imageW_) / imageH_;
    // The sender is left out, because rewriting its range and value would disturb what is being
    // typed.
    if (&sender != &NumW) SetSizeField(NumW, UnitW, info_.DpiX, aspect, w_);
    if (&sender != &NumH) SetSizeField(NumH, UnitH, info_.DpiY, 1.0 / aspect, h_);
    if (&sender != &NumScale) UpdateScaleLimits();
  }
  // Has to follow the size change, as the centred position depends on w_ and h_.
  if (Center) CentrePosition();
  DrawImageArea();
}

void PrintLayoutModel::NumRepeatChange() {
  if (!ready_) return;
  // FitSize centres as well, so one branch is enough. With neither flag the first copy stays put
  // and the others extend to the right and down.
  if (AutoSize) FitSize();
  else if (Center) CentrePosition();
  DrawImageArea();
}

std::string PrintLayoutModel::ImageWidthText() const {
  // Image lengths use the image's own resolution, paper lengths the printer's, so neither depends
  // on the print scale.
  return FormatText("%1.2f", {PxToUnit(UnitImageW, imageW_, imageRes_)});
}
std::string PrintLayoutModel::ImageHeightText() const {
  return FormatText("%1.2f", {PxToUnit(UnitImageH, imageH_, imageRes_)});
}
std::string PrintLayoutModel::PaperWidthText() const {
  return FormatText("%1.2f", {PxToUnit(UnitPaperW, info_.PhysicalWidth, info_.DpiX)});
}
std::string PrintLayoutModel::PaperHeightText() const {
  return FormatText("%1.2f", {PxToUnit(UnitPaperH, info_.PhysicalHeight, info_.DpiY)});
}

// Folding the image panel takes 34 off its height (48 to 14) and moves everything below up by the
// same 34; folding the printer panel takes off 90 (104 to 14). The client height follows: 448 - 34
// = 414, 448 - 90 = 358, and 324 with both folded.
PrintLayoutModel::TFold PrintLayoutModel::Fold() const {
  TFold f;
  f.ImagePanelHeight = ShowImageInfo ? 48 : 14;
  f.PrinterCheckTop = ShowImageInfo ? 328 : 294;
  f.PrinterPanelTop = ShowImageInfo ? 336 : 302;
  f.PrinterPanelHeight = ShowPrinterInfo ? 104 : 14;
  if (ShowImageInfo) f.ClientHeight = ShowPrinterInfo ? 448 : 358;
  else f.ClientHeight = ShowPrinterInfo ? 414 : 324;
  return f;
}

// ---- the preview ---------------------------------------------------------------------------

void PrintLayoutModel::DrawPage() {
  page_.BackgroundColour = 0xFFC0C0C0;
  page_.Clear();
  page_.FrameRect({0, 0, kBoxSize, kBoxSize}, 1, 0xFF808080, kColourCopy, kAlphaCopy);
  // Leaves 4 pixels on each side. The paper's longer side fills the room and the other is scaled
  // to match, so a 2:1 paper is half as high as it is wide; without paper data the page is square.
  const double room = kBoxSize - 8;
  int32_t pw = static_cast<int32_t>(room), ph = static_cast<int32_t>(room);
  if (info_.PhysicalWidth > 0 && info_.PhysicalHeight > 0) {
    if (info_.PhysicalWidth >= info_.PhysicalHeight)
      ph = std::max(1, PrintTrunc(room * info_.PhysicalHeight / info_.PhysicalWidth + 0.5));
    else
      pw = std::max(1, PrintTrunc(room * info_.PhysicalWidth / info_.PhysicalHeight + 0.5));
  }
  const int32_t left = (kBoxSize - pw) / 2, top = (kBoxSize - ph) / 2;
  pageRect_ = {left, top, left + pw, top + ph};
  page_.FillRect(pageRect_, 0xFFFFFFFF, kColourCopy, kAlphaCopy);
  // Lies one pixel outside pageRect_, so it covers none of the paper.
  page_.FrameRect({left - 1, top - 1, left + pw + 1, top + ph + 1}, 1, 0xFF000000, kColourCopy, kAlphaCopy);
}

void PrintLayoutModel::DrawImageArea() {
  if (!ready_) return;
  const double pageW = pageRect_.r - pageRect_.l, pageH = pageRect_.b - pageRect_.t;
  // Preview pixels per printer pixel, taken per axis from the rounded page rectangle so that the
  // full paper maps exactly onto it.
  const double kx = pageW / info_.PhysicalWidth, ky = pageH / info_.PhysicalHeight;
  const int32_t rx = static_cast<int32_t>(std::floor(NumRepeatX.GetValue() + 0.5));
  const int32_t ry = static_cast<int32_t>(std::floor(NumRepeatY.GetValue() + 0.5));
  const int32_t left = pageRect_.l + PrintTrunc(kx * x_ + 0.5);
  const int32_t top = pageRect_.t + PrintTrunc(ky * y_ + 0.5);
  // Covers the whole block of copies and is rounded once, so rounding errors do not add up per
  // copy. At least 1 pixel remains for a tiny print.
  const int32_t width = std::max(1, PrintTrunc(w_ * kx * rx + 0.5));
  const int32_t height = std::max(1, PrintTrunc(h_ * ky * ry + 0.5));
  imageRect_ = {left, top, left + width, top + height};
  image_.BackgroundColour = 0xFFFFFFFF;
  image_.Clear();
  // A drag asks for one sample and everything else for 4, so redrawing on each move costs less.
  if (render_) render_(image_, drag_ != dkNone ? 1 : 4, rx, ry, imageRect_);
  image_.FrameRect({left - 1, top - 1, left + width + 1, top + height + 1}, 1, 0xFF000000, kColourCopy, kAlphaCopy);
  Changed();
}

void PrintLayoutModel::Compose(TMemoryGraphic& box) const {
  box.SetSize(kBoxSize, kBoxSize);
  box.CopyPixels({0, 0, kBoxSize, kBoxSize}, page_.Bits(), {0, 0}, {kBoxSize, kBoxSize});
  if (!ready_) return;
  const TRectXYWH inside{pageRect_.l, pageRect_.t, pageRect_.r - pageRect_.l, pageRect_.b - pageRect_.t};
  // Only the paper's part of the image surface is copied, which cuts off an image hanging over the
  // paper's edge and leaves the surround intact.
  box.CopyPixels(inside, image_.Bits(), {pageRect_.l, pageRect_.t}, {kBoxSize, kBoxSize});
}

uint8_t PrintLayoutModel::HitTest(int32_t x, int32_t y) const {
  if (!ready_) return dkNone;
  const TRectLTRB& r = imageRect_;
  // Squares of 11 pixels centred on the corner pixels of the drawn frame, which lies outside the
  // image: r.l - 6 to r.l + 4 around r.l - 1, and r.r - 5 to r.r + 5 around r.r.
  const auto in = [x, y](int32_t sx, int32_t sy) { return x >= sx && x < sx + 11 && y >= sy && y < sy + 11; };
  // Corners are tested before the inside, which they overlap; on a very small image the first
  // match wins.
  if (in(r.l - 6, r.t - 6)) return dkTopLeft;
  if (in(r.r - 5, r.t - 6)) return dkTopRight;
  if (in(r.l - 6, r.b - 5)) return dkBottomLeft;
  if (in(r.r - 5, r.b - 5)) return dkBottomRight;
  if (!Center && x >= r.l && x < r.r && y >= r.t && y < r.b) return dkInside;
  return dkNone;
}

void PrintLayoutModel::MouseDown(int32_t x, int32_t y) {
  drag_ = HitTest(x, y);
  lastX_ = x;
  lastY_ = y;
}

void PrintLayoutModel::MouseMove(int32_t x, int32_t y) {
  if (drag_ == dkNone || AutoSize) return;
  if (!Center) {
    // Printer pixels per preview pixel: a paper 5000 wide shown 200 wide moves the print by 25 for
    // each pixel of the mouse.
    const double factor = static_cast<double>(info_.PhysicalWidth) / (pageRect_.r - pageRect_.l);
    x_ += (x - lastX_) * factor;
    y_ += (y - lastY_) * factor;
    ShowPosition();
    DrawImageArea();
  }
  lastX_ = x;
  lastY_ = y;
}

void PrintLayoutModel::MouseUp() {
  // Cleared before drawing, so the released picture is rendered with the full sample count.
  drag_ = dkNone;
  DrawImageArea();
}

}  // namespace kp
