/*
 * Works out the size, units, resolution and preset of a new document while the user edits them.
 * Every edit of these ends in DocumentSizeChange, which loads a preset or takes over the edited
 * field, adjusts the ranges, looks for a matching preset and then tells the listener. The size
 * itself is kept as last entered, in widthValue_ and heightValue_ with their units; the shown
 * fields may be conversions of it, and pixel sizes are computed from it. Presets and combo items
 * are numbered differently because the combo has separators, so two functions translate between
 * them.
 */
#include "model/new_document_dialog.h"

#include <algorithm>

#include "files/clipboard.h"
#include "raster/text_format.h"
#include "raster/texts.h"
#include "raster/units.h"
#include "model/value_dialogs.h"

namespace kp {

namespace {

// The sizes add up to the 40 presets: custom, five user presets, six screen sizes, seven groups of
// three and a last group of seven. A preset added to the table needs its group raised here.
constexpr int32_t kGroupSizes[kDocPresetGroups] = {1, 5, 6, 3, 3, 3, 3, 3, 3, 3, 7};

// The combo index of each group's separator: 1, 7, 14, 18, ... 50.
struct TSeparatorTable {
  int32_t pos[kDocPresetGroups];
  constexpr TSeparatorTable() : pos{} {
    pos[0] = kGroupSizes[0];
    // Each step passes the next group and one separator: 1, then 1 + 5 + 1 = 7, then 7 + 6 + 1 =
    // 14. The last entry, 50, lies just past the final item and marks the end.
    for (int32_t i = 0; i + 1 < kDocPresetGroups; ++i) pos[i + 1] = pos[i] + kGroupSizes[i + 1] + 1;
  }
};
constexpr TSeparatorTable kSeparators;

constexpr int32_t kPx = kUnitPixel, kIn = kUnitInch, kMm = kUnitMm;

// Presets 0..39; rows 0..5 (custom and the user presets) are never read.
const TDocPreset kPresets[kDocPresetCount] = {
    {kPx, 72, 512, 512},   {kPx, 72, 640, 480},   {kPx, 72, 640, 480},   {kPx, 72, 640, 480},
    {kPx, 72, 640, 480},   {kPx, 72, 640, 480},   {kPx, 72, 320, 240},   {kPx, 72, 640, 480},
    {kPx, 72, 800, 600},   {kPx, 72, 1024, 768},  {kPx, 72, 1280, 1024}, {kPx, 72, 1600, 1200},
    {kMm, 150, 148, 105},  {kMm, 150, 210, 148},  {kMm, 150, 297, 210},  {kMm, 150, 176, 125},
    {kMm, 150, 250, 176},  {kMm, 150, 353, 250},  {kMm, 150, 182, 128},  {kMm, 150, 257, 182},
    {kMm, 150, 364, 257},  {kMm, 150, 180, 140},  {kMm, 150, 240, 190},  {kMm, 150, 333, 242},
    {kMm, 150, 180, 120},  {kMm, 150, 240, 160},  {kMm, 150, 333, 220},  {kMm, 150, 180, 100},
    {kMm, 150, 240, 140},  {kMm, 150, 333, 190},  {kMm, 150, 148, 100},  {kIn, 150, 11, 8.5f},
    {kIn, 150, 14, 8.5f},  {kMm, 150, 127, 89},   {kMm, 150, 165, 120},  {kMm, 150, 178, 127},
    {kIn, 150, 8, 6},      {kIn, 150, 10, 8},     {kIn, 150, 12, 10},    {kIn, 150, 14, 11},
};

// Names for presets 6 to 29, in table order; kNamedPresets goes on from 30. Both must keep the
// order of kPresets.
const char* const kFixedNames[] = {"QVGA", "VGA", "SVGA", "XGA", "SXGA", "UXGA", "A6", "A5", "A4", "B6", "B5", "B4",
                                   "B6 JIS", "B5 JIS", "B4 JIS", "F0", "F2", "F4", "M0", "M2", "M4", "P0", "P2", "P4"};
constexpr TextId kNamedPresets[] = {TextId::PresetPostcard, TextId::PresetLetter,  TextId::PresetLegal,
                                    TextId::PresetPhotoL,   TextId::PresetCabinet, TextId::PresetPhoto2L,
                                    TextId::PresetEighth,   TextId::PresetSixth,   TextId::PresetQuarter,
                                    TextId::PresetLargeQuarter};

void WidenedRange(TNumMngr& num, float lo, float hi) {
  // Limits that cross leave the old range standing. The current value is passed along, so only the
  // bounds are meant to change.
  if (lo <= hi) num.SetRange(num.GetValue(), RangeMin(lo), RangeMax(hi));
}

const char* UnitFormat(int32_t unit) { return unit == kUnitPixel ? "%1.0f" : "%1.6g"; }

}  // namespace

int32_t PresetToComboIndex(int32_t preset) {
  int32_t c = preset;
  // Each separator at or before the running index pushes it one further. Preset 6 passes 1 and
  // becomes 7, passes 7 and becomes 8, and stops below 14.
  for (int32_t j = 0; j < kDocPresetGroups && c >= kSeparators.pos[j]; ++j) ++c;
  return c;
}

int32_t ComboToPresetIndex(int32_t combo) {
  int32_t c = combo;
  // The index has already dropped by i when separator i is tested, hence the lowered threshold.
  // Item 8 goes to 7, then 6, and stops below 12. A separator yields the preset before it: item 7
  // gives 5.
  for (int32_t i = 0; i <= 10 && c >= kSeparators.pos[i] - i; ++i) --c;
  return c;
}

bool IsSeparatorItem(int32_t combo) {
  // A separator does not survive the round trip: item 7 gives preset 5, which is item 6. Items
  // outside the combo are not separators.
  return combo >= 0 && combo < kDocComboCount && PresetToComboIndex(ComboToPresetIndex(combo)) != combo;
}

const TDocPreset& StaticDocPreset(int32_t preset) { return kPresets[std::clamp(preset, 0, kDocPresetCount - 1)]; }

std::string DocPresetName(int32_t preset) {
  if (preset == 0) return Text(TextId::PresetCustom);
  if (preset >= 1 && preset <= 5) return std::to_string(preset);
  if (preset >= 6 && preset < 30) return kFixedNames[preset - 6];
  if (preset >= 30 && preset < kDocPresetCount) return Text(kNamedPresets[preset - 30]);
  return std::string();
}

bool SameSize(int32_t presetUnit, int32_t documentUnit, float documentResolution, float documentValue,
              float presetResolution, float presetValue) {
  const int32_t preset = TruncHalfUp(ConvertUnit(presetUnit, kUnitPixel, presetValue, presetResolution));
  float document;
  // A pixel preset is compared with the document's pixels at its own resolution. A paper preset is
  // compared by physical size, with both sides taken to pixels at the preset's resolution, so A4
  // at 300 dpi still matches the A4 preset stored with 150.
  if (presetUnit == kUnitPixel) {
    document = ConvertUnit(documentUnit, kUnitPixel, documentValue, documentResolution);
  } else {
    const float physical = ConvertUnit(documentUnit, presetUnit, documentValue, documentResolution);
    document = ConvertUnit(presetUnit, kUnitPixel, physical, presetResolution);
  }
  return TruncHalfUp(document) == preset;
}

TNewDocumentModel::TNewDocumentModel(const TPaperPreset (&paper)[kPaperPresetCount], int32_t clipWidth,
                                     int32_t clipHeight) {
  for (int32_t i = 0; i < kUserPresetCount; ++i) UserPresets[i] = paper[i];
  for (TNumMngr* n : {&NumWidth, &NumHeight}) {
    n->SetRange(1, RangeMin(1), RangeMax(10000));
    n->SetUseCenter(true);
    n->SetValueCenter(1000);
  }
  NumResolution.SetRange(72, RangeMin(72), RangeMax(600));
  // The handlers capture this, so the model has to stay at one address for as long as the fields
  // can report changes.
  NumWidth.OnChange = [this](TNumMngr&) { DocumentSizeChange(TDocSender::NumWidth); };
  NumHeight.OnChange = [this](TNumMngr&) { DocumentSizeChange(TDocSender::NumHeight); };
  NumResolution.OnChange = [this](TNumMngr&) { DocumentSizeChange(TDocSender::NumResolution); };
  // A clipboard size is used only when both sides are positive. Otherwise the first user preset is
  // chosen, and the call loads its values, since setting TypeIndex alone does not.
  if (clipWidth > 0 && clipHeight > 0) {
    NumWidth.SetValue(static_cast<float>(clipWidth));
    NumHeight.SetValue(static_cast<float>(clipHeight));
  } else {
    TypeIndex = previousTypeIndex_ = PresetToComboIndex(1);
    DocumentSizeChange(TDocSender::Type);
  }
}

void TNewDocumentModel::SelectType(int32_t combo) {
  combo = std::clamp(combo, 0, kDocComboCount - 1);
  if (combo == previousTypeIndex_) return;
  // Moves on in the direction of travel: item 7 reached from 6 becomes 8, and from 8 becomes 6.
  // Separators are never adjacent or at either end, so one step lands on a real item.
  if (IsSeparatorItem(combo)) combo += combo < previousTypeIndex_ ? -1 : 1;
  TypeIndex = previousTypeIndex_ = combo;
  DocumentSizeChange(TDocSender::Type);
}

void TNewDocumentModel::SetWidthUnit(int32_t unit) {
  // Only the shown unit changes here; widthUnit_ still names the unit of the stored value, which
  // DocumentSizeChange needs for the conversion.
  WidthUnit = std::clamp(unit, 0, 3);
  DocumentSizeChange(TDocSender::CmbWidth);
}
void TNewDocumentModel::SetHeightUnit(int32_t unit) {
  HeightUnit = std::clamp(unit, 0, 3);
  DocumentSizeChange(TDocSender::CmbHeight);
}
void TNewDocumentModel::SetLandscape(bool landscape) {
  Landscape = landscape;
  DocumentSizeChange(TDocSender::Orientation);
}
void TNewDocumentModel::SetTransparent(bool transparent) {
  Transparent = transparent;
  // Transparency has no bearing on the size, so the recalculation is skipped and only a selected
  // user preset takes it over.
  UpdateUserSettings();
  if (OnChanged) OnChanged();
}

void TNewDocumentModel::DocumentSizeChange(TDocSender sender) {
  const int32_t p = ComboToPresetIndex(TypeIndex);
  // Setting fields and ranges below can raise their change events, which would come back here half
  // way through; updating_ turns them away. Every exit after this point has to clear it.
  if (updating_ || p < 0 || p >= kDocPresetCount) return;
  updating_ = true;
  // True for all the built-in presets, the pixel sizes included, as these are the ones that can be
  // turned.
  const bool paper = TypeIndex > PresetToComboIndex(5);
  if (sender == TDocSender::Type || sender == TDocSender::Orientation) {
    // Choosing custom keeps the current size and only switches the orientation off.
    if (p == 0) {
      OrientationEnabled = false;
      updating_ = false;
      if (OnChanged) OnChanged();
      return;
    }
    const int32_t k = TypeIndex - PresetToComboIndex(1);
    TDocPreset record;
    if (k >= 0 && k < kUserPresetCount) {
      const TPaperPreset& u = UserPresets[k];
      record = {u.unit, u.dpi, u.w, u.h};
      Transparent = u.transparent;
    } else {
      record = StaticDocPreset(p);
    }
    // The settings' presets are clamped where they are read; a record
    // handed in otherwise still indexes only the four units.
    record.Unit = std::clamp(record.Unit, 0, 3);
    // A record without a usable resolution gets 72 dpi.
    const float dpi = record.Resolution >= 1 ? static_cast<float>(record.Resolution) : 72.0f;
    WidthUnit = HeightUnit = widthUnit_ = heightUnit_ = record.Unit;
    WidthFormat = HeightFormat = UnitFormat(record.Unit);
    float lo, hi;
    // The ranges are set before the values, using the record's resolution because the resolution
    // field still holds the old one. A value outside the old range could otherwise be cut.
    UnitLimits(lo, hi, record.Unit, dpi);
    WidenedRange(NumWidth, lo, hi);
    WidenedRange(NumHeight, lo, hi);
    // The built-in records are stored wide, so portrait exchanges the sides: A4 becomes 210 by
    // 297. User presets are taken as they are.
    const bool swap = paper && !Landscape;
    NumWidth.SetValue(swap ? record.Height : record.Width);
    NumHeight.SetValue(swap ? record.Width : record.Height);
    // Read back from the fields, so the stored size is what they accepted.
    widthValue_ = NumWidth.GetValue();
    heightValue_ = NumHeight.GetValue();
    // The resolution's range may not hold the record's yet: open it first.
    NumResolution.SetRange(dpi, RangeMin(std::min(72.0f, dpi)), RangeMax(std::max(600.0f, dpi)));
  } else {
    float lo, hi;
    UnitLimits(lo, hi, WidthUnit, NumResolution.GetValue());
    WidenedRange(NumWidth, lo, hi);
    UnitLimits(lo, hi, HeightUnit, NumResolution.GetValue());
    WidenedRange(NumHeight, lo, hi);
  }
  {
    const float res = NumResolution.GetValue();
    // The longer side in inches decides which resolutions are possible, whatever units the two
    // fields show.
    const float s = std::max(ConvertUnit(WidthUnit, kUnitInch, NumWidth.GetValue(), res),
                             ConvertUnit(HeightUnit, kUnitInch, NumHeight.GetValue(), res));
    float lo, hi;
    ResolutionLimits(lo, hi, s);
    WidenedRange(NumResolution, lo, hi);
  }
  // Read again, since the new range may have moved the resolution.
  const float res = NumResolution.GetValue();
  switch (sender) {
    case TDocSender::NumResolution:
      // The limits of both sides depend on the resolution, so both shown values are taken over as
      // the size from here on.
      widthValue_ = NumWidth.GetValue();
      widthUnit_ = WidthUnit;
      heightValue_ = NumHeight.GetValue();
      heightUnit_ = HeightUnit;
      break;
    case TDocSender::NumWidth:
      widthValue_ = NumWidth.GetValue();
      widthUnit_ = WidthUnit;
      break;
    case TDocSender::NumHeight:
      heightValue_ = NumHeight.GetValue();
      heightUnit_ = HeightUnit;
      break;
    case TDocSender::CmbWidth:
      WidthFormat = UnitFormat(WidthUnit);
      // Converts from the stored value and leaves it and its unit alone. Going from mm to inches
      // and back therefore starts from the original number each time, and rounding does not build
      // up.
      NumWidth.SetValue(ConvertUnit(widthUnit_, WidthUnit, widthValue_, res));
      break;
    case TDocSender::CmbHeight:
      HeightFormat = UnitFormat(HeightUnit);
      NumHeight.SetValue(ConvertUnit(heightUnit_, HeightUnit, heightValue_, res));
      break;
    default:
      break;
  }
  const int32_t k = TypeIndex - PresetToComboIndex(1);
  const bool userPreset = k >= 0 && k < kUserPresetCount;
  // A user preset stays selected while it is edited and takes the changes instead. Any other
  // selection follows the size: VGA widened to 800 by 480 matches nothing and turns into custom.
  if (sender != TDocSender::Type && !userPreset) {
    int32_t found;
    bool portrait;
    MatchPreset(found, portrait);
    const int32_t combo = PresetToComboIndex(found);
    if (combo != TypeIndex) {
      TypeIndex = previousTypeIndex_ = combo;
      // Custom has no orientation, so the last choice is kept for the next preset.
      if (found != 0) Landscape = !portrait;
    }
  }
  OrientationEnabled = TypeIndex > PresetToComboIndex(5);
  GroupCaption = FormatText(TextId::NewDocImageGroup, {PixelWidth(), PixelHeight()});
  UpdateUserSettings();
  updating_ = false;
  // Called after updating_ is cleared, so that a listener may change the model again.
  if (OnChanged) OnChanged();
}

void TNewDocumentModel::UpdateUserSettings() {
  const int32_t k = TypeIndex - PresetToComboIndex(1);
  if (k < 0 || k >= kUserPresetCount) return;
  TPaperPreset& u = UserPresets[k];
  u.unit = WidthUnit;
  u.dpi = TruncHalfUp(NumResolution.GetValue());
  // The conversion uses the rounded resolution that is stored, so the record's size and dpi belong
  // together.
  const float res = static_cast<float>(u.dpi);
  u.w = ConvertUnit(widthUnit_, u.unit, widthValue_, res);
  u.h = ConvertUnit(heightUnit_, u.unit, heightValue_, res);
  u.transparent = Transparent;
}

void TNewDocumentModel::MatchPreset(int32_t& preset, bool& portrait) const {
  const float res = NumResolution.GetValue();
  // The search starts after custom and the user presets, and the first match wins. Every row here
  // is wider than high, so a match in the first test, with the sides exchanged, means portrait.
  for (int32_t i = 6; i < kDocPresetCount; ++i) {
    const TDocPreset& r = kPresets[i];
    const float pr = static_cast<float>(r.Resolution);
    if (SameSize(r.Unit, heightUnit_, res, heightValue_, pr, r.Width) &&
        SameSize(r.Unit, widthUnit_, res, widthValue_, pr, r.Height)) {
      preset = i;
      portrait = true;
      return;
    }
    if (SameSize(r.Unit, widthUnit_, res, widthValue_, pr, r.Width) &&
        SameSize(r.Unit, heightUnit_, res, heightValue_, pr, r.Height)) {
      preset = i;
      portrait = false;
      return;
    }
  }
  preset = 0;
  portrait = false;
}

std::string TNewDocumentModel::ItemSizeText(int32_t combo) const {
  // Tested first because a separator translates to the preset before it and would show that one's
  // size.
  if (IsSeparatorItem(combo)) return std::string();
  const int32_t p = ComboToPresetIndex(combo);
  if (p < 1 || p >= kDocPresetCount) return std::string();
  TDocPreset r;
  if (p <= kUserPresetCount) {
    const TPaperPreset& u = UserPresets[p - 1];
    // The unit indexes kUnitShortNames below, so a stored value out of range is clamped.
    r = {std::clamp(u.unit, 0, 3), u.dpi, u.w, u.h};
  } else {
    r = kPresets[p];
  }
  return Format("%0.5g %s %0.5g %s",
                {double(r.Width), Text(TextId::TimesSign), double(r.Height), kUnitShortNames[r.Unit]});
}

int32_t TNewDocumentModel::PixelWidth() const {
  // Computed from the stored size, not the shown field: 210 mm at 150 dpi is 1240.16 and gives
  // 1240.
  return TruncHalfUp(ConvertUnit(widthUnit_, kUnitPixel, widthValue_, NumResolution.GetValue()));
}
int32_t TNewDocumentModel::PixelHeight() const {
  return TruncHalfUp(ConvertUnit(heightUnit_, kUnitPixel, heightValue_, NumResolution.GetValue()));
}

void TNewDocumentModel::Store(TNewDocumentValue& value) const {
  value.Name = Name;
  value.Width = PixelWidth();
  value.Height = PixelHeight();
  value.Resolution = TruncHalfUp(NumResolution.GetValue());
  value.Transparent = Transparent;
}

void TNewDocumentModel::StoreUserPresets(TPaperPreset (&paper)[kPaperPresetCount]) const {
  for (int32_t i = 0; i < kUserPresetCount; ++i) paper[i] = UserPresets[i];
}

bool NewDocumentClipboardSize(WindowHandle window, int32_t& width, int32_t& height) {
  int32_t w, h, bits;
  if (!ClipboardDibSize(window, w, h, bits)) return false;
  TRectXYWH box;
  // A clip box that can be read replaces the picture's own size. The outputs are written only on
  // success, so the caller's values survive a failure.
  if (ReadClipBox(window, box)) {
    w = box.w;
    h = box.h;
  }
  if (w < 1 || h < 1) return false;
  width = w;
  height = h;
  return true;
}

bool RunNewDocumentModel(TNewDocumentValue& value, CAppProfile& profile, int32_t clipWidth, int32_t clipHeight,
                         const TShowNewDocument& show) {
  TNewDocumentModel model(profile.paper, clipWidth, clipHeight);
  model.Name = value.Name;
  const bool ok = show(model);
  // Edits to the user presets are kept even when the dialog is cancelled; value changes only on
  // acceptance.
  model.StoreUserPresets(profile.paper);
  if (!ok) return false;
  model.Store(value);
  return true;
}

}  // namespace kp
