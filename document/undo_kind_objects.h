// The objects of the undo kinds, one class per record class that needs one
// and one object per kind (kinds that behave alike share one). UndoKindTable
// names them; each is defined beside the code that makes its records:
// transforms and attributes in undo_kind_objects.cpp, the layer list in
// commands/list_undo.cpp, the masks in commands/mask_commands.cpp.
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

// Class 5: a handler of the layer list or the whole document
// (document/commands/list_undo.cpp).
class CListUndoKind final : public CUndoKind {
 public:
  using THandler = bool (*)(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect);
  constexpr CListUndoKind(THandler handler, bool recomposes)
      : handler_(handler), recomposes_(recomposes) {}
  bool ApplyList(TPaper& paper, CUndoData& record, int32_t& index,
                 TRectXYWH& rect) const override;
  bool RecomposesList() const override { return recomposes_; }

  static const CListUndoKind NewLayer, DeletedLayer, MovedLayer, MergeDown, MergeVisible,
      ReplacedLayer, ReplacedLayerAndMask, LayerFromSelection, LinkLevels, DeletedGroupBase,
      MergedGroup, DeletedGroup, MovedGroup, OffsetGroup, ImageTurn, CanvasSize, Resample, Crop;

 private:
  THandler handler_;
  bool recomposes_;
};

// Class 6: a change of the masks.
class CMaskUndoKind final : public CUndoKind {
 public:
  using TApply = bool (*)(TPaper& paper, CUndoData& record);
  explicit constexpr CMaskUndoKind(TApply apply) : apply_(apply) {}
  bool ApplyMask(TPaper& paper, CUndoData& record) const override { return apply_(paper, record); }

  static const CMaskUndoKind NewMask, DeletedMask, MaskContent, SelectMask, MovedMask, InvertMask,
      ShiftMask, SelectionFlags, CombinedMasks, RenameMask;

 private:
  TApply apply_;
};

}  // namespace kp
