// TPaperListUndo: the undo and redo of the records of class 5 (the layer
// list and the whole document), one handler a kind. TPaper (document/paper.h)
// inherits it, and its handlers work on the paper's members; the objects of
// the list kinds (document/undo_kind_objects.h) name them.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/geometry.h"

namespace kp {

class CLayerData;
class CLayerMngr;
class CMaskMngr;
class CUndoData;
class TPaper;
template <class T>
class CUndoHeld;

class TPaperListUndo {
 protected:
  TPaperListUndo() = default;
  ~TPaperListUndo() = default;

 private:
  friend class CListUndoKind;
  TPaper& Paper();

  // The geometry commands' records.
  bool ApplyReplacedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyImageTurn(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyCanvasSizeSwap(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyResampleSwap(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyCropSwap(CUndoData& record, int32_t& index, TRectXYWH& rect);
  // The three above: the held layer manager (and mask manager, when one)
  // and the document's change places; the masks move by offset (null: they
  // stay); keepsSize: the record keeps the canvas size it replaced.
  bool SwapManagers(CUndoData& record, int32_t& index, TRectXYWH& rect,
                    std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                    const TPoint* offset, bool keepsSize);
  // Marks a list step refused for lack of memory (warned) and returns false.
  bool RefuseListStep();
  // The layer list's records.
  bool ApplyNewLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyDeletedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  // The two halves of those two: the layer of the record's serial id taken
  // out into the holder (never the last layer), and the held layer put back
  // at ValueA (at: where it went; refused and warned without the memory).
  // rect: the layer's block.
  bool TakeOutLayer(const CUndoData& record, CUndoHeld<CLayerData>& held, TRectXYWH& rect);
  bool PutBackLayer(const CUndoData& record, CUndoHeld<CLayerData>& held, int32_t& at,
                    TRectXYWH& rect);
  bool ApplyMovedLayer(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMergeDown(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMergeVisible(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyReplacedLayerAndMask(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyLayerFromSelection(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyLinkLevels(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyDeletedGroupBase(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMergedGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyDeletedGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyMovedGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
  bool ApplyOffsetGroup(CUndoData& record, int32_t& index, TRectXYWH& rect);
};

}  // namespace kp
