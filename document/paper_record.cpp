/*
 * Copies the live state of the document, its layers, strokes, pen renderer and tools into plain
 * structures for a record. The data comes from three places: the paper, the session and the tool
 * window. When a source is absent the structure is left as the caller passed it, and the methods
 * with a result return false, so callers should start from sensible defaults. StrokeManager and
 * PenRender differ from the rest in handing out the live objects themselves.
 */
#include "document/paper_record.h"

#include <cstring>

#include "document/layer.h"
#include "document/document_session.h"
#include "document/paper_state.h"
#include "document/paper_gradation.h"
#include "paint/gradation.h"
#include "paint/nib.h"
#include "paint/pattern.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/stroke_records.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "paint/tool_window.h"
#include "raster/host.h"

namespace kp {

void TPaperRecordSource::DocumentState(TRecDocumentState& state) {
  const TPaperState& p = paper_;
  // The mask keeps the low 24 bits and drops the top byte: 0xFF336699 is stored as 0x336699.
  // StrokeState does the same with its two colours.
  state.backgroundColour = p.BackgroundColor() & 0xFFFFFF;
  state.showBackgroundColour = p.ShowBackgroundColor != 0;
  state.backgroundPattern = p.CheckerBackdrop != 0;
  TPoint start, end;
  p.DocumentGradation().GetGradationLine(start, end);
  state.gradStartX = start.x;
  state.gradStartY = start.y;
  state.gradEndX = end.x;
  state.gradEndY = end.y;
  const TGradAttr& g = p.DocumentGradation().Gradation().Kinds();
  state.gradShape = g.Shape;
  state.gradColourMap = g.ColorMap;
  state.gradRepeatMode = g.RepeatMode;
  state.gradRepeatCount = g.RepeatCount;
  state.currentLayer = p.CurrentLayerIndex();
  state.currentMask = p.CurrentMaskIndex();
  state.selectionEnabled = p.SelectionEnabled != 0;
  state.strokeProc = p.CurrentStrokeProc;
}

// Returns false for an index without a layer. The size reported is that of the layer's block,
// which can be larger than the canvas after an enlarging move.
bool TPaperRecordSource::LayerState(int32_t index, TRecLayerState& state) {
  const CLayerData* layer = paper_.LayerAt(index);
  if (!layer) return false;
  state.blendRow = static_cast<uint8_t>(layer->BlendRow());
  state.density = layer->Density;
  state.visible = layer->Visible != 0;
  state.protectAlpha = layer->ProtectAlpha != 0;
  state.dither = layer->Dither != 0;
  const TRasterSize size = layer->BlockSize();
  state.blockWidth = size.Width;
  state.blockHeight = size.Height;
  return true;
}

void TPaperRecordSource::StrokeState(const TStroke* stroke, TRecStrokeState& state) {
  if (!stroke) return;
  state.colour = stroke->Color() & 0xFFFFFF;
  state.secondColour = stroke->SubColor() & 0xFFFFFF;
  state.penKind = stroke->PenKind();
  // The effective opacity is stored, as the stroke itself computes it.
  state.opacity = stroke->GetEffectiveOpacity();
  state.width = stroke->Width();
  state.minSize = stroke->MinSize();
  state.effect = stroke->Effect();
  state.env = stroke->Env();
  state.speed = stroke->Speed();
  state.gamma = stroke->Gamma();
  state.spacing = stroke->GetSpacing();
  state.falloffKind = stroke->FalloffKind();
  state.usesTone = stroke->UseTone();
  state.usesGradation = stroke->UseGradation();
  state.pressureSize = stroke->PressureSize();
  state.pressureOpacity = stroke->PressureOpacity();
  state.pressureEdge = stroke->PressureEdge();
  state.figure = stroke->Scripted;
  state.layerIndex = stroke->LayerIndex();
}

// Gathers the falloff curve, colours, nib geometry and drawing record of one renderer; a null
// renderer leaves state alone.
void TPaperRecordSource::RendererState(const CPenRender* renderer, TRecRendererState& state) {
  if (!renderer) return;
  const TFalloffParams& falloff = renderer->GetFalloffParams();
  state.curveKind = falloff.Kind;
  state.hardness = falloff.Hardness;
  state.minDensity = falloff.MinDensity;
  renderer->GetColors(state.paintColour, state.secondColour);
  const TNibGeometry& nib = renderer->GetNibParams();
  state.size = nib.Size;
  state.minSize = nib.MinSize;
  state.aspect = nib.Aspect;
  state.rotation = nib.Rotation;
  state.nibOption = renderer->GetNibOption();
  // The 16-byte drawing record: four mode bytes, then three 32-bit values.
  const TPenMethodKind& mode = renderer->GetModeRecord();
  uint8_t record[sizeof(TPenMethodKind)];
  std::memcpy(record, &mode, sizeof record);
  for (size_t i = 0; i < state.modes.size(); ++i) state.modes[i] = record[i];
  // Value i starts at byte 4 + 4 * i, so the third one ends at byte 15, the last of the record.
  // The lowest byte comes first: 10 27 00 00 in hex gives 0x2710, or 10000. The casts come before
  // the shifts because a uint8_t would be promoted to int, and a shift by 24 could then reach the
  // sign bit.
  for (size_t i = 0; i < state.values.size(); ++i)
    state.values[i] = static_cast<uint32_t>(record[4 + 4 * i]) |
                      static_cast<uint32_t>(record[5 + 4 * i]) << 8 |
                      static_cast<uint32_t>(record[6 + 4 * i]) << 16 |
                      static_cast<uint32_t>(record[7 + 4 * i]) << 24;
}

void TPaperRecordSource::SmoothingState(const CStrokeMngr* manager, TRecSmoothingState& state) {
  if (!manager) return;
  TStrokeParams params;
  manager->GetParams(params);
  state.pressureSize = params.PressureSize != 0;
  state.pressureOpacity = params.PressureOpacity != 0;
  // These values have no names in the state, only positions, so a reader must use the same order.
  state.values = {params.Opacity, params.Gamma, params.Spacing, params.DenseThreshold,
                  params.SubStepThreshold};
}

void TPaperRecordSource::NibState(TRecNibState& state) {
  // The nib the document's strokes paint with: the one its renderer holds
  // (the replayed nib while a record plays), whatever the tool window shows
  // as its current nib. Without a bitmap nib the state says parametric.
  const CPenRender* renderer = session_.CurrentPenRender();
  const CPenShapeObj* nib = renderer ? renderer->PaintingBitmapNib() : nullptr;
  if (!nib) return;
  state.valid = nib->Valid();
  state.bitmap = nib->IsBitmap();
  state.id = static_cast<uint32_t>(nib->Id());
  state.scale = nib->ScalePercent();
  state.lowerScale = nib->MinScale();
  state.upperScale = nib->MaxScale();
  // Pixels are passed on only for a bitmap nib; otherwise the pointer is null.
  state.pixels = state.bitmap ? nib->Bitmap() : nullptr;
}

CStrokeMngr* TPaperRecordSource::StrokeManager() { return session_.StrokeManager(); }

// This is the tool window's brush renderer, whereas NibState asks the session for its current one;
// the two need not be the same.
CPenRender* TPaperRecordSource::PenRender() { return ToolWindow().BrushRenderer(); }

// Describes the current pattern of the tone set. A generated tone goes out as attributes, any
// other pattern with its pixels.
bool TPaperRecordSource::TonePattern(const CToneMngr* toneSet, TRecTonePattern& pattern) {
  if (!toneSet || !toneSet->HasCurrent()) return false;
  const CPatObj* current = toneSet->Current();
  // The cast gives null both for a missing pattern and for one of another type, so only valid
  // CPat8 patterns pass the test below. pattern is not written before that.
  const auto* bitmap = dynamic_cast<const CPat8*>(current);
  if (!current || !bitmap || !current->Valid) return false;
  pattern.id = current->Id;
  pattern.kind = current->Kind;
  pattern.inverted = bitmap->Inverted != 0;
  pattern.scale = current->Scale;
  pattern.originX = current->OriginX;
  pattern.originY = current->OriginY;
  current->GetSize(pattern.width, pattern.height);
  pattern.name = current->Name;
  if (const auto* tone = dynamic_cast<const CPat8Tone*>(current); tone && current->IsTone()) {
    // A generated tone is made again from its attributes on replay; its
    // pixels are not recorded.
    const SToneAttr& a = tone->Attr();
    pattern.toneAttributes = {a.Kind,
                              std::bit_cast<uint32_t>(a.Resolution),
                              std::bit_cast<uint32_t>(a.LineCount),
                              std::bit_cast<uint32_t>(a.Density),
                              std::bit_cast<uint32_t>(a.Angle),
                              static_cast<uint32_t>(a.Softness)};
    pattern.toneAttribute = a.AutoName != 0;
    pattern.toneValue = std::bit_cast<uint32_t>(TonePitch(a));
    pattern.pixels = nullptr;
  } else {
    pattern.pixels = current->Channel();
  }
  return true;
}

bool TPaperRecordSource::GradationState(TRecGradation& gradation) {
  const CColorSlotGroup* slots = ToolWindow().CurrentGradationSlots();
  if (!slots) return false;
  // The active stops laid out, as a gradation fill uses them.
  std::unique_ptr<CColorSlotGroup> compact;
  // A group whose slots are all active and laid out is used directly; a compacted copy is made
  // only when one of these conditions fails.
  if (!slots->AllActive() || !slots->IsLaidOut()) {
    compact = slots->Compact();
    if (!compact) return false;
    slots = compact.get();
  }
  const TColorSlot* data = nullptr;
  int32_t size = 0;
  // An empty group counts as having no gradation, and the result is false.
  if (!slots->GetStopData(data, size) || size <= 0) return false;
  gradation.stops.resize(static_cast<size_t>(size));
  // size is used as a byte count. The stops are copied out, so the result does not depend on the
  // temporary group, which is freed on return.
  std::memcpy(gradation.stops.data(), data, gradation.stops.size());
  return true;
}

}  // namespace kp
