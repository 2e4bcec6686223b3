/*
 * Turns a set of control values into one working pattern, shows it in a preview and puts a copy of
 * it into a pattern set. A changed control goes through NumChanged or a setter to ValueChange and
 * on to Rebuild, which replaces working_ and hands it to the preview. Selecting a row runs the
 * other way: ToneSelected loads the controls from the pattern and then rebuilds. toneMode_ decides
 * whether Rebuild generates a tone from the attributes or makes a pattern from channel_. busy_ is
 * held while the model itself writes the controls, so that their change reports start no second
 * rebuild.
 */
#include "model/tone_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/document_picture.h"
#include "document/paper_state.h"
#include "files/image_import.h"
#include "files/preset_sets.h"
#include "raster/app_profile.h"
#include "raster/geometry.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/sysutil.h"
#include "raster/texts.h"
#include "raster/ttc.h"
#include "kit/ui_colors.h"
#include "model/scoped_flag.h"

namespace kp {

namespace {

constexpr uint16_t kToneEditorListOptions = 0x0181;
// The open dialog of pictures to import.
constexpr uint8_t kToneImageKind = 1;
constexpr float kToneSpacingDefault = 8, kToneDensityDefault = 10, kToneDegreeDefault = 0, kToneBlurDefault = 10;
// The stored line count the editor writes (resolution = spacing × it).
constexpr float kToneEditorLineCount = 40;

void ToneEditorRange(TNumMngr& num, float minimum, float maximum, float value) {
  num.SetRange(value, RangeMin(minimum), RangeMax(maximum));
  num.SetValueDefault(value);
}

// The half is added in double: in float, the largest value below 0.5 plus 0.5 would already round
// up to 1.
int32_t ToneEditorRound(float v) { return SaturateToInt32(static_cast<double>(v) + 0.5); }

}  // namespace

// The spacing is passed on with its fraction, while angle, density and blur enter the text as
// whole numbers. The result depends on the arguments alone, so Rebuild can make the name afresh
// after a change.
std::string ToneEditorAutoName(int32_t kind, float spacing, float angle, float density, float blur) {
  const std::string shortName = GetToneKindName(static_cast<uint32_t>(kind));
  return FormatText(TextId::ToneEditorAutoNameFormat,
                    {std::string_view(shortName), static_cast<double>(spacing),
                     int64_t{SaturateToInt32(angle)}, std::string_view(Text(TextId::ToneEditorDegreeSign)),
                     int64_t{SaturateToInt32(density)}, int64_t{SaturateToInt32(blur)}});
}

// Shrinks a picture that is too large and leaves a smaller one at its own size. A 300 × 100
// channel in a 150 × 88 image becomes 150 × 50 at (0, 19); a 20 × 20 one stays as it is at (65,
// 34).
TRectXYWH ToneBitmapPreviewRect(int32_t w, int32_t h, int32_t width, int32_t height) {
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return {0, 0, 0, 0};
  int64_t tw = w, th = h;
  if (w > width || h > height) {
    // Compares the two aspect ratios by cross products, in 64 bits so that large sides can't
    // overflow. For 300 × 100 in 150 × 88 it is 15000 < 26400, so the width is the limiting side.
    if (int64_t{width} * h < int64_t{height} * w) {
      tw = width;
      th = int64_t{width} * h / w;
    } else {
      tw = int64_t{height} * w / h;
      th = height;
    }
  }
  // A long, thin picture keeps at least one pixel across.
  tw = std::clamp<int64_t>(tw, 1, width);
  // 1000 × 2 in 150 × 88 gives a height of 150 · 2 / 1000 = 0, which becomes 1 here.
  // DrawToneBitmapPreview divides by both sides.
  th = std::clamp<int64_t>(th, 1, height);
  return {static_cast<int32_t>((width - tw) / 2), static_cast<int32_t>((height - th) / 2),
          static_cast<int32_t>(tw), static_cast<int32_t>(th)};
}

void DrawToneBitmapPreview(const TChannel& channel, TMTC& image) {
  if (!channel.IsValid() || !image.IsValid()) return;
  const int32_t w = channel.Width, h = channel.Height;
  const TRectXYWH r = ToneBitmapPreviewRect(w, h, image.Width, image.Height);
  if (r.w <= 0 || r.h <= 0) return;
  // Source pixels per target pixel in fixed point with 10 fraction bits. 300 source columns on 150
  // target columns give 2048, and the four samples for x = 10 then fall on columns 20, 20, 21 and
  // 21.
  const int64_t sx = int64_t{w} * 1024 / r.w, sy = int64_t{h} * 1024 / r.h;
  for (int32_t y = 0; y < r.h; ++y) {
    int32_t rows[4];
    for (int32_t i = 0; i < 4; ++i)
      rows[i] = static_cast<int32_t>(std::min<int64_t>((sy * y + sy / 4 * i) >> 10, h - 1));
    for (int32_t x = 0; x < r.w; ++x) {
      uint32_t sum = 0;
      for (int32_t j = 0; j < 4; ++j) {
        const int32_t col = static_cast<int32_t>(std::min<int64_t>((sx * x + sx / 4 * j) >> 10, w - 1));
        for (int32_t i = 0; i < 4; ++i) sum += channel.GetPixel(col, rows[i]);
      }
      // Sixteen samples of at most 255 add up to at most 4080, so the shift by 4 is the average
      // and v stays within 0..255.
      const uint32_t v = 255u - (sum >> 4);
      *PixelAddress32(image, r.x + x, r.y + y) = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
  }
}

// ---- the model ---------------------------------------------------------------------------

TToneEditorModel::TToneEditorModel(const TToneEditorContext& context) : context_(context) {
  SetCaption(Text(TextId::ToneEditorCaption));
  // From here on context_.ToneSet is never null, which the other methods rely on without a check.
  // A set given by the caller is not owned and has to outlive the model.
  if (!context_.ToneSet) {
    ownSet_ = std::make_unique<CToneMngr>();
    context_.ToneSet = ownSet_.get();
  }
  ToneEditorRange(Scale, 1, 200, 100);
  ToneEditorRange(Left, 0, 99, 0);
  ToneEditorRange(Top, 0, 99, 0);
  ToneEditorRange(LineWidth.Num, 4, 128, kToneSpacingDefault);
  ToneEditorRange(Density.Num, 1, 99, kToneDensityDefault);
  ToneEditorRange(Degree.Num, 0, 90, kToneDegreeDefault);
  ToneEditorRange(Blur.Num, 0, 40, kToneBlurDefault);
  // The handlers are attached after the ranges are set, so that no report can reach NumChanged
  // while working_ is still empty.
  for (TNumMngr* n : {&Scale, &Left, &Top, &LineWidth.Num, &Density.Num, &Degree.Num, &Blur.Num})
    n->OnChange = [this](TNumMngr& num) { NumChanged(num); };
  SyncTracks();

  // The first working tone.
  SToneAttr start;
  InitToneAttr(start);
  start.Resolution = kStartResolution;
  start.LineCount = kStartLineCount;
  start.Density = kToneDensityDefault;
  start.Softness = static_cast<int32_t>(kToneBlurDefault);
  start.AutoName = 1;
  working_ = context_.ToneSet->NewTone(start, true, nullptr);
  // Keeps working_ non-null from here on: Rebuild and SetPatternImage swap in a new pattern only
  // once they have one. This first tone stays until the first rebuild that succeeds.
  if (!working_) working_ = std::make_unique<CPat8Tone>();

  image_.Resize(kShapeBoxWidth - 4, kShapeBoxHeight - 4);
  ClearImage();
  preview_.SetBounds(210, 84);
  preview_.SetPattern(working_.get());

  list_ = std::make_unique<TToneListView>();
  list_->SetDisplayMode(lvmListSmall);
  list_->SetOptions(kToneEditorListOptions);
  list_->SetManager(context_.ToneSet);
  list_->OnChange = [this](TkPListView&) { ToneSelected(); };
  listFace_ = std::make_unique<TItemListEditorList>(*list_);
  list_->SetCurrentIndex(list_->GetCurrentIndex());
  // Called directly, so that the controls are filled whether or not setting the unchanged index
  // reports a change.
  ToneSelected();
  UpdateSetPath();
}

TToneEditorModel::~TToneEditorModel() {
  // Set first, so that a report arriving during the teardown returns early from ToneSelected or
  // NumChanged.
  closing_ = true;
  OnControlsChanged = nullptr;
  OnStateChange = nullptr;
  for (TNumMngr* n : {&Scale, &Left, &Top, &LineWidth.Num, &Density.Num, &Degree.Num, &Blur.Num})
    n->OnChange = nullptr;
  // The preview holds a plain pointer to working_, and listFace_ a reference to the list. Both let
  // go before their targets are destroyed, and the list leaves the set before it is destroyed
  // itself.
  preview_.SetPattern(nullptr);
  listFace_.reset();
  if (list_) {
    list_->OnChange = nullptr;
    list_->DetachManager();
    list_.reset();
  }
}

void TToneEditorModel::UpdateSetPath() {
  SetPath(context_.ToneSet->FileName(), context_.ToneSet->Modified());
}

std::string TToneEditorModel::GetSetFileName() { return context_.ToneSet->FileName(); }

void TToneEditorModel::MenuSetLoadClick(TPresetSetLoad command) {
  CToneMngr& set = *context_.ToneSet;
  const bool append = command == TPresetSetLoad::Append;
  if (command == TPresetSetLoad::Revert)
    LoadFromFile(set, set.FileName(), false);
  else
    OpenWithDialog(set, append);
  // Appending keeps the selected row and only refreshes the list; the other commands go to the
  // first row.
  if (append)
    list_->RefreshItems(true);
  else
    list_->SelectItem(0, true);
  UpdateSetPath();
}

void TToneEditorModel::MenuSetSaveClick() {
  SaveWithDialog(*context_.ToneSet);
  UpdateSetPath();
}

// ---- the attribute table -------------------------------------------------------------------

void TToneEditorModel::ReadAttr(SToneAttr& a) const {
  InitToneAttr(a);
  a.Kind = static_cast<uint32_t>(kindRow_);
  // Only the ratio of resolution to line count carries the spacing. A spacing of 8 is written as
  // 320 with 40 lines, and WriteAttr gets it back as 320 / 40 = 8.
  a.Resolution = LineWidth.Num.GetValue() * kToneEditorLineCount;
  a.LineCount = kToneEditorLineCount;
  a.Density = Density.Num.GetValue();
  a.Angle = Degree.Num.GetValue();
  a.Softness = ToneEditorRound(Blur.Num.GetValue());
  a.AutoName = autoName_ ? 1 : 0;
  a.Name = name_;
}

// The guard keeps the setters from reaching ValueChange, but it also keeps NumChanged from
// updating the sliders. That is why SyncTracks has to run at the end.
void TToneEditorModel::WriteAttr(const SToneAttr& a) {
  TScopedFlag guard(busy_);
  // Only the low byte counts as the kind, so 0x0102 is read as 2. A kind beyond the known ones
  // falls back to row 0.
  const uint32_t kind = a.Kind & 0xFF;
  kindRow_ = kind < static_cast<uint32_t>(kToneKindCount) ? static_cast<int32_t>(kind) : 0;
  // No line count (or a damaged record) shows the default spacing.
  const float spacing = a.LineCount != 0 ? a.Resolution / a.LineCount : kToneSpacingDefault;
  // A damaged record may hold NaN or infinity, which would otherwise spread from the control into
  // the next rebuilt tone.
  LineWidth.Num.SetValue(std::isfinite(spacing) ? spacing : kToneSpacingDefault);
  Density.Num.SetValue(std::isfinite(a.Density) ? a.Density : kToneDensityDefault);
  Degree.Num.SetValue(std::isfinite(a.Angle) ? a.Angle : kToneDegreeDefault);
  Blur.Num.SetValue(static_cast<float>(a.Softness));
  name_ = a.Name;
  autoName_ = a.AutoName != 0;
  SyncTracks();
}

// ---- selection and changes -------------------------------------------------------------------

void TToneEditorModel::SyncTracks() {
  for (TToneEditorValue* v : {&LineWidth, &Density, &Degree, &Blur}) v->Track = v->Num.GetPosition();
}

void TToneEditorModel::ClearImage() {
  // The alpha bits are OR-ed in, so the fill is opaque whatever alpha the palette colour has.
  if (image_.IsValid()) image_.Fill(UIColors().GrayText | 0xFF000000u);
}

// 100 is always inside the resulting range, and the top never exceeds 200. Reported limits of
// 150..400 become 100..200, and 25..80 become 25..100. A selection takes the pattern's own scale;
// a rebuild keeps the one in the control.
void TToneEditorModel::SetScaleRangeFrom(const CPatObj& pattern, bool keepValue) {
  int32_t smin = 100, smax = 100;
  pattern.GetScaleRange(smin, smax);
  const float lo = static_cast<float>(std::min(smin, 100));
  const float hi = static_cast<float>(std::min(std::max(smax, 100), 200));
  Scale.SetRange(keepValue ? Scale.GetValue() : static_cast<float>(pattern.Scale), RangeMin(lo), RangeMax(hi));
}

// Without a pattern at the current index the controls keep their values, and the working pattern
// is still rebuilt from them.
void TToneEditorModel::ToneSelected() {
  if (closing_ || !list_) return;
  CPatObj* p = list_->GetPattern(list_->GetCurrentIndex());
  {
    TScopedFlag guard(busy_);
    if (p) {
      toneMode_ = p->IsTone();
      if (toneMode_) {
        WriteAttr(static_cast<const CPat8Tone&>(*p).Attr());
      } else {
        const TChannel* source = p->Channel();
        // The model keeps its own copy of the pixels, because later rebuilds read channel_ after
        // the listed pattern may have been deleted, as WriteItem does.
        std::unique_ptr<TChannel> copy = source ? TChannel::CreateCopy(*source) : nullptr;
        ClearImage();
        if (copy && copy->IsValid()) {
          channel_ = std::move(copy);
          DrawToneBitmapPreview(*channel_, image_);
        }
        name_ = p->Name;
        kindRow_ = 0;
        // A bitmap has no tone attributes. The defaults are what BtnShapeRemoveClick starts from
        // if the bitmap is then removed.
        LineWidth.Num.SetValue(kToneSpacingDefault);
        Density.Num.SetValue(kToneDensityDefault);
        Degree.Num.SetValue(kToneDegreeDefault);
        Blur.Num.SetValue(kToneBlurDefault);
        autoName_ = false;
        SyncTracks();
      }
      // The cast is unchecked, so the list must hold nothing but CPat8 patterns.
      invert_ = static_cast<const CPat8&>(*p).Inverted != 0;
      SetScaleRangeFrom(*p, false);
      int32_t w = 0, h = 0;
      p->GetSize(w, h);
      Left.SetRange(static_cast<float>(p->OriginX), RangeMin(0), RangeMax(static_cast<float>(std::max(w, 0))));
      Top.SetRange(static_cast<float>(p->OriginY), RangeMin(0), RangeMax(static_cast<float>(std::max(h, 0))));
    }
    // Has to follow the loading of scale, origin and inversion, since Rebuild copies those from
    // the controls onto the new pattern.
    Rebuild();
  }
  SetApplyEnabled(false);
  ControlsChanged();
  StateChanged();
}

bool TToneEditorModel::Rebuild() {
  // Comes before ReadAttr, which copies name_ into the attributes of the new tone.
  if (autoName_ && toneMode_)
    name_ = ToneEditorAutoName(kindRow_, LineWidth.Num.GetValue(), Degree.Num.GetValue(), Density.Num.GetValue(),
                               Blur.Num.GetValue());
  std::unique_ptr<CPat8> made;
  if (toneMode_) {
    SToneAttr a;
    ReadAttr(a);
    made = context_.ToneSet->NewTone(a, true, nullptr);
  } else if (channel_) {
    made = context_.ToneSet->NewPattern(*channel_, 100, nullptr);
    if (made) made->SetName(name_);
  }
  if (!made) return false;
  // The previous pattern goes only after the preview stopped showing it.
  std::swap(working_, made);
  // The limits of the new pattern are set before Scale, Left and Top are read below. Its size can
  // differ from that of the previous pattern, for example after a change of spacing.
  SetScaleRangeFrom(*working_, true);
  int32_t w = 0, h = 0;
  working_->GetSize(w, h);
  Left.SetValueMax(static_cast<float>(std::max(w, 0)));
  Top.SetValueMax(static_cast<float>(std::max(h, 0)));
  working_->Inverted = invert_ ? 1 : 0;
  working_->OriginX = ToneEditorRound(Left.GetValue());
  working_->OriginY = ToneEditorRound(Top.GetValue());
  working_->Scale = ToneEditorRound(Scale.GetValue());
  preview_.SetPattern(working_.get());
  ++rebuilds_;
  return true;
}

// busy_ covers the rebuild because Rebuild sets the ranges of Scale, Left and Top, whose reports
// would lead back here.
void TToneEditorModel::ValueChange() {
  if (busy_ || closing_) return;
  {
    TScopedFlag guard(busy_);
    Rebuild();
  }
  SetApplyEnabled(true);
  ControlsChanged();
}

void TToneEditorModel::NumChanged(TNumMngr& num) {
  if (busy_ || closing_) return;
  // The sender is recognised by its address. Scale, Left and Top have no slider and match nothing.
  for (TToneEditorValue* v : {&LineWidth, &Density, &Degree, &Blur})
    if (&v->Num == &num) v->Track = num.GetPosition();
  ValueChange();
}

void TToneEditorModel::SetName(const std::string& name) {
  // An unchanged name returns before autoName_ is cleared, so a view that merely sends back the
  // shown name does not end the automatic naming.
  if (busy_ || closing_ || name == name_) return;
  name_ = name;
  autoName_ = false;
  ValueChange();
}

void TToneEditorModel::SetKindRow(int32_t row) {
  if (busy_ || row < 0 || row >= kToneKindCount || row == kindRow_) return;
  kindRow_ = row;
  ValueChange();
}

void TToneEditorModel::SetInvert(bool on) {
  if (busy_ || on == invert_) return;
  invert_ = on;
  ValueChange();
}

void TToneEditorModel::SetAutoName(bool on) {
  if (busy_ || on == autoName_) return;
  autoName_ = on;
  ValueChange();
}

void TToneEditorModel::TrackMoved(TToneEditorValue& value, float position) {
  if (busy_) return;
  const float p = std::clamp(position, 0.0f, 1.0f);
  // A linear map: position 0.5 on the density range 1..99 gives 1 + 0.5 · 98 = 50. The new value
  // reaches Rebuild through NumChanged, which also sets Track; the next line then puts back the
  // exact position of the slider.
  value.Num.SetValue(value.Num.ValueMin() + p * (value.Num.ValueMax() - value.Num.ValueMin()));
  value.Track = p;
}

// ---- the bitmap -------------------------------------------------------------------------------

bool TToneEditorModel::SetPatternImage(const TMTC& image, const std::string& name) {
  if (busy_ || closing_ || !image.IsValid() || image.Width <= 0 || image.Height <= 0) return false;
  {
    TScopedFlag guard(busy_);
    // The channel and the pattern are built in locals first, so a failure returns with the
    // previous pattern and bitmap untouched.
    auto channel = std::make_unique<TChannel>(image.Width, image.Height);
    if (!channel->IsValid() || !ExtractGrayChannel(image, *channel)) return false;
    // Dark pixels are dense.
    for (int32_t y = 0; y < channel->Height; ++y) {
      uint8_t* row = PixelAddress8(*channel, 0, y);
      for (int32_t x = 0; x < channel->Width; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
    }
    std::unique_ptr<CPat8> made = context_.ToneSet->NewPattern(*channel, 100, nullptr);
    if (!made) return false;
    made->SetName(name);
    std::swap(working_, made);
    name_ = name;
    channel_ = std::move(channel);
    ClearImage();
    DrawToneBitmapPreview(*channel_, image_);
    // The old pattern, now in made, lives until the block ends, so the preview never points to a
    // destroyed one.
    preview_.SetPattern(working_.get());
    toneMode_ = false;
    ++rebuilds_;
  }
  SetApplyEnabled(true);
  ControlsChanged();
  StateChanged();
  return true;
}

bool TToneEditorModel::BtnShapeLoadClick() {
  if (busy_) return false;
  std::string path, folder = AppProfile().loadPath;
  if (!ExecuteFileDialog(path, kToneImageKind, {}, &folder, nullptr)) return false;
  // The folder is remembered once the dialog is accepted, even if the chosen picture then can't be
  // read.
  AppProfile().loadPath = folder;
  std::unique_ptr<TMTC> picture = ImportImageFile(path);
  if (!picture || !picture->IsValid() || picture->Width <= 0 || picture->Height <= 0) {
    ShowWarning(FormatText(TextId::PenFrameImageOpenFailed, {std::string_view(path)}));
    return false;
  }
  return SetPatternImage(*picture, ExtractFileTitle(path));
}

bool TToneEditorModel::BtnShapeCreateClick() {
  TPaper* paper = context_.ActiveDocument;
  if (busy_ || !paper) return false;
  IDocumentPicture::Of(*paper).CompositeAll(false);
  const TPaperState& state = TPaperState::Of(*paper);
  return SetPatternImage(state.CanvasImage(), ExtractFileTitle(state.FileName));
}

void TToneEditorModel::BtnShapeRemoveClick() {
  if (busy_ || toneMode_) return;
  // channel_ is kept, but Rebuild no longer looks at it while toneMode_ is set.
  toneMode_ = true;
  ClearImage();
  // Ticked or not before, the tone is named automatically now.
  autoName_ = true;
  ValueChange();
  StateChanged();
}

// ---- apply ------------------------------------------------------------------------------------

bool TToneEditorModel::WriteItem() {
  CToneMngr& set = *context_.ToneSet;
  const int32_t i = list_ ? list_->GetCurrentIndex() : -1;
  if (!working_ || !set.IsValidIndex(i)) return false;
  std::unique_ptr<CPatObj> copy;
  // A tone is copied through its own class, because ToneSelected casts patterns that report
  // IsTone() to CPat8Tone and reads their attributes.
  if (working_->IsTone())
    copy = CPat8Tone::CreateCopy(static_cast<const CPat8Tone&>(*working_));
  else
    copy = CPat8::CreateCopy(*working_);
  if (!copy) return false;
  copy->RenewId();
  // The copy goes in before the old pattern goes, so that a set of one
  // pattern never stands empty.
  if (set.Insert(i, std::move(copy)) != i) return false;
  // With i = 2 the copy now sits at 2 and the old pattern has moved to 3, which is the one
  // deleted.
  set.Delete(i + 1);
  set.SetModified(true);
  list_->SelectItem(i, false);
  set.GetWorkingPattern();
  list_->RefreshItems(true);
  return true;
}

}  // namespace kp
