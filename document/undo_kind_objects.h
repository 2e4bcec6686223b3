// The objects of the undo kinds whose records the undo manager applies
// alike for every command: one class per record class that needs one and
// one object per kind (kinds that behave alike share one). UndoKindTable
// names them (undo_kind_objects.cpp). The records of the layer list, the
// whole document and the masks are the commands' own and do their undo and
// redo themselves (document/undo_record.h).
#pragma once

#include <cstdint>

#include "document/undo_kinds.h"

namespace kp {


// Kinds whose class does everything (pixels, alpha bytes).
class CPlainUndoKind final : public CUndoKind {
 public:
  static const CPlainUndoKind Plain;
};

// Class 3: a block operation that is its own inverse.
class CTransformUndoKind final : public CUndoKind {
 public:
  using TBlockOp = bool (*)(CBlockVMTC& block, const TRectXYWH& rect);
  constexpr CTransformUndoKind(TBlockOp op, bool flipX, bool flipY, bool image)
      : op_(op), flipX_(flipX), flipY_(flipY), image_(image) {}
  bool Transform(CLayerData& layer, CBlockVMTC& block, const TRectXYWH& rect) const override;
  bool TransformsImage() const override { return image_; }

  static const CTransformUndoKind FlipH, FlipV, InvertColor, Rotate180, InvertAlpha, ImageFlipH,
      ImageFlipV, ImageInvertColor, ImageRotate180;

 private:
  TBlockOp op_;
  bool flipX_, flipY_, image_;
};

// Class 4: one attribute of a layer or of the document.
class CAttributeUndoKind final : public CUndoKind {
 public:
  using TRead = bool (*)(CUndoData& record, CLayerData& layer, IUndoDocument* paper, int32_t& old,
                         int32_t& valueD);
  using TApply = bool (*)(CUndoData& record, CLayerData& layer, IUndoDocument* paper);
  constexpr CAttributeUndoKind(TRead read, TApply apply) : read_(read), apply_(apply) {}
  bool ReadAttribute(CUndoData& record, CLayerData& layer, IUndoDocument* paper, int32_t& old,
                     int32_t& valueD) const override {
    return read_(record, layer, paper, old, valueD);
  }
  bool ApplyAttribute(CUndoData& record, CLayerData& layer, IUndoDocument* paper) const override {
    return apply_(record, layer, paper);
  }

  static const CAttributeUndoKind BackgroundColor, Density, Dither, BlendRow, Visible,
      OffsetLayer, OffsetLayerAndMask, RenameLayer, ProtectAlpha;

 private:
  TRead read_;
  TApply apply_;
};

// Class 5, kinds 45..48: the visible flags of every layer, saved before
// they changed, and the layers' flags exchange (the exchange is its own
// inverse).
class CVisibilityUndoKind final : public CUndoKind {
 public:
  bool AppliedByManager() const override { return true; }
  bool ApplyToLayers(CLayerMngr& layers, CUndoData& record) const override;

  static const CVisibilityUndoKind Visibility;
};

}  // namespace kp
