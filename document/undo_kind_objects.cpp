// The objects of the kinds whose records the undo manager applies itself:
// the transforms (class 3) and the attributes (class 4); and the lookup of a
// kind's object.
#include "document/undo_kind_objects.h"

#include <algorithm>
#include <utility>

#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/undo.h"
#include "document/undo_ex.h"
#include "raster/blockvmtc.h"

namespace kp {

const CPlainUndoKind CPlainUndoKind::Plain{};

const CUndoKind& UndoKindOf(uint32_t kind) {
  if (kind < kUndoKindCount && UndoKindTable[kind].Record) return *UndoKindTable[kind].Record;
  return CPlainUndoKind::Plain;
}

// ---- transforms ----------------------------------------------------------------------

bool CTransformUndoKind::Transform(CLayerData& layer, CBlockVMTC& block,
                                   const TRectXYWH& rect) const {
  if (!op_(block, rect)) return false;
  if (flipX_) layer.WindowX = block.Width() - layer.WindowX - layer.WindowWidth;
  if (flipY_) layer.WindowY = block.Height() - layer.WindowY - layer.WindowHeight;
  return true;
}

namespace {

bool UndoFlipH(CBlockVMTC& block, const TRectXYWH& rect) { return block.FlipHorizontalRect(rect); }
bool UndoFlipV(CBlockVMTC& block, const TRectXYWH& rect) { return block.FlipVerticalRect(rect); }
bool UndoInvertColor(CBlockVMTC& block, const TRectXYWH& rect) {
  return block.XorRect(rect, 0x00FFFFFF);
}
bool UndoRotate180(CBlockVMTC& block, const TRectXYWH& rect) { return block.Rotate180Rect(rect); }
bool UndoInvertAlpha(CBlockVMTC& block, const TRectXYWH& rect) {
  return block.XorRect(rect, 0xFF000000u);
}

}  // namespace

// The block operation, whether the window mirrors across (x, y), and
// whether it applies to whole layers of the image.
const CTransformUndoKind CTransformUndoKind::FlipH{UndoFlipH, true, false, false};
const CTransformUndoKind CTransformUndoKind::FlipV{UndoFlipV, false, true, false};
const CTransformUndoKind CTransformUndoKind::InvertColor{UndoInvertColor, false, false, false};
const CTransformUndoKind CTransformUndoKind::Rotate180{UndoRotate180, true, true, false};
const CTransformUndoKind CTransformUndoKind::InvertAlpha{UndoInvertAlpha, false, false, false};
const CTransformUndoKind CTransformUndoKind::ImageFlipH{UndoFlipH, true, false, true};
const CTransformUndoKind CTransformUndoKind::ImageFlipV{UndoFlipV, false, true, true};
const CTransformUndoKind CTransformUndoKind::ImageInvertColor{UndoInvertColor, false, false, true};
const CTransformUndoKind CTransformUndoKind::ImageRotate180{UndoRotate180, true, true, true};

// ---- the visibility of several layers ------------------------------------------------

const CVisibilityUndoKind CVisibilityUndoKind::Visibility{};

bool CVisibilityUndoKind::ApplyToLayers(CLayerMngr& layers, CUndoData& record) const {
  if (layers.IndexOfSerial(record.LayerSerial) < 0 || !GrayBufAssigned(record.Data)) return false;
  // The stored count, the bytes held and the layers there now all bound
  // the exchange. It is its own inverse: the state does not flip.
  const int64_t n = std::min<int64_t>({record.ValueB, layers.Count(), GrayBufByteSize(record.Data)});
  for (int32_t i = 0; i < n; ++i) {
    CLayerData* layer = layers.Layer(i);
    const uint8_t saved = record.Data.Data[i];
    record.Data.Data[i] = layer->Visible;
    layer->Visible = saved != 0 ? 1 : 0;
  }
  return true;
}

// ---- attributes ----------------------------------------------------------------------
//
// Each kind applies ValueA and then keeps the value it replaced (mostly in
// ValueB), so that the record applies the other one at the next step.

namespace {

// The kinds with a registration of their own (the background colour, the
// name) read nothing here.
bool UndoReadsNothing(CUndoData&, CLayerData&, IUndoDocument*, int32_t&, int32_t&) {
  return false;
}

// ValueA applied, the value replaced kept in its place.
template <class Apply>
bool UndoApplyThenSwap(CUndoData& record, Apply&& apply) {
  if (!apply()) return false;
  std::swap(record.ValueA, record.ValueB);
  return true;
}

}  // namespace

const CAttributeUndoKind CAttributeUndoKind::BackgroundColor{
    UndoReadsNothing, [](CUndoData& record, CLayerData&, IUndoDocument* paper) {
      return UndoApplyThenSwap(record, [&] {
        if (!paper) return false;
        paper->SetBackgroundColor(static_cast<uint32_t>(record.ValueA));
        return true;
      });
    }};

// Kinds 18 and 19 (the density of the base of a link group).
const CAttributeUndoKind CAttributeUndoKind::Density{
    [](CUndoData&, CLayerData& layer, IUndoDocument*, int32_t& old, int32_t&) {
      old = layer.Density;
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      return UndoApplyThenSwap(record, [&] {
        layer.Density = static_cast<uint8_t>(record.ValueA);
        return true;
      });
    }};

const CAttributeUndoKind CAttributeUndoKind::Dither{
    [](CUndoData&, CLayerData& layer, IUndoDocument*, int32_t& old, int32_t&) {
      old = layer.Dither + 256 * layer.DitherDensity;
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      return UndoApplyThenSwap(record, [&] {
        layer.Dither = (record.ValueA & 0xFF) != 0 ? 1 : 0;
        layer.DitherDensity = static_cast<uint8_t>(record.ValueA >> 8);
        return true;
      });
    }};

const CAttributeUndoKind CAttributeUndoKind::BlendRow{
    [](CUndoData&, CLayerData& layer, IUndoDocument*, int32_t& old, int32_t&) {
      old = static_cast<int32_t>(layer.BlendRow());
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      return UndoApplyThenSwap(
          record, [&] { return layer.SetBlendRow(static_cast<uint32_t>(record.ValueA & 0xFF)); });
    }};

const CAttributeUndoKind CAttributeUndoKind::Visible{
    [](CUndoData&, CLayerData& layer, IUndoDocument*, int32_t& old, int32_t&) {
      old = layer.Visible;
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      return UndoApplyThenSwap(record, [&] {
        layer.Visible = record.ValueA != 0 ? 1 : 0;
        return true;
      });
    }};

// The window origin: ValueB and ValueC hold the other one.
const CAttributeUndoKind CAttributeUndoKind::OffsetLayer{
    [](CUndoData&, CLayerData& layer, IUndoDocument*, int32_t& old, int32_t&) {
      old = layer.Index();
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      std::swap(layer.WindowX, record.ValueB);
      std::swap(layer.WindowY, record.ValueC);
      return true;
    }};

// The layer and the current mask moved together by (ValueB, ValueC). The
// layer and the mask are named by whole serial ids; positions are kept
// apart from them.
const CAttributeUndoKind CAttributeUndoKind::OffsetLayerAndMask{
    [](CUndoData& record, CLayerData& layer, IUndoDocument* paper, int32_t& old,
       int32_t& valueD) {
      CMaskData* mask = paper ? paper->CurrentMask() : nullptr;
      if (!mask) return false;
      old = layer.Index();
      valueD = mask->Index();
      record.MaskSerial = mask->SerialId();
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument* paper) {
      if (layer.SerialId() != record.LayerSerial || !paper) return false;
      CMaskData* mask = paper->MaskAt(record.ValueD);
      if (!mask || mask->SerialId() != record.MaskSerial) return false;
      // Undo moves the content back (the window origin and the mask offset
      // grow by the offset), redo moves it forward again.
      const int32_t sign = record.Undone == 0 ? 1 : -1;
      const int32_t dx = MulWrap(sign, record.ValueB), dy = MulWrap(sign, record.ValueC);
      layer.WindowX = AddWrap(layer.WindowX, dx);
      layer.WindowY = AddWrap(layer.WindowY, dy);
      mask->OffsetX = AddWrap(mask->OffsetX, dx);
      mask->OffsetY = AddWrap(mask->OffsetY, dy);
      paper->RenewMaskThumbnail(*mask);
      return true;
    }};

// The name applied is NameA; NameB is the other one.
const CAttributeUndoKind CAttributeUndoKind::RenameLayer{
    UndoReadsNothing, [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      layer.Name = record.NameA;
      std::swap(record.NameA, record.NameB);
      return true;
    }};

const CAttributeUndoKind CAttributeUndoKind::ProtectAlpha{
    [](CUndoData&, CLayerData& layer, IUndoDocument*, int32_t& old, int32_t&) {
      old = layer.ProtectAlpha;
      return true;
    },
    [](CUndoData& record, CLayerData& layer, IUndoDocument*) {
      return UndoApplyThenSwap(record, [&] {
        layer.ProtectAlpha = record.ValueA != 0 ? 1 : 0;
        return true;
      });
    }};

}  // namespace kp
