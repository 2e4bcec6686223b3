/*
 * Connects the floor filter's controls with its parameter record, its two plane textures and the
 * remembered values. Numbers and switches reach params_ through ReadControls, while textures are
 * written there directly when a plane takes the layer or a picture file. StoreLastValues saves the
 * settings in control units, and LoadLastFloor4 builds a record from them without a dialog. Both
 * routes repeat the same conversions, so a change to one formula in ReadControls needs the same
 * change in LoadLastFloor4.
 */
#include "model/floor_dialog.h"

#include <algorithm>
#include <numbers>

#include "document/paper_state.h"
#include "files/image_import.h"
#include "filters/floor.h"
#include "filters/flt4core.h"
#include "raster/app_profile.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

namespace {

constexpr double kFloorRadiansPerDegree = std::numbers::pi / 180.0;
// The file kind of the picture dialog.
constexpr uint8_t kPictureFileKind = 1;

// A pair over its range at its opening value, routed to the dialog.
template <class Model>
void OpenPair(Model& model, TValuePair& pair, float minimum, float maximum, float value, float wrap = 0) {
  pair.Num.SetRange(value, RangeMin(minimum), RangeMax(maximum));
  // A wrap of 0 leaves wrapping unset. Otherwise the number wraps at plus and minus this value, as
  // at ±180 for Heading, although its range is far wider.
  if (wrap > 0) {
    pair.Num.SetWrapMin(-wrap);
    pair.Num.SetWrapMax(wrap);
    pair.Num.SetWrapAround(true);
  }
  pair.Num.SetAmount(1);
  pair.Track = pair.Num.GetPosition();
  // Connected last, so setting the opening value cannot reach ValueChange through this handler.
  // The handler keeps references to the model and the pair, so neither may move or end before it.
  pair.Num.OnChange = [&model, &pair](TNumMngr&) { model.ValueChange(pair.NumId()); };
}

void CopyTexture(const SFltTexture& from, SFltTexture& to) {
  // The target gets a picture of its own, or none when the source has none, so either texture can
  // change or go without touching the other.
  to.Image = from.Image ? TMTC::CreateCopy(*from.Image) : nullptr;
  to.Resolution = from.Resolution;
  to.Name = from.Name;
}

// The layer picture of the run's affected rectangle as a texture.
bool LayerTextureOf(const CFlt4Core& run, SFltTexture& texture, uint16_t& width, uint16_t& height) {
  SFltContext context;
  // Leaves before the texture is touched when the run yields no source picture.
  if (!BuildFltContext(context, run, nullptr) || !context.Source) return false;
  return MakeLayerTexture(*context.Source, run.AffectedRect(),
                          TPaperState::Of(run.Paper()).Resolution, texture, width, height);
}

}  // namespace

// The byte form carries the plain fields; the textures own pictures and have to be copied one by
// one.
void CopyFloorParams(const SFltFloor& from, SFltFloor& to) {
  to.FromBytes(from.ToBytes());
  CopyTexture(from.Ceiling, to.Ceiling);
  CopyTexture(from.Floor, to.Floor);
}

// Both records are initialised before any control is set up. The textures have to wait for
// InitControls, because no run object is bound yet.
TFloorModel::TFloorModel(DialogMemory& memory, IClock* clock) : TFilterPreviewDialogModel(clock), memory_(memory) {
  InitFloorParams(params_);
  InitFloorParams(shown_);
  OpenPair(*this, X, -999, 999, 0, 50);
  OpenPair(*this, Y, -100, 100, 0);
  OpenPair(*this, Z, -999, 999, 0, 50);
  OpenPair(*this, Heading, -999, 999, 0, 180);
  OpenPair(*this, Tilt, -999, 999, 0, 90);
  OpenPair(*this, Distance, 0, kFloorDistanceMax, 100);
  OpenPair(*this, CeilingHeight, 0, kFloorDistanceMax, 100);
  OpenPair(*this, FogDistance, 0, kFloorFogDistanceMax, 50);
  OpenPair(*this, FogOpacity, 0, 100, 100);
}

// The member's address is the sender's identity, so ControlChanged must compare against this same
// member.
void TFloorModel::SelectTransparentFog(bool transparent) {
  TransparentFog = transparent;
  ValueChange(&TransparentFog);
}

void TFloorModel::SetFogColor(uint32_t argb) {
  // Alpha is forced to full: 0x00336699 becomes 0xFF336699.
  FogColor = argb | 0xFF000000u;
  ValueChange(&FogColor);
}

// Makes a deep copy, so that the shown record keeps its own pictures when a texture in params_ is
// replaced. The pointer must be to an SFltFloor.
void TFloorModel::SetShownParams(const void* params) { CopyFloorParams(*static_cast<const SFltFloor*>(params), shown_); }

// Does not touch fromFile_; the callers set it to match. Without a bound run object it returns
// false.
bool TFloorModel::LayerTexture(int32_t plane) {
  if (!Core()) return false;
  return plane == kCeiling
             ? LayerTextureOf(*Core(), params_.Ceiling, params_.CeilingSourceWidth, params_.CeilingSourceHeight)
             : LayerTextureOf(*Core(), params_.Floor, params_.FloorSourceWidth, params_.FloorSourceHeight);
}

uint8_t TFloorModel::BrowseTexture(int32_t plane) {
  std::string path, folder = AppProfile().loadPath;
  if (!ExecuteFileDialog(path, kPictureFileKind, {}, &folder, nullptr)) return kNoPreview;
  // The folder is remembered as soon as the dialog is accepted, even if the picture then fails to
  // open.
  AppProfile().loadPath = folder;
  int32_t resolution = 0;
  std::unique_ptr<TMTC> picture = ImportImageFile(path, &resolution);
  SFltTexture texture;
  uint16_t width = 0, height = 0;
  // The null test must stay first, since the second call dereferences the picture. Both steps work
  // on locals, so a failure leaves the plane's present texture in place.
  if (!picture ||
      !MakeLayerTexture(*picture, {0, 0, picture->Width, picture->Height}, resolution, texture, width, height)) {
    ShowWarning(FormatText(TextId::FltFloorImageOpenFailed, {std::string_view(path)}));
    return kNoPreview;
  }
  texture.Name = path;
  Texture(plane) = std::move(texture);
  (plane == kCeiling ? params_.CeilingSourceWidth : params_.FloorSourceWidth) = width;
  (plane == kCeiling ? params_.CeilingSourceHeight : params_.FloorSourceHeight) = height;
  fromFile_[plane] = true;
  return kPreviewNow;
}

// The record is not cleared first: its textures and their source sizes come from LayerTexture and
// BrowseTexture and have to survive each reading.
void TFloorModel::ReadControls() {
  SFltFloor& p = params_;
  const int32_t ceiling = RoundHalfAway(CeilingHeight.Value());
  p.X = RoundHalfAway(X.Value()) + 50;
  // Y from -100 to 100 becomes a share of the ceiling height: with a height of 100, Y = 0 gives 50
  // and Y = 100 gives 100. Dividing by 200.0 rather than 200 keeps the fraction.
  p.EyeDepth = static_cast<float>((RoundHalfAway(Y.Value()) + 100) * (ceiling / 200.0));
  p.Z = RoundHalfAway(Z.Value()) + 50;
  p.Heading = static_cast<float>(Heading.Value() * kFloorRadiansPerDegree);
  p.Tilt = static_cast<float>(Tilt.Value() * kFloorRadiansPerDegree);
  p.Unused20 = 0;
  p.ProjectionDistance = RoundHalfAway(Distance.Value());
  p.CeilingHeight = ceiling;
  p.FogOpacity = RoundHalfAway(FogOpacity.Value());
  p.FogColor = FogColor | 0xFF000000u;
  p.KeepLayer = KeepLayer ? 1 : 0;
  p.TransparentFog = TransparentFog ? 1 : 0;
  // Bit 1 stands for the ceiling and bit 2 for the floor, so both give 3; FileTextures uses the
  // same bits.
  p.Planes = static_cast<uint8_t>((CeilingOn ? 1 : 0) | (FloorOn ? 2 : 0));
  p.FileTextures = static_cast<uint8_t>((fromFile_[kCeiling] ? 1 : 0) | (fromFile_[kFloor] ? 2 : 0));
  p.InfiniteFog = InfiniteFog ? 1 : 0;
  p.Sampler = 2;
  // Clamped before the cast, so that a value above 255 does not wrap round in the byte.
  p.FogDistance = static_cast<uint8_t>(std::clamp(RoundHalfAway(FogDistance.Value()), 0, 255));
}

// Setup calls this with the run object bound and before ReadControls, so the first record already
// has the layer textures and no file bits. As updating_ is set, unticking the box here does not
// touch the canvas.
void TFloorModel::InitControls() {
  LayerTexture(kCeiling);
  LayerTexture(kFloor);
  fromFile_[kCeiling] = fromFile_[kFloor] = false;
  SetPreviewChecked(false);
}

uint8_t TFloorModel::ControlChanged(TControlId sender) {
  // Numbers can change in quick succession while a trackbar is dragged, so they wait for the quiet
  // time; switches and colours preview at once.
  for (TValuePair* pair : {&X, &Y, &Z, &Heading, &Tilt, &Distance, &CeilingHeight, &FogDistance, &FogOpacity})
    if (SyncValuePair(*pair, sender)) return kPreviewLater;
  if (sender == &TransparentFog || sender == &FogColor || sender == &InfiniteFog || sender == &KeepLayer)
    return kPreviewNow;
  if (sender == &CeilingOn || sender == &FloorOn) {
    // The other plane's box follows: the last plane on cannot be switched off.
    return kPreviewNow;
  }
  for (int32_t plane : {kCeiling, kFloor}) {
    // The new texture goes straight into params_, and the ReadControls that follows in ValueChange
    // sets its file bit.
    if (sender == BrowseId(plane)) return BrowseTexture(plane);
    if (sender == ClearId(plane)) {
      // The layer texture is fetched before the flag is cleared, so on failure the plane still
      // counts as coming from a file.
      if (!LayerTexture(plane)) return kNoPreview;
      fromFile_[plane] = false;
      return kPreviewNow;
    }
  }
  return kNoPreview;
}

void TFloorModel::StoreLastValues() {
  TFloorMemory& m = memory_.Floor;
  m.X = RoundHalfAway(X.Value());
  m.Y = RoundHalfAway(Y.Value());
  m.Z = RoundHalfAway(Z.Value());
  // Angles are kept in whole degrees, while ReadControls uses the unrounded number: 12.4 is
  // remembered as 12.
  m.Heading = RoundHalfAway(Heading.Value());
  m.Tilt = RoundHalfAway(Tilt.Value());
  m.ProjectionDistance = RoundHalfAway(Distance.Value());
  m.CeilingHeight = RoundHalfAway(CeilingHeight.Value());
  m.TransparentFog = TransparentFog;
  // Only the colour bits are stored; LoadLastFloor4 adds the full alpha again.
  m.FogColor = FogColor & 0xFFFFFFu;
  m.FogOpacity = RoundHalfAway(FogOpacity.Value());
  m.FogDistance = RoundHalfAway(FogDistance.Value());
  m.InfiniteFog = InfiniteFog;
  m.KeepLayer = KeepLayer;
  const auto store = [](TFloorPlaneMemory& plane, bool on, bool fromFile, const SFltTexture& texture,
                        uint16_t width, uint16_t height) {
    plane.On = on;
    plane.FromFile = fromFile;
    // A layer texture is not kept, because LoadLastFloor4 takes it anew from the layer it runs on.
    // A picture remembered earlier stays in the memory, but is not used while FromFile is false.
    if (fromFile && texture.Image) {
      plane.Image = TMTC::CreateCopy(*texture.Image);
      plane.SourceWidth = width;
      plane.SourceHeight = height;
    }
  };
  store(m.Ceiling, CeilingOn, fromFile_[kCeiling], params_.Ceiling, params_.CeilingSourceWidth,
        params_.CeilingSourceHeight);
  store(m.Floor, FloorOn, fromFile_[kFloor], params_.Floor, params_.FloorSourceWidth, params_.FloorSourceHeight);
  m.Preview = PreviewChecked();
}

bool LoadLastFloor4(const DialogMemory& memory, SFltFloor& params, const CFlt4Core& run) {
  const TFloorMemory& m = memory.Floor;
  InitFloorParams(params);
  const int32_t resolution = TPaperState::Of(run.Paper()).Resolution;
  params.Ceiling.Name.clear();
  params.Floor.Name.clear();
  params.Ceiling.Resolution = params.Floor.Resolution = resolution;
  params.X = m.X + 50;
  params.EyeDepth = static_cast<float>((m.Y + 100) * (m.CeilingHeight / 200.0));
  params.Z = m.Z + 50;
  params.Heading = static_cast<float>(m.Heading * kFloorRadiansPerDegree);
  params.Tilt = static_cast<float>(m.Tilt * kFloorRadiansPerDegree);
  params.Unused20 = 0;
  params.ProjectionDistance = m.ProjectionDistance;
  params.CeilingHeight = m.CeilingHeight;
  params.FogOpacity = m.FogOpacity;
  params.FogColor = m.FogColor | 0xFF000000u;
  params.KeepLayer = m.KeepLayer ? 1 : 0;
  params.TransparentFog = m.TransparentFog ? 1 : 0;
  params.InfiniteFog = m.InfiniteFog ? 1 : 0;
  params.FogDistance = static_cast<uint8_t>(std::clamp(m.FogDistance, 0, 255));
  params.Sampler = 2;
  const auto load = [&](const TFloorPlaneMemory& plane, uint8_t bit, SFltTexture& texture, uint16_t& width,
                        uint16_t& height) {
    // A plane that was off gets neither its bit nor a texture.
    if (!plane.On) return;
    params.Planes |= bit;
    // Both conditions are needed: if the file's picture is absent, the plane falls back to the
    // layer and its file bit is not set here.
    if (plane.FromFile && plane.Image) {
      params.FileTextures |= bit;
      texture.Image = TMTC::CreateCopy(*plane.Image);
      // The remembered sizes are wider integers than the record's 16-bit fields, so 70000 becomes
      // 65535 instead of wrapping to 4464.
      width = static_cast<uint16_t>(std::clamp(plane.SourceWidth, 0, 65535));
      height = static_cast<uint16_t>(std::clamp(plane.SourceHeight, 0, 65535));
    } else {
      LayerTextureOf(run, texture, width, height);
    }
  };
  load(m.Ceiling, 1, params.Ceiling, params.CeilingSourceWidth, params.CeilingSourceHeight);
  load(m.Floor, 2, params.Floor, params.FloorSourceWidth, params.FloorSourceHeight);
  return true;
}

}  // namespace kp
