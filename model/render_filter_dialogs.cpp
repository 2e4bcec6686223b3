/*
 * Turns the settings of the clouds and rock, plasma and tiles dialogs into filter parameters and
 * back. In each model InitControls fills the controls from the shared DialogMemory, ReadControls
 * builds params_ from the controls, and StoreLastValues writes the choice back to the memory. A
 * control is identified by the address of its field: setters change the field and pass that
 * address to ValueChange, and ControlChanged answers whether the preview is redrawn at once, later
 * or not at all. The LoadLast functions build the same parameters straight from the memory, with
 * no dialog.
 */
#include "model/render_filter_dialogs.h"

#include <algorithm>
#include <cmath>

#include "document/layer.h"
#include "filters/filter_ui.h"
#include "filters/flt4core.h"
#include "paint/paint_param.h"
#include "raster/blockvch.h"
#include "raster/host.h"

namespace kp {

// Maps 0..100 per cent to 0..255 and limits what lies outside. Halves go to the even neighbour
// under the default rounding mode: 10 per cent is 25.5 and gives 26, while 30 per cent is 76.5 and
// gives 76.
uint8_t PercentToOpacityByte(double percent) {
  const double v = percent * 255.0 / 100.0;
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 255) return 255;
  return static_cast<uint8_t>(std::nearbyint(v));
}

namespace {

// round(x) half to even, in 0..65535 (NaN gives 0).
uint16_t WordOfNearest(double x) {
  if (!(x > 0)) return 0;
  // Tested before the cast, since converting a double outside the target's range is undefined.
  if (x >= 65535) return 65535;
  return static_cast<uint16_t>(std::nearbyint(x));
}

// The limit comes before the cast, which would otherwise wrap: 65536 would become 0.
uint16_t WordOfRounded(double x) { return static_cast<uint16_t>(std::clamp(RoundHalfAway(x), 0, 65535)); }

// The tool window's two colours with alpha 255.
void ToolColorsOpaque(uint32_t& first, uint32_t& second) {
  FilterUi().ToolColors(first, second);
  first = OpaqueColor(first);
  second = OpaqueColor(second);
}

}  // namespace

// ---- clouds and rock -----------------------------------------------------------------------------

TCloudsModel::TCloudsModel(DialogMemory& memory, IClock* clock)
    : TSimpleFilterModel(memory, clock), clock_(clock ? *clock : Clock()) {
  BindPair(Contrast, kCloudContrastMin, kCloudContrastMax, 1);
  Contrast.Num.SetValueCenter(100);
  Contrast.Num.SetUseCenter(true);
  BindPair(Softness, kRockSoftnessMin, kRockSoftnessMax, 1);
  // The upper limit of 256 holds only until InitControls puts the layer's size in its place.
  BindPair(TileWidth, kCloudTileMin, 256, 1);
  BindPair(TileHeight, kCloudTileMin, 256, 1);
}

void TCloudsModel::TakeSeed() { Seed = clock_.Milliseconds(); }

// An unchanged kind must return early: ControlChanged takes 1 - KindIndex as the kind just left,
// so a repeated selection would file the shown contrast under the other kind.
void TCloudsModel::SelectKind(int32_t kind) {
  if (kind != kClouds && kind != kRock) return;
  if (kind == KindIndex) return;
  KindIndex = kind;
  ValueChange(&KindIndex);
}

void TCloudsModel::SetColor(uint32_t& cell, uint32_t argb) {
  cell = OpaqueColor(argb);
  ValueChange(&cell);
}

// Builds params_ afresh from the controls. The seed is copied, not drawn anew, so repeated
// previews keep the same pattern until TakeSeed runs again.
void TCloudsModel::ReadControls() {
  ClearParams();
  params_.Color2 = OpaqueColor(Color2);
  params_.Color1 = OpaqueColor(Color1);
  params_.Seed = Seed;
  if (WrapAround) {
    params_.TileWidth = WordOfRounded(TileWidth.Value());
    params_.TileHeight = WordOfRounded(TileHeight.Value());
  } else {
    // Without wrapping the tile is the top of each field's range, which InitControls takes from
    // the layer's size; the tile values typed by the user stay untouched in the fields.
    params_.TileWidth = WordOfRounded(TileWidth.Num.ValueMax());
    params_.TileHeight = WordOfRounded(TileHeight.Num.ValueMax());
  }
  params_.Contrast = WordOfRounded(Contrast.Value());
  // Softness belongs to rock alone; for clouds it stays as ClearParams left it.
  if (KindIndex == kRock) params_.Softness = WordOfRounded(Softness.Value());
}

// Fills the dialog from the memory with a fresh seed. KindIndex has to be set before the contrast,
// which is kept separately for each kind. The colours come from the tool window, not from the ones
// stored in the memory.
void TCloudsModel::InitControls() {
  const TCloudsMemory& m = memory_.Clouds;
  TakeSeed();
  KindIndex = m.Rock ? kRock : kClouds;
  Contrast.Set(static_cast<float>(m.Contrast[KindIndex]));
  Softness.Set(static_cast<float>(m.Softness));
  int32_t width = 0, height = 0;
  // Without a core, a layer or pixels both sizes stay 0.
  if (const CLayerData* layer = Core() ? Core()->Layer() : nullptr; layer && layer->Pixels) {
    width = layer->Pixels->Width();
    height = layer->Pixels->Height();
  }
  // A layer narrower than the least tile keeps the range as it was.
  TileWidth.Num.SetRange(static_cast<float>(m.TileWidth), RangeMin(kCloudTileMin), RangeMax(static_cast<float>(width)));
  TileHeight.Num.SetRange(static_cast<float>(m.TileHeight), RangeMin(kCloudTileMin),
                          RangeMax(static_cast<float>(height)));
  TileWidth.Set(static_cast<float>(m.TileWidth));
  TileHeight.Set(static_cast<float>(m.TileHeight));
  WrapAround = m.WrapAround;
  ToolColorsOpaque(Color1, Color2);
  SetPreviewChecked(m.Preview);
}

uint8_t TCloudsModel::ControlChanged(TControlId sender) {
  if (sender == &KindIndex) {
    // The contrast shown belongs to the kind just left: kept at once, so
    // that it stays when the dialog is cancelled.
    memory_.Clouds.Contrast[1 - KindIndex] = RoundHalfAway(Contrast.Value());
    // KindIndex already names the new kind here, so this shows the contrast last kept for it.
    Contrast.Set(static_cast<float>(memory_.Clouds.Contrast[KindIndex]));
    return kPreviewNow;
  }
  if (SyncPair(Contrast, sender) || SyncPair(Softness, sender) || SyncPair(TileWidth, sender) ||
      SyncPair(TileHeight, sender))
    return kPreviewLater;
  if (sender == &WrapAround) return kPreviewNow;
  if (sender == RecreateId()) {
    TakeSeed();
    return kPreviewNow;
  }
  // The defaults leave the kind and the seed alone, and the contrast is the default of the kind
  // now selected.
  if (sender == DefaultsId()) {
    const TCloudsMemory defaults;
    ToolColorsOpaque(Color1, Color2);
    Contrast.Set(static_cast<float>(defaults.Contrast[KindIndex]));
    Softness.Set(static_cast<float>(defaults.Softness));
    TileWidth.Set(static_cast<float>(defaults.TileWidth));
    TileHeight.Set(static_cast<float>(defaults.TileHeight));
    WrapAround = true;
    return kPreviewNow;
  }
  if (sender == &Color1 || sender == &Color2) return kPreviewNow;
  return kNoPreview;
}

// The colours are kept without alpha for LoadLastClouds4. The softness is written only for rock,
// so a run with clouds does not overwrite the last rock value.
void TCloudsModel::StoreLastValues() {
  TCloudsMemory& m = memory_.Clouds;
  m.Color2 = Color2 & 0xFFFFFFu;
  m.Color1 = Color1 & 0xFFFFFFu;
  m.Rock = KindIndex == kRock;
  m.TileWidth = RoundHalfAway(TileWidth.Value());
  m.TileHeight = RoundHalfAway(TileHeight.Value());
  m.Contrast[KindIndex] = RoundHalfAway(Contrast.Value());
  m.WrapAround = WrapAround;
  m.Preview = PreviewChecked();
  if (KindIndex == kRock) m.Softness = RoundHalfAway(Softness.Value());
}

// Repeats the filter with the remembered values but a new seed, so the pattern is not the one last
// seen. Alpha is put back on the stored colours.
bool LoadLastClouds4(const DialogMemory& memory, SFltCloudRock& params, const CFlt4Core& run) {
  const TCloudsMemory& m = memory.Clouds;
  params = SFltCloudRock{};
  std::fill(std::begin(params.Zero), std::end(params.Zero), 0);
  params.Color2 = OpaqueColor(m.Color2);
  params.Color1 = OpaqueColor(m.Color1);
  params.Seed = Clock().Milliseconds();
  if (m.WrapAround) {
    params.TileWidth = static_cast<uint16_t>(std::clamp(m.TileWidth, 0, 65535));
    params.TileHeight = static_cast<uint16_t>(std::clamp(m.TileHeight, 0, 65535));
  } else {
    // The tile is the layer's whole block.
    const CBlockVMTC* block = run.Layer() ? run.Layer()->Pixels.get() : nullptr;
    // With no layer or no pixels the tile size is 0.
    params.TileWidth = static_cast<uint16_t>(std::clamp(block ? block->Width() : 0, 0, 65535));
    params.TileHeight = static_cast<uint16_t>(std::clamp(block ? block->Height() : 0, 0, 65535));
  }
  params.Contrast = static_cast<uint16_t>(std::clamp(m.Contrast[m.Rock ? 1 : 0], 0, 65535));
  params.Softness = m.Rock ? static_cast<uint16_t>(std::clamp(m.Softness, 0, 65535)) : 0;
  return true;
}

// ---- plasma -------------------------------------------------------------------------------------------

TPlasmaModel::TPlasmaModel(DialogMemory& memory, IClock* clock)
    : TSimpleFilterModel(memory, clock), clock_(clock ? *clock : Clock()) {
  BindPair(Contrast, kPlasmaContrastMin, kPlasmaContrastMax, 1);
  Contrast.Num.SetValueCenter(100);
  Contrast.Num.SetUseCenter(true);
  BindPair(Opacity, kPlasmaOpacityMin, kPlasmaOpacityMax, 1);
}

std::vector<std::string> TPlasmaModel::BlendModeNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < 22; ++i) {
    std::string name;
    GetBlendModeName(static_cast<TBlendMode>(i), name);
    names.push_back(name);
  }
  return names;
}

void TPlasmaModel::SelectMonochrome(bool monochrome) {
  Monochrome = monochrome;
  ValueChange(&Monochrome);
}

void TPlasmaModel::SelectBlendMode(int32_t index) {
  // Valid indices are 0..21, the same 22 modes that BlendModeNames lists in order.
  if (index < 0 || index >= 22) return;
  BlendMode = index;
  ValueChange(&BlendMode);
}

void TPlasmaModel::ReadControls() {
  ClearParams();
  params_.Seed = Seed;
  params_.Monochrome = Monochrome ? 1 : 0;
  // Scales per cent to 256ths: a contrast of 100 gives 256, and 150 gives 384.
  params_.Roughness = WordOfNearest(static_cast<double>(Contrast.Value()) * 256.0 / 100.0);
  params_.BlendMode = static_cast<uint8_t>(std::clamp(BlendMode, 0, 21));
  params_.Opacity = PercentToOpacityByte(Opacity.Value());
}

// The seed is drawn here and again on a recreate request, so changing the other controls varies
// the same plasma.
void TPlasmaModel::InitControls() {
  const TPlasmaMemory& m = memory_.Plasma;
  Seed = clock_.Milliseconds();
  Monochrome = m.Monochrome;
  Contrast.Set(static_cast<float>(m.Contrast));
  BlendMode = std::clamp(m.BlendMode, 0, 21);
  Opacity.Set(static_cast<float>(m.Opacity));
  SetPreviewChecked(m.Preview);
}

uint8_t TPlasmaModel::ControlChanged(TControlId sender) {
  if (sender == &Monochrome) return kPreviewNow;
  if (SyncPair(Contrast, sender) || SyncPair(Opacity, sender)) return kPreviewLater;
  if (sender == &BlendMode) return kPreviewLater;
  if (sender == RecreateId()) {
    Seed = clock_.Milliseconds();
    return kPreviewNow;
  }
  return kNoPreview;
}

void TPlasmaModel::StoreLastValues() {
  TPlasmaMemory& m = memory_.Plasma;
  m.Monochrome = Monochrome;
  m.Contrast = RoundHalfAway(Contrast.Value());
  m.BlendMode = BlendMode;
  m.Opacity = RoundHalfAway(Opacity.Value());
  m.Preview = PreviewChecked();
}

// Must convert contrast and opacity just as ReadControls does, or a repeated run would differ from
// the dialog's in more than its seed.
bool LoadLastPlasma4(const DialogMemory& memory, SFltPlasma& params) {
  const TPlasmaMemory& m = memory.Plasma;
  params = SFltPlasma{};
  params.Seed = Clock().Milliseconds();
  params.Monochrome = m.Monochrome ? 1 : 0;
  params.Roughness = WordOfNearest(m.Contrast * 256.0 / 100.0);
  params.BlendMode = static_cast<uint8_t>(std::clamp(m.BlendMode, 0, 21));
  params.Opacity = PercentToOpacityByte(m.Opacity);
  return true;
}

// ---- tiles ------------------------------------------------------------------------------------------------

TTilesModel::TTilesModel(DialogMemory& memory, IClock* clock) : TSimpleFilterModel(memory, clock) {
  BindPair(Size, kTileSizeMin, kTileSizeMax, 1);
  // The loop needs a reference, so that the model's own pairs are bound and not copies.
  for (TValuePair& pair : Opacity) BindPair(pair, 0, 100, 1);
}

void TTilesModel::SelectSquares(bool squares) {
  Squares = squares;
  ValueChange(&Squares);
}

void TTilesModel::SetColor(int32_t index, uint32_t argb) {
  if (index < 0 || index > 2) return;
  Colors[index] = OpaqueColor(argb);
  ValueChange(&Colors[index]);
}

// Each opacity becomes the alpha byte of its colour, replacing the opaque alpha held in Colors:
// 0xFFFF0000 at 50 per cent gives 0x80FF0000.
void TTilesModel::ReadControls() {
  ClearParams();
  params_.Shape = Squares ? 1 : 0;
  params_.ThirdColor = ThirdColor ? 1 : 0;
  params_.Size = static_cast<uint16_t>(std::clamp(RoundHalfAway(Size.Value()), 0, 65535));
  for (int i = 0; i < 3; ++i)
    params_.Colors[i] = (Colors[i] & 0xFFFFFFu) | uint32_t{PercentToOpacityByte(Opacity[i].Value())} << 24;
}

void TTilesModel::InitControls() {
  const TTilesMemory& m = memory_.Tiles;
  Squares = m.Shape != 0;
  Size.Set(static_cast<float>(m.Size));
  // The memory holds opacity as a byte, so it is turned back into per cent: 128 shows as about
  // 50.2.
  for (int i = 0; i < 3; ++i) Opacity[i].Set(m.Opacities[i] * 100.0f / 255.0f);
  // The first two colours are the tool window's, the third the last one.
  ToolColorsOpaque(Colors[0], Colors[1]);
  Colors[2] = OpaqueColor(m.Colors[2]);
  ThirdColor = m.ThirdColor;
  SetPreviewChecked(m.Preview);
}

uint8_t TTilesModel::ControlChanged(TControlId sender) {
  if (SyncPair(Size, sender)) return kPreviewLater;
  for (TValuePair& pair : Opacity)
    if (SyncPair(pair, sender)) return kPreviewLater;
  if (sender == &Squares || sender == &ThirdColor) return kPreviewNow;
  // Compares addresses, so the loop variable must be a reference; a copy would never match the
  // sender.
  for (const uint32_t& colour : Colors)
    if (sender == &colour) return kPreviewNow;
  return kNoPreview;
}

// Shape, size, colours and opacities are taken from params_, not from the controls, so
// ReadControls must have run after the last change. The opacity is thus stored as the very byte
// the filter received.
void TTilesModel::StoreLastValues() {
  TTilesMemory& m = memory_.Tiles;
  m.Shape = params_.Shape;
  m.ThirdColor = ThirdColor;
  m.Size = params_.Size;
  for (int i = 0; i < 3; ++i) {
    m.Colors[i] = params_.Colors[i] & 0xFFFFFFu;
    m.Opacities[i] = static_cast<uint8_t>(params_.Colors[i] >> 24);
  }
  m.Preview = PreviewChecked();
}

// Joins each stored colour with its stored alpha byte, the reverse of the split in
// StoreLastValues. All three colours come from the memory here, whereas the dialog opens with the
// tool window's first two.
bool LoadLastTiles4(const DialogMemory& memory, SFltTile& params) {
  const TTilesMemory& m = memory.Tiles;
  params = SFltTile{};
  params.Shape = m.Shape;
  params.ThirdColor = m.ThirdColor ? 1 : 0;
  params.Size = static_cast<uint16_t>(std::clamp(m.Size, 0, 65535));
  for (int i = 0; i < 3; ++i) params.Colors[i] = (m.Colors[i] & 0xFFFFFFu) | uint32_t{m.Opacities[i]} << 24;
  return true;
}

}  // namespace kp
