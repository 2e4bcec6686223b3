/*
 * Keeps the controls of two pen settings pages in step with each other and moves their values to
 * and from a TPaintParam. User actions enter through handlers that return at once while busy_ is
 * set, set it themselves while they update the matching controls, and call Fire after it is
 * released. LoadFromParams fills the controls under the same flag and reports only
 * OnControlsChanged, so loading does not look like an edit. SaveToParams writes back, skipping
 * percent values whose control still shows what is stored. The second page also holds an optional
 * bitmap nib, whose presence decides whether radius or scale is in use.
 */
#include "model/pen_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "document/document_picture.h"
#include "document/paper_state.h"
#include "files/image_import.h"
#include "paint/nib_preview.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/scaleimage.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "kit/ui_colors.h"
#include "model/tool_services.h"

namespace kp {

namespace {

// The open dialog of pictures to import.
constexpr uint8_t kPenFrameImageKind = 1;

// The one value serves both as the starting value and as the default.
void PenFrameRange(TNumMngr& num, float minimum, float maximum, float value) {
  num.SetRange(value, RangeMin(minimum), RangeMax(maximum));
  num.SetValueDefault(value);
}

// A picture chosen through the file dialogs in the settings' load folder;
// null when cancelled or unreadable (reported).
std::unique_ptr<TMTC> PenFrameAskPicture() {
  std::string path, folder = AppProfile().loadPath;
  if (!ExecuteFileDialog(path, kPenFrameImageKind, {}, &folder, nullptr)) return nullptr;
  // Stored once the dialog is accepted, even if the picture then turns out to be unreadable.
  AppProfile().loadPath = folder;
  std::unique_ptr<TMTC> picture = ImportImageFile(path);
  if (!picture || !picture->IsValid() || picture->Width <= 0 || picture->Height <= 0) {
    ShowWarning(FormatText(TextId::PenFrameImageOpenFailed, {std::string_view(path)}));
    return nullptr;
  }
  return picture;
}

// A percent control against a fraction of the parameters: written only when
// the control shows something other than what the fraction reads as.
template <class Setter>
void PenFrameWritePercent(const TNumMngr& num, float fraction, Setter set) {
  // The test uses the same product as loading does, so an untouched control compares equal and the
  // stored fraction stays bit for bit. Writing it anyway could shift it, since multiplying by 100
  // and dividing again need not return the same float.
  const float shown = num.GetValue();
  if (shown != fraction * 100.0f) set(shown / 100.0f);
}

// The scale range of a bitmap nib of the size, in percent: exact, or
// rounded inward to whole percent. A range that rounding would cross (a
// thin nib whose one scale is no whole percent) stays exact.
void PenFrameScaleRange(const TRasterSize& size, bool rounded, float& minimum, float& maximum) {
  float lo = 0, hi = 0;
  CalcNibScaleRange(lo, hi, size);
  minimum = lo * 100.0f;
  maximum = hi * 100.0f;
  if (!rounded) return;
  // A range of 3.2 to 480.7 becomes 4 to 480. A range of 12.3 to 12.8 would become 13 to 12, so it
  // is left as it is.
  const float ceilMin = std::ceil(minimum), floorMax = std::floor(maximum);
  if (ceilMin <= floorMax) {
    minimum = ceilMin;
    maximum = floorMax;
  }
}

// The distribution buttons' group while no widget shows them.
class NibButtonHost : public IItemPickerHost {
 public:
  // Holds a reference to the model's array and skips empty slots, which exist while the
  // constructor is still filling it.
  explicit NibButtonHost(std::array<std::shared_ptr<TItemButtonModel>, 6>& buttons) : buttons_(buttons) {}
  std::vector<TItemPickerModel*> SiblingPickers() override {
    std::vector<TItemPickerModel*> result;
    for (auto& b : buttons_)
      if (b) result.push_back(b.get());
    return result;
  }
  TRectLTRB ScreenRect() override { return {}; }
  bool CursorPos(TPoint&) override { return false; }
  void Invalidate() override {}

 private:
  std::array<std::shared_ptr<TItemButtonModel>, 6>& buttons_;
};

// Sets a flag for a scope and puts back what it was.
class PenFrameGuard {
 public:
  explicit PenFrameGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  // Puts back the earlier value rather than false, because guards nest: LoadFromParams holds busy_
  // while TakeChannel sets its own guard, and the flag must still be set when that one ends.
  ~PenFrameGuard() { flag_ = was_; }
  PenFrameGuard(const PenFrameGuard&) = delete;
  PenFrameGuard& operator=(const PenFrameGuard&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

// ---- the pen method page -------------------------------------------------------------------

TPenMethodFrameModel::TPenMethodFrameModel() {
  PenFrameRange(Density.Num, 1, 100, 100);
  PenFrameRange(Space.Num, 1, 200, 10);
  for (TPenFrameValue& e : Effects) PenFrameRange(e.Num, 0, 100, 50);
  PenFrameRange(Gamma, 0.05f, 6, 1);
  Gamma.SetAmount(0.1f);
  Gamma.SetUseCenter(true);
  Gamma.SetValueCenter(1);
  Gamma.SetAmountLow(0.01f);
  Gamma.SetAmountHigh(0.05f);
  // Connected only after the ranges are in place, so the setup above does not reach NumChanged.
  // The tracks therefore have to be filled by hand on the next line.
  for (TNumMngr* n : {&Density.Num, &Space.Num, &Effects[0].Num, &Effects[1].Num, &Effects[2].Num, &Gamma})
    n->OnChange = [this](TNumMngr& num) { NumChanged(num); };
  for (TPenFrameValue* v : {&Density, &Space, &Effects[0], &Effects[1], &Effects[2]}) v->Track = v->Num.GetPosition();
  name_ = PaintKindName(GetKind());
  UpdateKindControls();
}

std::string TPenMethodFrameModel::KindRowName(int32_t row) {
  if (row < 0 || row >= kKindRows) return {};
  return PaintKindName(RowToPenMethodKind(row));
}

// A null pointer or a kind without a row returns false before anything is touched, so the page
// keeps what it showed.
bool TPenMethodFrameModel::LoadFromParams(const TPaintParam* params) {
  if (!params) return false;
  const int32_t row = PenMethodKindToRow(params->Kind);
  // Only the brush kinds have a row.
  if (row < 0 || row >= kKindRows) return false;
  {
    PenFrameGuard guard(busy_);
    const TPaintParamR& v = params->Values;
    kindRow_ = row;
    name_ = v.Name;
    Density.Num.SetValue(v.Opacity * 100.0f);
    Space.Num.SetValue(v.Spacing * 100.0f);
    Effects[0].Num.SetValue(v.Effect1);
    Effects[1].Num.SetValue(v.Effect2);
    Effects[2].Num.SetValue(v.Effect3);
    Gamma.SetValue(v.Gamma);
    pressureDensity_ = v.PressureOpacity;
    pressureSize_ = v.PressureSize;
    SetIconImage(params->GetIcon());
    // Must be known before UpdateKindControls, which replaces the picture with the kind's icon
    // when the pen has none of its own.
    ownIcon_ = v.HasTexture;
    UpdateKindControls();
    // NumChanged, which normally moves the tracks, is held off by busy_ during loading, so they
    // are set here.
    for (TPenFrameValue* t : {&Density, &Space, &Effects[0], &Effects[1], &Effects[2]})
      t->Track = t->Num.GetPosition();
  }
  if (OnControlsChanged) OnControlsChanged();
  return true;
}

// Writes the page into the parameters without changing the page. The kind goes first, because
// SetKind would otherwise wipe out values written before it.
bool TPenMethodFrameModel::SaveToParams(TPaintParam* params) const {
  if (!params) return false;
  TPaintParam& p = *params;
  const TPaintKind kind = GetKind();
  // A new kind brings its own defaults for every value; otherwise the values
  // no control shows stay as they are.
  if ((p.Kind & 0x7F) != kind) p.SetKind(kind);
  p.SetName(name_);
  PenFrameWritePercent(Density.Num, p.Values.Opacity, [&p](float f) { p.SetOpacity(f); });
  PenFrameWritePercent(Space.Num, p.Values.Spacing, [&p](float f) { p.SetSpacing(f); });
  const uint32_t flags = GetPaintKindFlags(kind);
  // Effects the kind does not use are left as stored, whatever their controls hold.
  if (flags & ParamBit(kParamEffect1)) p.SetEffect(Effects[0].Num.GetValue());
  if (flags & ParamBit(kParamEffect2)) p.SetEnv(Effects[1].Num.GetValue());
  if (flags & ParamBit(kParamEffect3)) p.SetSpeed(Effects[2].Num.GetValue());
  p.SetGamma(Gamma.GetValue());
  p.SetPressureOpacity(pressureDensity_);
  p.SetPressureSize(pressureSize_);
  // When the picture on show is only the kind's icon, null is passed, so that it is not saved as
  // the pen's own.
  p.SetTexture(ownIcon_ ? icon_.get() : nullptr);
  return true;
}

// The widgets are refreshed before the owner hears of the change. Handlers call this after their
// guard has ended, so that a listener can set values on the page without being turned away.
void TPenMethodFrameModel::Fire() {
  if (OnControlsChanged) OnControlsChanged();
  if (OnChange) OnChange();
}

// Finds the slider that belongs to the number by address. Gamma has no slider, so for it the loop
// matches nothing and only the events follow.
void TPenMethodFrameModel::NumChanged(TNumMngr& num) {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    for (TPenFrameValue* t : {&Density, &Space, &Effects[0], &Effects[1], &Effects[2]})
      if (&t->Num == &num) t->Track = num.GetPosition();
  }
  Fire();
}

// The name and the effect values stay when the kind changes; the icon follows the kind only while
// the pen has none of its own.
void TPenMethodFrameModel::SelectKindRow(int32_t row) {
  if (busy_ || row < 0 || row >= kKindRows || row == kindRow_) return;
  {
    PenFrameGuard guard(busy_);
    kindRow_ = row;
    UpdateKindControls();
  }
  Fire();
}

void TPenMethodFrameModel::SetKindEnabled(bool enabled) {
  if (enabled == kindEnabled_) return;
  kindEnabled_ = enabled;
  // Only the look of the page changes here, so OnChange is not fired.
  if (OnControlsChanged) OnControlsChanged();
}

void TPenMethodFrameModel::SetName(const std::string& name) {
  if (busy_ || name == name_) return;
  name_ = name;
  Fire();
}

// The slider position is kept exactly as moved. Setting the number fires NumChanged, which returns
// because of busy_; otherwise it would set the track again from the number and report a second
// time.
void TPenMethodFrameModel::TrackMoved(TPenFrameValue& value, float position) {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    value.Track = position;
    value.Num.SetPosition(position);
  }
  Fire();
}

void TPenMethodFrameModel::CurveChanged(float gamma) {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    Gamma.SetValue(gamma);
  }
  Fire();
}

void TPenMethodFrameModel::SetPressureDensity(bool on) {
  if (busy_ || on == pressureDensity_) return;
  pressureDensity_ = on;
  Fire();
}

void TPenMethodFrameModel::SetPressureSize(bool on) {
  if (busy_ || on == pressureSize_) return;
  pressureSize_ = on;
  Fire();
}

bool TPenMethodFrameModel::LoadIcon() {
  std::unique_ptr<TMTC> picture = PenFrameAskPicture();
  return picture && TakeIcon(*picture);
}

bool TPenMethodFrameModel::TakeIcon(const TMTC& image) {
  if (busy_) return false;
  {
    PenFrameGuard guard(busy_);
    SetIconImage(&image);
    if (!icon_) {
      UpdateKindControls();
      return false;
    }
    // Set before the call below, which with the flag still clear would put the kind's icon over
    // the picture just taken.
    ownIcon_ = true;
    UpdateKindControls();
  }
  Fire();
  return true;
}

void TPenMethodFrameModel::RemoveIcon() {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    // Cleared first, since UpdateKindControls fetches the kind's icon only when this is false.
    ownIcon_ = false;
    UpdateKindControls();
  }
  Fire();
}

std::string TPenMethodFrameModel::EffectCaption(int32_t index) const {
  if (index < 0 || index > 2) return {};
  std::string label;
  GetEffectLabel(GetKind(), index, label);
  // Index 0 adds "(&1)" to the label, index 2 adds "(&3)", with the ampersand in front of the
  // digit as mnemonics are written.
  return label + "(&" + static_cast<char>('1' + index) + ")";
}

bool TPenMethodFrameModel::EffectEnabled(int32_t index) const {
  if (index < 0 || index > 2) return false;
  // Relies on the three effect parameters being numbered one after another from kParamEffect1.
  return (GetPaintKindFlags(GetKind()) & ParamBit(kParamEffect1 + index)) != 0;
}

TkPGlyphType TPenMethodFrameModel::EffectGlyph() const { return PaintKindGlyphType(GetKind()); }

void TPenMethodFrameModel::UpdateKindControls() {
  if (!ownIcon_) SetIconImage(GetPaintKindIcon(GetKind()));
}

void TPenMethodFrameModel::SetIconImage(const TMTC* image) {
  if (!image || !image->IsValid()) {
    icon_.reset();
    display_.reset();
    return;
  }
  // The page keeps a copy, so the caller's image need not live on after the call.
  std::unique_ptr<TMTC> copy = TMTC::CreateCopy(*image);
  if (!copy || !copy->IsValid()) {
    icon_.reset();
    display_.reset();
    return;
  }
  icon_ = std::move(copy);
  // Inside the one-pixel edge and the one-pixel frame.
  display_ = TMTC::CreateSize(kIconBoxWidth - 4, kIconBoxHeight - 4);
  // A failed scaling drops just the display image; icon_ remains and can still be saved.
  if (!display_->IsValid() || !ScaleImageTo(*display_, *icon_, true, UIColors().GrayText)) display_.reset();
}

// ---- the nib page --------------------------------------------------------------------------

TPenNibFrameModel::TPenNibFrameModel() : buttonHost_(std::make_unique<NibButtonHost>(buttons_)) {
  // The ranges come before the handlers are connected, so nothing is reported during setup. The
  // scale range here is a starting one, replaced when a nib is taken or parameters are loaded.
  PenFrameRange(Radius.Num, kNibRadiusMin, kNibRadiusMax, 1);
  PenFrameRange(Scale.Num, 4, 500, 100);
  PenFrameRange(MinRadius.Num, 1, 100, 50);
  PenFrameRange(Aspect.Num, 0, 99, 0);
  PenFrameRange(Degree.Num, -360, 360, 0);
  Degree.Num.SetWrapMin(-180);
  Degree.Num.SetWrapMax(180);
  Degree.Num.SetWrapAround(true);
  PenFrameRange(Flat, 0, 100, 0);
  PenFrameRange(Add, 0, 100, 0);
  for (TNumMngr* n : {&Radius.Num, &Scale.Num, &MinRadius.Num, &Aspect.Num, &Degree.Num, &Flat, &Add})
    n->OnChange = [this](TNumMngr& num) { NumChanged(num); };
  map_.SetSize(kMapSize, kMapSize);
  map_.OnChange = [this] { MapChanged(); };
  for (size_t i = 0; i < buttons_.size(); ++i) {
    auto b = std::make_shared<TItemButtonModel>();
    b->SetHost(buttonHost_.get());
    b->SetSize(kButtonSize, kButtonSize);
    b->SetGroupIndex(1);
    // Copied into a local so that the drawing handler holds the kind itself, while the click
    // handler needs the index.
    const uint8_t kind = kDistributionKinds[i];
    b->OnGroupClick = [this, i](TItemPickerModel&) { DistributionClicked(static_cast<int32_t>(i)); };
    b->OnDrawContent = [this, kind](TItemPickerModel& button, TMemoryGraphic& surface) {
      DrawButton(button, surface, kind);
    };
    buttons_[i] = std::move(b);
  }
  {
    // With busy_ set, a click event caused by SetDown would end in DistributionClicked without
    // firing the page's events.
    PenFrameGuard guard(busy_);
    map_.SetParams(0, 0, 0);
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (kDistributionKinds[i] == 0) buttons_[i]->SetDown(true);
    RedrawButtons();
    SyncTracks();
  }
}

// Buttons are shared pointers and may outlive the page in a widget. Their handlers capture this
// and their host belongs to the page, so each of these links is cut here.
TPenNibFrameModel::~TPenNibFrameModel() {
  map_.OnChange = nullptr;
  for (auto& b : buttons_) {
    b->OnGroupClick = nullptr;
    b->OnDrawContent = nullptr;
    b->SetHost(nullptr);
  }
}

// The first turns the radius number's position into the slider's, the second turns the slider's
// into the number's.
float TPenNibFrameModel::RadiusInFilter(float position) { return NibRadiusInFilter(position); }
float TPenNibFrameModel::RadiusOutFilter(float position) { return NibRadiusOutFilter(position); }

std::string TPenNibFrameModel::UnitText() const { return IsBitmap() ? "%" : "px"; }

int32_t TPenNibFrameModel::DownButton() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->Down()) return static_cast<int32_t>(i);
  return -1;
}

void TPenNibFrameModel::SyncTracks() {
  // Of these sliders only the radius passes through a filter; the others stand at the position of
  // their number.
  Radius.Track = RadiusInFilter(Radius.Num.GetPosition());
  Scale.Track = Scale.Num.GetPosition();
  for (TPenFrameValue* t : {&MinRadius, &Aspect, &Degree}) t->Track = t->Num.GetPosition();
}

bool TPenNibFrameModel::LoadFromParams(const TPaintParam* params) {
  if (!params) return false;
  {
    PenFrameGuard guard(busy_);
    const TPaintParamR& v = params->Values;
    // The nib comes before the radius, because taking it away sets the radius to 1 and would
    // overwrite a value loaded earlier.
    if (params->HoldsBitmapNib())
      SetBitmapBytes(v.BitmapBytes.get(), v.BitmapWidth, v.BitmapHeight);
    else
      SetBitmapBytes(nullptr, 0, 0);
    Radius.Num.SetValue(params->GetParamWidth());
    float minimum = 0, maximum = 0;
    const bool bitmap = params->HoldsBitmapNib();
    PenFrameScaleRange(bitmap ? TRasterSize{v.BitmapWidth, v.BitmapHeight} : TRasterSize{0, 0}, true, minimum,
                       maximum);
    // Sets range and value together, replacing the scale that TakeChannel carried over from the
    // previous nib.
    Scale.Num.SetRange(v.BitmapScale * 100.0f, RangeMin(minimum), RangeMax(maximum));
    MinRadius.Num.SetValue(v.MinSize * 100.0f);
    // The control shows flattening, the reverse of the stored aspect: 1 is shown as 0 and 0.25 as
    // 75.
    Aspect.Num.SetValue(100.0f - v.Aspect * 100.0f);
    Degree.Num.SetValue(v.Rotation);
    Flat.SetValue(v.Hardness * 100.0f);
    Add.SetValue(v.MinDensity * 100.0f);
    // The map receives what the two controls now hold, as fractions. Its OnChange leads to
    // MapChanged, which returns because of busy_.
    map_.SetParams(v.Curve, Flat.GetValue() / 100.0f, Add.GetValue() / 100.0f);
    int32_t down = -1;
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (kDistributionKinds[i] == v.Curve) down = static_cast<int32_t>(i);
    // A curve that no button stands for leaves all the buttons released, while the map still keeps
    // that kind.
    if (down >= 0)
      buttons_[down]->SetDown(true);
    else
      for (auto& b : buttons_) b->ReleaseFromGroup();
    antiAlias_ = !v.NoAntiAlias;
    SyncTracks();
  }
  if (OnControlsChanged) OnControlsChanged();
  return true;
}

// Returns false for null parameters or when the bitmap nib was not taken; in the second case the
// remaining values are written all the same.
bool TPenNibFrameModel::SaveToParams(TPaintParam* params) const {
  if (!params) return false;
  TPaintParam& p = *params;
  bool ok = true;
  if (channel_) {
    // With a bitmap nib the size is carried by the scale, so the width is fixed at 1; without one
    // the scale is fixed at 1 further down.
    p.SetWidth(1);
    PenFrameWritePercent(Scale.Num, p.Values.BitmapScale, [&p](float f) { p.SetNibScale(f); });
    // The bytes are written again only when they differ from those held.
    const TChannel& c = *channel_;
    // The holding test stands first, so the stored bytes are read only when there are some and
    // their size matches.
    bool same = p.HoldsBitmapNib() && p.Values.BitmapWidth == c.Width && p.Values.BitmapHeight == c.Height;
    for (int32_t y = 0; same && y < c.Height; ++y) {
      const uint8_t* row = PixelAddress8(c, 0, y);
      // Stored rows follow one another without padding, while the channel's rows are found by
      // PixelAddress8. The 64-bit product keeps a large nib from overflowing the offset.
      const uint8_t* stored = p.Values.BitmapBytes.get() + static_cast<uint64_t>(y) * static_cast<uint64_t>(c.Width);
      for (int32_t x = 0; x < c.Width; ++x)
        if (stored[x] != 255 - row[x]) {
          same = false;
          break;
        }
    }
    if (!same) {
      p.SetBitmapNib(&c);
      ok = p.HoldsBitmapNib();
    }
  } else {
    p.SetWidth(Radius.Num.GetValue());
    p.SetNibScale(1);
    // Tests the flag and the bytes separately, so either one left behind is enough to have the nib
    // removed.
    if (p.Values.HasBitmapNib || p.Values.BitmapBytes) p.SetBitmapNib(nullptr);
  }
  PenFrameWritePercent(MinRadius.Num, p.Values.MinSize, [&p](float f) { p.SetMinSize(f); });
  // Compared in the form loading uses, so an untouched control writes nothing; a new 75 is stored
  // as (100 − 75) / 100 = 0.25.
  if (Aspect.Num.GetValue() != 100.0f - p.Values.Aspect * 100.0f)
    p.SetAspect((100.0f - Aspect.Num.GetValue()) / 100.0f);
  p.SetRotation(Degree.Num.GetValue());
  // Taken from the map and not from the pressed button, so a curve without a button survives
  // loading and saving.
  p.SetFalloffKind(map_.Kind());
  PenFrameWritePercent(Flat, p.Values.Hardness, [&p](float f) { p.SetHardness(f); });
  PenFrameWritePercent(Add, p.Values.MinDensity, [&p](float f) { p.SetMinDensity(f); });
  p.SetNibOption(!antiAlias_);
  return ok;
}

// Takes over the channel, or removes the nib when given null, and brings scale, display and
// sliders in line. It fires no event; callers that act for the user call Fire themselves.
bool TPenNibFrameModel::TakeChannel(std::unique_ptr<TChannel> channel, bool rounded) {
  PenFrameGuard guard(busy_);
  if (!channel) {
    channel_.reset();
    display_.reset();
    Radius.Num.SetValue(1);
    SyncTracks();
    return true;
  }
  float minimum = 0, maximum = 0;
  PenFrameScaleRange({channel->Width, channel->Height}, rounded, minimum, maximum);
  channel_ = std::move(channel);
  // Stored bytes, which come with rounded set, keep the present scale; a newly chosen picture
  // starts at 100 percent. Both are given together with the new range.
  Scale.Num.SetRange(rounded ? Scale.Num.GetValue() : 100.0f, RangeMin(minimum), RangeMax(maximum));
  UpdateDisplay();
  SyncTracks();
  return true;
}

// Null removes the nib. The new channel is built aside and handed over only when complete, so a
// failed allocation or conversion leaves the present nib in place.
bool TPenNibFrameModel::SetBitmapImage(const TMTC* image) {
  if (!image) return TakeChannel(nullptr, false);
  if (!image->IsValid() || image->Width <= 0 || image->Height <= 0) return false;
  std::unique_ptr<TChannel> channel;
  if (!TryAllocate([&] { channel = TChannel::CreateSize(image->Width, image->Height); }))
    return false;
  if (!channel->IsValid() || !ExtractGrayChannel(*image, *channel)) return false;
  return TakeChannel(std::move(channel), false);
}

bool TPenNibFrameModel::SetBitmapBytes(const uint8_t* bytes, int32_t width, int32_t height) {
  // No bytes or an empty size means there is no bitmap nib; this counts as success, not as an
  // error.
  if (!bytes || width <= 0 || height <= 0) return TakeChannel(nullptr, true);
  std::unique_ptr<TChannel> channel;
  if (!TryAllocate([&] { channel = TChannel::CreateSize(width, height); })) return false;
  if (!channel->IsValid()) return false;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = PixelAddress8(*channel, 0, y);
    const uint8_t* stored = bytes + static_cast<uint64_t>(y) * static_cast<uint64_t>(width);
    // The inverse of what SaveToParams compares against: a stored 200 becomes 55.
    for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(255 - stored[x]);
  }
  return TakeChannel(std::move(channel), true);
}

void TPenNibFrameModel::UpdateDisplay() {
  if (!channel_) {
    display_.reset();
    return;
  }
  // Two pixels on each side of the box stay free, and the size is held to at least 1 × 1.
  display_ = TMTC::CreateSize(std::max(1, boxWidth_ - 4), std::max(1, boxHeight_ - 4));
  if (!display_->IsValid() || !ScaleChannelTo(*display_, *channel_, true, UIColors().GrayText)) display_.reset();
}

void TPenNibFrameModel::ShapeBoxResized(int32_t width, int32_t height) {
  // A box of 5 leaves one pixel after the 4 taken off; anything smaller is ignored and the last
  // size stays.
  if (width < 5 || height < 5) return;
  boxWidth_ = width;
  boxHeight_ = height;
  UpdateDisplay();
  if (OnControlsChanged) OnControlsChanged();
}

void TPenNibFrameModel::Fire() {
  if (OnControlsChanged) OnControlsChanged();
  if (OnChange) OnChange();
}

// Passes a typed or stepped number on to its slider or to the map, then fires once for the whole
// change.
void TPenNibFrameModel::NumChanged(TNumMngr& num) {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    if (&num == &Radius.Num) {
      // With a bitmap nib on the page, a change of the radius does not move its track; the scale
      // below is treated the other way round.
      if (!IsBitmap()) Radius.Track = RadiusInFilter(num.GetPosition());
    } else if (&num == &Scale.Num) {
      if (IsBitmap()) Scale.Track = num.GetPosition();
    } else if (&num == &Flat) {
      // The map answers with its own OnChange, which busy_ stops in MapChanged before it can write
      // the number back.
      map_.SetFlat(num.GetValue() / 100.0f);
    } else if (&num == &Add) {
      map_.SetAdd(num.GetValue() / 100.0f);
    } else {
      for (TPenFrameValue* t : {&MinRadius, &Aspect, &Degree})
        if (&t->Num == &num) t->Track = num.GetPosition();
    }
  }
  Fire();
}

void TPenNibFrameModel::TrackMoved(TPenFrameValue& value, float position) {
  // Either size value leads to SizeTrackMoved, which picks radius or scale by the nib on the page
  // and not by the value passed in.
  if (&value == &Radius || &value == &Scale) {
    SizeTrackMoved(position);
    return;
  }
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    value.Track = position;
    value.Num.SetPosition(position);
  }
  Fire();
}

void TPenNibFrameModel::SizeTrackMoved(float position) {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    if (IsBitmap()) {
      Scale.Track = position;
      Scale.Num.SetPosition(position);
    } else {
      Radius.Track = position;
      // The slider's position goes through the reverse filter before it reaches the number,
      // matching the filter SyncTracks uses on the way back.
      Radius.Num.SetPosition(RadiusOutFilter(position));
    }
  }
  Fire();
}

// Follows a change made in the graph: the button of its kind is pressed, or all are released if
// none fits, and the two numbers are updated before one report.
void TPenNibFrameModel::MapChanged() {
  if (busy_) return;
  {
    PenFrameGuard guard(busy_);
    int32_t down = -1;
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (kDistributionKinds[i] == map_.Kind()) down = static_cast<int32_t>(i);
    if (down >= 0)
      buttons_[down]->SetDown(true);
    else
      for (auto& b : buttons_) b->ReleaseFromGroup();
    // The map's fraction is used directly as a position in the number's range, so 0.4 stands for
    // 40 on 0..100.
    Flat.SetPosition(map_.Flat());
    Add.SetPosition(map_.Add());
  }
  Fire();
}

void TPenNibFrameModel::DistributionClicked(int32_t index) {
  if (busy_ || index < 0 || index >= static_cast<int32_t>(buttons_.size())) return;
  {
    PenFrameGuard guard(busy_);
    buttons_[index]->SetDown(true);
    // Changes the curve's kind only, so flat and add stay. The map's own event is held off, and
    // Fire below reports instead.
    map_.SetMode(kDistributionKinds[index]);
  }
  Fire();
}

void TPenNibFrameModel::SetAntiAlias(bool on) {
  if (busy_ || on == antiAlias_) return;
  antiAlias_ = on;
  Fire();
}

bool TPenNibFrameModel::LoadShape() {
  // Tested before the dialog, so the user is not asked for a picture that SetBitmapImage would
  // then replace during another update.
  if (busy_) return false;
  std::unique_ptr<TMTC> picture = PenFrameAskPicture();
  if (!picture || !SetBitmapImage(picture.get())) return false;
  Fire();
  return true;
}

bool TPenNibFrameModel::CreateShape() {
  if (busy_ || !paper_) return false;
  // The layers are composited first, so that the canvas image read on the next line reflects them.
  IDocumentPicture::Of(*paper_).CompositeAll(false);
  if (!SetBitmapImage(&TPaperState::Of(*paper_).CanvasImage())) return false;
  Fire();
  return true;
}

void TPenNibFrameModel::RemoveShape() {
  if (busy_) return;
  // Also puts the radius back to 1, since the page returns to a nib measured by radius.
  SetBitmapImage(nullptr);
  Fire();
}

void TPenNibFrameModel::DrawButton(TItemPickerModel& button, TMemoryGraphic& surface, uint8_t kind) {
  const TUIColors& c = UIColors();
  surface.Clear();
  // Being disabled wins over being pressed, so a disabled button stays grey even while it is down.
  const uint32_t colour = !button.Enabled() ? c.GrayText : button.Down() ? c.Highlight : c.WindowText;
  const TRectLTRB r{2, 2, surface.Width() - 2, surface.Height() - 2};
  if (r.r > r.l && r.b > r.t) DrawAirMapCurve(surface, r, kind, 0, 0, colour);
}

void TPenNibFrameModel::RedrawButtons() {
  for (auto& b : buttons_) b->Redraw();
}

}  // namespace kp
