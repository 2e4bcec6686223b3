// The undo and redo of the records of class 5 (the layer list and the whole
// document): one handler a kind, named by the kind's object.
//
// One dispatch by kind; each handler serves undo and redo alike, decides by
// the record's state (Undone, or the value its kind names) and flips that
// state when it succeeds. A handler checks everything it needs (the layer by
// serial id, the objects the record holds) before it changes anything, so
// that a failing handler leaves the document as it was; one that cannot have
// the memory it needs refuses the step (RefuseListStep) and the record stays.
//
// Objects a record keeps (a layer, a layer manager, a mask manager) are held
// in CUndoHeld members of its Object: the one not in the document at the
// time. An exchange moves the document's object into the holder and the
// holder's into the document, never leaving the two sharing one.
//
// Adding a kind: a handler of the same shape, its object below and its row
// in UndoKindTable.
#include "document/commands/canvas.h"
#include "document/commands/image_transform.h"
#include "document/commands/moves.h"

#include <algorithm>
#include <utility>

#include "document/canvas_math.h"
#include "document/command_report.h"
#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_kind_objects.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The object of the record's kind, or null when it holds something else.
template <class T>
T* Held(CUndoData& record) {
  return dynamic_cast<T*>(record.Object.get());
}

TRectXYWH BlockRect(const CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  return {0, 0, size.Width, size.Height};
}

bool SwapManagers(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect,
                  std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                  const TPoint* offset, bool keepsSize);
bool TakeOutLayer(TPaper& paper, const CUndoData& record, CUndoHeld<CLayerData>& held,
                  TRectXYWH& rect);
bool PutBackLayer(TPaper& paper, const CUndoData& record, CUndoHeld<CLayerData>& held, int32_t& at,
                  TRectXYWH& rect);

bool RefuseListStep(TPaper& paper) {
  paper.RefuseListStep();
  return false;
}

// Kinds 34 and 36: the held layer and the document's layer of LayerSerial
// change places; ValueC is the state.
bool ApplyReplacedLayer(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  int32_t at = -1;
  CLayerData* current = nullptr;
  if (!held || !held->Item || record.ValueB == 0 ||
      !paper.LayerManager().FindBySerial(record.LayerSerial, at, current))
    return false;
  rect = BlockRect(*held->Item);
  std::unique_ptr<CLayerData> out = paper.LayerManager().ReplaceLayer(at, std::move(held->Item));
  held->Item = std::move(out);
  record.LayerSerial = paper.LayerManager().Layer(at)->SerialId();
  record.Rect = BlockRect(*held->Item);
  record.ValueC = record.ValueC ? 0 : 1;
  index = at;
  return true;
}

// Kind 49: the image turned back the other way; ValueB (the direction of
// the turn to undo) is the state.
bool ApplyImageTurn(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  if (paper.LayerCount() == 0) return false;
  // A turn that cannot have its blocks changes nothing and has warned.
  if (!TurnImageQuarter(paper, record.ValueB == 0)) return RefuseListStep(paper);
  std::swap(rect.w, rect.h);
  record.Rect = rect;
  record.ValueB = record.ValueB ? 0 : 1;
  return true;
}

// Kinds 50, 51, 52: the held layer manager (and for 51 the held mask
// manager) and the document's change places; the masks move back or forth
// with the canvas origin.
bool ApplyCanvasSizeSwap(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* one = Held<CUndoHeld<CLayerMngr>>(record);
  if (!one || !one->Item) return false;
  const TRasterSize restored{one->Item->CanvasWidth, one->Item->CanvasHeight};
  const TRasterSize taken{paper.CanvasWidth(), paper.CanvasHeight()};
  TPoint offset{0, 0};
  if (record.Undone != 0) {
    AnchorOffset({record.Rect.w, record.Rect.h}, taken, offset,
                 static_cast<uint8_t>(record.ValueA & 0xFF));
  } else {
    AnchorOffset({record.ValueB, record.ValueC}, restored, offset,
                 static_cast<uint8_t>(record.ValueA & 0xFF));
    offset = {SubWrap(0, offset.x), SubWrap(0, offset.y)};
  }
  return SwapManagers(paper, record, index, rect, one->Item, nullptr, &offset, true);
}

bool ApplyResampleSwap(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  if (auto* pair = Held<CUndoHeldPair<CLayerMngr, CMaskMngr>>(record)) {
    if (!pair->First.Item) return false;
    return SwapManagers(paper, record, index, rect, pair->First.Item,
                        pair->Second.Item ? &pair->Second.Item : nullptr, nullptr, true);
  }
  auto* one = Held<CUndoHeld<CLayerMngr>>(record);
  if (!one || !one->Item) return false;
  return SwapManagers(paper, record, index, rect, one->Item, nullptr, nullptr, true);
}

bool ApplyCropSwap(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* one = Held<CUndoHeld<CLayerMngr>>(record);
  if (!one || !one->Item) return false;
  const TPoint offset = record.Undone != 0
                            ? TPoint{SubWrap(0, record.ValueA), SubWrap(0, record.ValueB)}
                            : TPoint{record.ValueA, record.ValueB};
  return SwapManagers(paper, record, index, rect, one->Item, nullptr, &offset, false);
}

bool SwapManagers(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect,
                  std::unique_ptr<CLayerMngr>& layers, std::unique_ptr<CMaskMngr>* masks,
                  const TPoint* offset, bool keepsSize) {
  const bool redo = record.Undone != 0;
  const TRasterSize restored{layers->CanvasWidth, layers->CanvasHeight};
  const TRasterSize taken{paper.CanvasWidth(), paper.CanvasHeight()};
  if (!paper.SwapLayerManager(restored.Width, restored.Height, layers)) {
    // The canvas image of that size could not be had: back as it was.
    paper.SwapLayerManager(taken.Width, taken.Height, layers);
    LeaveMessage(Text(TextId::UndoMemoryWarning));
    return RefuseListStep(paper);
  }
  if (masks) paper.SwapMaskManager(restored.Width, restored.Height, *masks);
  if (offset) {
    OffsetMasks(paper, *offset);
    paper.RefreshMaskThumbnails();
  }
  if (keepsSize) {
    std::swap(record.Rect.w, record.ValueB);
    std::swap(record.Rect.h, record.ValueC);
  }
  record.Undone = redo ? 0 : 1;
  index = paper.LayerManager().Current;
  rect = record.Rect;
  return true;
}

// ---- the layer list --------------------------------------------------------------------

// Kinds 27, 29, 30: undo takes the new layer (LayerSerial) out into the
// holder and makes the former current layer (ValueB) current again; redo
// puts the held layer back at ValueA.
bool ApplyNewLayer(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  if (!held) return false;
  if (record.Undone == 0) {
    if (!TakeOutLayer(paper, record, *held, rect)) return false;
    index = std::clamp(record.ValueB, 0, paper.LastLayerIndex());
  } else {
    if (!PutBackLayer(paper, record, *held, index, rect)) return false;
  }
  if (record.NameCounterBefore >= 0)
    paper.LayerManager().NameCounter =
        record.Undone == 0 ? record.NameCounterBefore : record.NameCounterAfter;
  record.Undone ^= 1;
  return true;
}

// Kind 28: the mirror of a new layer.
bool ApplyDeletedLayer(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  if (!held) return false;
  if (record.Undone == 0) {
    int32_t at = -1;
    if (!PutBackLayer(paper, record, *held, at, rect)) return false;
    index = std::clamp(record.ValueB, 0, paper.LastLayerIndex());
  } else {
    if (!TakeOutLayer(paper, record, *held, rect)) return false;
    index = paper.LayerManager().Current;
  }
  record.Undone ^= 1;
  return true;
}

bool TakeOutLayer(TPaper& paper, const CUndoData& record, CUndoHeld<CLayerData>& held,
                  TRectXYWH& rect) {
  int32_t at = -1;
  CLayerData* layer = nullptr;
  if (held.Item || paper.LayerCount() < 2 ||
      !paper.LayerManager().FindBySerial(record.LayerSerial, at, layer))
    return false;
  rect = BlockRect(*layer);
  held.Item = paper.LayerManager().ExtractLayer(at);
  return true;
}

bool PutBackLayer(TPaper& paper, const CUndoData& record, CUndoHeld<CLayerData>& held, int32_t& at,
                  TRectXYWH& rect) {
  if (!held.Item || record.ValueA < 0 || record.ValueA > paper.LayerCount()) return false;
  if (!paper.LayerManager().Reserve(1)) {
    LeaveMessage(Text(TextId::UndoMemoryWarning));
    return RefuseListStep(paper);
  }
  at = paper.LayerManager().InsertLayer(record.ValueA, std::move(held.Item));
  rect = BlockRect(*paper.LayerAt(at));
  return true;
}

// Kind 31: the layer moves between ValueA (before) and ValueB (after);
// LayerIndex is the layer that was current before.
bool ApplyMovedLayer(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  const int32_t from = record.Undone == 0 ? record.ValueB : record.ValueA;
  const int32_t to = record.Undone == 0 ? record.ValueA : record.ValueB;
  const CLayerData* layer = paper.LayerAt(from);
  if (!layer || layer->SerialId() != record.LayerSerial || !paper.IsValidLayerIndex(to))
    return false;
  if (paper.LayerManager().Move(to, from) != to) return false;
  rect = BlockRect(*paper.LayerAt(to));
  index = record.Undone == 0 ? std::clamp(record.LayerIndex, 0, paper.LastLayerIndex()) : to;
  record.Undone ^= 1;
  return true;
}

// Kind 32: First holds the old lower layer (merged in effect) or the
// merged one (undone); Second the upper layer while the merge is in effect.
// ValueA: the upper position, ValueB: the lower, ValueC: the serial id
// both lower layers share; LayerIndex: the layer current before.
bool ApplyMergeDown(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* pair = Held<CUndoHeldPair<CLayerData, CLayerData>>(record);
  if (!pair || !pair->First.Item) return false;
  const int32_t upper = record.ValueA, lower = record.ValueB;
  const CLayerData* atLower = paper.LayerAt(lower);
  if (!atLower || atLower->SerialId() != record.ValueC || upper != lower + 1) return false;
  if (record.Undone == 0) {
    if (!pair->Second.Item || upper > paper.LayerCount()) return false;
    if (!paper.LayerManager().Reserve(1)) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
      return RefuseListStep(paper);
    }
    paper.LayerManager().InsertAt(upper, std::move(pair->Second.Item));
    std::unique_ptr<CLayerData> merged =
        paper.LayerManager().ReplaceLayer(lower, std::move(pair->First.Item));
    pair->First.Item = std::move(merged);
    index = std::clamp(record.LayerIndex, 0, paper.LastLayerIndex());
    rect = BlockRect(*paper.LayerAt(upper));
  } else {
    const CLayerData* atUpper = paper.LayerAt(upper);
    if (pair->Second.Item || !atUpper || atUpper->SerialId() != record.LayerSerial) return false;
    pair->Second.Item = paper.LayerManager().Extract(upper);
    std::unique_ptr<CLayerData> old =
        paper.LayerManager().ReplaceLayer(lower, std::move(pair->First.Item));
    pair->First.Item = std::move(old);
    index = lower;
    rect = BlockRect(*paper.LayerAt(lower));
  }
  record.Undone ^= 1;
  return true;
}

// Kind 33: Items[0] is the former bottom layer (merge in effect) or the
// merged layer (undone); Items[1..] the layers merged away, each with its
// former position (Positions) and serial id (LayerSerials) kept here.
bool ApplyMergeVisible(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* list = Held<CUndoHeldList<CLayerData>>(record);
  if (!list || list->Items.empty() || !list->Items[0]) return false;
  const size_t n = list->Positions.size();
  if (list->Items.size() != n + 1 || record.LayerSerials.size() != n) return false;
  const int32_t bottom = record.ValueA;
  if (!paper.IsValidLayerIndex(bottom)) return false;
  if (record.Undone == 0) {
    if (paper.LayerAt(bottom)->SerialId() != record.LayerSerial) return false;
    int64_t count = paper.LayerCount();
    for (size_t k = 0; k < n; ++k) {
      if (!list->Items[k + 1] || list->Positions[k] <= bottom || list->Positions[k] > count)
        return false;
      ++count;
    }
    if (!paper.LayerManager().Reserve(static_cast<int32_t>(n))) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
      return RefuseListStep(paper);
    }
    std::unique_ptr<CLayerData> merged =
        paper.LayerManager().ReplaceLayer(bottom, std::move(list->Items[0]));
    list->Items[0] = std::move(merged);
    for (size_t k = 0; k < n; ++k)
      paper.LayerManager().InsertAt(list->Positions[k], std::move(list->Items[k + 1]));
    paper.LayerManager().Renumber();
    index = std::clamp(record.LayerIndex, 0, paper.LastLayerIndex());
  } else {
    for (size_t k = 0; k < n; ++k) {
      const CLayerData* layer = paper.LayerAt(list->Positions[k]);
      if (list->Items[k + 1] || !layer || layer->SerialId() != record.LayerSerials[k]) return false;
    }
    for (size_t k = n; k-- > 0;)
      list->Items[k + 1] = paper.LayerManager().Extract(list->Positions[k]);
    std::unique_ptr<CLayerData> old =
        paper.LayerManager().ReplaceLayer(bottom, std::move(list->Items[0]));
    list->Items[0] = std::move(old);
    index = bottom;
  }
  rect = BlockRect(*paper.LayerAt(bottom));
  record.Undone ^= 1;
  return true;
}

// Kind 35: as kind 34, and the mask (ValueB, serial id MaskSerial) moves
// back or forth by (ValueC, ValueD). Everything is checked first.
bool ApplyReplacedLayerAndMask(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  int32_t at = -1;
  CLayerData* current = nullptr;
  CMaskData* mask = paper.MaskAt(record.ValueB);
  if (!held || !held->Item || !paper.LayerManager().FindBySerial(record.LayerSerial, at, current) ||
      !CMaskData::HasMask(mask) || mask->SerialId() != record.MaskSerial)
    return false;
  rect = BlockRect(*held->Item);
  std::unique_ptr<CLayerData> out = paper.LayerManager().ReplaceLayer(at, std::move(held->Item));
  held->Item = std::move(out);
  record.LayerSerial = paper.LayerManager().Layer(at)->SerialId();
  record.Rect = BlockRect(*held->Item);
  const int32_t sign = record.Undone == 0 ? -1 : 1;
  ShiftMask(paper, record.ValueB, {MulWrap(sign, record.ValueC), MulWrap(sign, record.ValueD)},
            false);
  record.Undone ^= 1;
  index = at;
  return true;
}

// Kind 37: the new layer (serial id ValueC) leaves or comes back at ValueA;
// the source layer (LayerSerial) exchanges its alpha with Data both ways.
bool ApplyLayerFromSelection(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  int32_t source = -1;
  CLayerData* layer = nullptr;
  if (!held || !paper.LayerManager().FindBySerial(record.LayerSerial, source, layer) ||
      !layer->Pixels || !GrayBufAssigned(record.Data))
    return false;
  const TRasterSize size = layer->BlockSize();
  if (record.Data.Width != size.Width || record.Data.Height != size.Height) return false;
  if (record.Undone == 0) {
    int32_t at = -1;
    CLayerData* made = nullptr;
    if (held->Item || !paper.LayerManager().FindBySerial(record.ValueC, at, made)) return false;
    if (!SwapAlphaWithGrayBuf(record.Data, *layer->Pixels)) return RefuseListStep(paper);
    held->Item = paper.LayerManager().ExtractLayer(at);
  } else {
    if (!held->Item || record.ValueA < 0 || record.ValueA > paper.LayerCount()) return false;
    if (!paper.LayerManager().Reserve(1)) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
      return RefuseListStep(paper);
    }
    if (!SwapAlphaWithGrayBuf(record.Data, *layer->Pixels)) return RefuseListStep(paper);
    paper.LayerManager().InsertLayer(record.ValueA, std::move(held->Item));
  }
  layer->UpdateThumbnail();
  paper.LayerManager().FindBySerial(record.LayerSerial, source, layer);
  index = record.Undone == 0 ? source : std::clamp(record.ValueA, 0, paper.LastLayerIndex());
  rect = BlockRect(*layer);
  record.Undone ^= 1;
  return true;
}

// ---- link groups ---------------------------------------------------------------------

// Kind 38: the link levels before (undo) or after (redo), ValueA layers.
bool ApplyLinkLevels(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* levels = Held<CUndoByteArrays>(record);
  int32_t at = -1;
  CLayerData* layer = nullptr;
  if (!levels || !paper.LayerManager().FindBySerial(record.LayerSerial, at, layer)) return false;
  const std::vector<uint8_t>& use = record.Undone == 0 ? levels->Before : levels->After;
  const int32_t count =
      std::min<int32_t>({record.ValueA, paper.LayerCount(), static_cast<int32_t>(use.size())});
  if (count <= 0 || !paper.LayerManager().ApplyLinkLevels(use, 0, count)) return false;
  index = at;
  rect = BlockRect(*layer);
  record.Undone ^= 1;
  return true;
}

// Kind 39: the base (held while deleted) at ValueA; the ValueB members
// above it one level lower while it is deleted.
bool ApplyDeletedGroupBase(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* held = Held<CUndoHeld<CLayerData>>(record);
  const int32_t at = record.ValueA, members = record.ValueB;
  if (!held || members < 0) return false;
  if (record.Undone == 0) {
    if (!held->Item || at < 0 || at > paper.LayerCount() ||
        int64_t{at} + members > paper.LayerCount())
      return false;
    if (!paper.LayerManager().Reserve(1)) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
      return RefuseListStep(paper);
    }
    paper.LayerManager().InsertLayer(at, std::move(held->Item));
    for (int32_t k = at + 1; k <= at + members; ++k) paper.LayerAt(k)->AddLinkLevel(1);
    index = std::clamp(record.LayerIndex, 0, paper.LastLayerIndex());
    rect = BlockRect(*paper.LayerAt(at));
  } else {
    const CLayerData* base = paper.LayerAt(at);
    if (held->Item || !base || base->SerialId() != record.LayerSerial ||
        int64_t{at} + members > paper.LastLayerIndex())
      return false;
    rect = BlockRect(*base);
    for (int32_t k = at + 1; k <= at + members; ++k) paper.LayerAt(k)->AddLinkLevel(-1);
    held->Item = paper.LayerManager().ExtractLayer(at);
    index = paper.LayerManager().Current;
  }
  record.Undone ^= 1;
  return true;
}

// Kind 40: at ValueA, the ValueB layers of the group (held while merged,
// serial ids in LayerSerials) or the merged layer (LayerSerial, held while
// undone).
bool ApplyMergedGroup(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* list = Held<CUndoHeldList<CLayerData>>(record);
  const int32_t a = record.ValueA, n = record.ValueB;
  if (!list || n < 1 || record.LayerSerials.size() != size_t(n) ||
      list->Items.capacity() < size_t(n))
    return false;
  if (record.Undone == 0) {
    const CLayerData* merged = paper.LayerAt(a);
    if (!merged || merged->SerialId() != record.LayerSerial || list->Items.size() != size_t(n))
      return false;
    for (const auto& item : list->Items)
      if (!item) return false;
    if (!paper.LayerManager().Reserve(n)) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
      return RefuseListStep(paper);
    }
    std::unique_ptr<CLayerData> out = paper.LayerManager().Extract(a);
    for (int32_t k = 0; k < n; ++k)
      paper.LayerManager().InsertAt(a + k, std::move(list->Items[size_t(k)]));
    list->Items.clear();
    list->Items.push_back(std::move(out));  // within the capacity: no memory
    index = std::clamp(record.LayerIndex, 0, paper.LastLayerIndex());
  } else {
    if (list->Items.size() != 1 || !list->Items[0] || int64_t{a} + n > paper.LayerCount())
      return false;
    for (int32_t k = 0; k < n; ++k)
      if (paper.LayerAt(a + k)->SerialId() != record.LayerSerials[size_t(k)]) return false;
    std::unique_ptr<CLayerData> merged = std::move(list->Items[0]);
    list->Items.clear();
    for (int32_t k = 0; k < n; ++k) list->Items.push_back(paper.LayerManager().Extract(a));
    paper.LayerManager().InsertAt(a, std::move(merged));
    index = a;
  }
  paper.LayerManager().Renumber();
  rect = BlockRect(*paper.LayerAt(a));
  record.Undone ^= 1;
  return true;
}

// Kind 41: the ValueB layers of the group at ValueA, held while deleted
// (serial ids in LayerSerials); ValueC: the layer selected after.
bool ApplyDeletedGroup(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* list = Held<CUndoHeldList<CLayerData>>(record);
  const int32_t a = record.ValueA, n = record.ValueB;
  if (!list || n < 1 || list->Items.size() != size_t(n) ||
      record.LayerSerials.size() != size_t(n) || a < 0)
    return false;
  if (record.Undone == 0) {
    if (a > paper.LayerCount()) return false;
    for (const auto& item : list->Items)
      if (!item) return false;
    if (!paper.LayerManager().Reserve(n)) {
      LeaveMessage(Text(TextId::UndoMemoryWarning));
      return RefuseListStep(paper);
    }
    for (int32_t k = 0; k < n; ++k)
      paper.LayerManager().InsertAt(a + k, std::move(list->Items[size_t(k)]));
    index = std::clamp(record.LayerIndex, 0, paper.LayerCount() - 1);
  } else {
    // The group may end at the top; one layer at least stays.
    if (int64_t{a} + n > paper.LayerCount() || n >= paper.LayerCount()) return false;
    for (int32_t k = 0; k < n; ++k)
      if (list->Items[size_t(k)] ||
          paper.LayerAt(a + k)->SerialId() != record.LayerSerials[size_t(k)])
        return false;
    for (int32_t k = 0; k < n; ++k) list->Items[size_t(k)] = paper.LayerManager().Extract(a);
    index = std::clamp(record.ValueC, 0, paper.LayerCount() - 1);
  }
  paper.LayerManager().Renumber();
  rect = BlockRect(*paper.LayerAt(std::clamp(index, 0, paper.LastLayerIndex())));
  record.Undone ^= 1;
  return true;
}

// Kind 42: the ValueC layers of the group (base LayerSerial) between
// ValueA (before) and ValueB (after), with every layer's link level before
// and after.
bool ApplyMovedGroup(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* levels = Held<CUndoByteArrays>(record);
  const int32_t from = record.Undone == 0 ? record.ValueB : record.ValueA;
  const int32_t to = record.Undone == 0 ? record.ValueA : record.ValueB;
  const int32_t n = record.ValueC;
  const CLayerData* base = paper.LayerAt(from);
  if (!levels || !base || base->SerialId() != record.LayerSerial || n < 1 ||
      int64_t{from} + n > paper.LayerCount() || int64_t{to} + n > paper.LayerCount())
    return false;
  const std::vector<uint8_t>& use = record.Undone == 0 ? levels->Before : levels->After;
  if (use.size() != size_t(paper.LayerCount())) return false;
  paper.LayerManager().MoveBlock(from, n, to);
  paper.LayerManager().ApplyLinkLevels(use, 0, paper.LayerCount());
  index = record.Undone == 0 ? std::clamp(record.LayerIndex, 0, paper.LastLayerIndex()) : to;
  rect = BlockRect(*paper.LayerAt(to));
  record.Undone ^= 1;
  return true;
}

// Kinds 43, 44: the ValueB members from ValueA; a held entry is exchanged
// with the member at its place, the others move by ±(ValueC, ValueD). Kind
// 44 moves the mask at LayerIndex (serial id MaskSerial) too.
bool ApplyOffsetGroup(TPaper& paper, CUndoData& record, int32_t& index, TRectXYWH& rect) {
  auto* list = Held<CUndoHeldList<CLayerData>>(record);
  const int32_t a = record.ValueA, n = record.ValueB;
  if (!list || n < 1 || list->Items.size() != size_t(n) ||
      record.LayerSerials.size() != size_t(n) || a < 0 || int64_t{a} + n > paper.LayerCount())
    return false;
  for (int32_t k = 0; k < n; ++k)
    if (paper.LayerAt(a + k)->SerialId() != record.LayerSerials[size_t(k)]) return false;
  const bool withMask = record.Kind == ukOffsetLinkGroupAndMask;
  if (withMask) {
    const CMaskData* mask = paper.MaskAt(record.LayerIndex);
    if (!CMaskData::HasMask(mask) || mask->SerialId() != record.MaskSerial) return false;
  }
  const int32_t sign = record.Undone == 0 ? -1 : 1;
  const int32_t dx = MulWrap(sign, record.ValueC), dy = MulWrap(sign, record.ValueD);
  for (int32_t k = 0; k < n; ++k) {
    std::unique_ptr<CLayerData>& item = list->Items[size_t(k)];
    if (item) {
      std::unique_ptr<CLayerData> out = paper.LayerManager().ReplaceLayer(a + k, std::move(item));
      item = std::move(out);
      record.LayerSerials[size_t(k)] = paper.LayerAt(a + k)->SerialId();
    } else {
      paper.LayerAt(a + k)->OffsetContent(dx, dy);
    }
  }
  if (withMask) ShiftMask(paper, record.LayerIndex, {dx, dy}, false);
  index = a;
  rect = BlockRect(*paper.LayerAt(a));
  record.Undone ^= 1;
  return true;
}

}  // namespace

bool TPaper::ApplyListRecord(CUndoData& record, int32_t& index, TRectXYWH& rect) {
  listStepRefused_ = false;
  const CUndoKind& kind = UndoKindOf(record.Kind);
  if (!kind.ApplyList(*this, record, index, rect)) return false;
  if (!kind.RecomposesList()) return true;
  // The list changed under the canvas: every layer is composed again.
  layers_->ClampCurrent();
  layers_->Renumber();
  if (IsValidLayerIndex(index)) layers_->SetCurrent(index);
  CompositeAll(true);
  if (window_) window_->RedrawLayerList();
  return true;
}

// ---- the objects of the list kinds ---------------------------------------------------

bool CListUndoKind::ApplyList(TPaper& paper, CUndoData& record, int32_t& index,
                              TRectXYWH& rect) const {
  return handler_(paper, record, index, rect);
}

// Those whose handler changes the layer list compose every layer again
// after it; a replaced layer, a turn and a swap of managers have done so.
const CListUndoKind CListUndoKind::NewLayer{&ApplyNewLayer, true};
const CListUndoKind CListUndoKind::DeletedLayer{&ApplyDeletedLayer, true};
const CListUndoKind CListUndoKind::MovedLayer{&ApplyMovedLayer, true};
const CListUndoKind CListUndoKind::MergeDown{&ApplyMergeDown, true};
const CListUndoKind CListUndoKind::MergeVisible{&ApplyMergeVisible, true};
const CListUndoKind CListUndoKind::ReplacedLayer{&ApplyReplacedLayer, false};
const CListUndoKind CListUndoKind::ReplacedLayerAndMask{&ApplyReplacedLayerAndMask, true};
const CListUndoKind CListUndoKind::LayerFromSelection{&ApplyLayerFromSelection, true};
const CListUndoKind CListUndoKind::LinkLevels{&ApplyLinkLevels, true};
const CListUndoKind CListUndoKind::DeletedGroupBase{&ApplyDeletedGroupBase, true};
const CListUndoKind CListUndoKind::MergedGroup{&ApplyMergedGroup, true};
const CListUndoKind CListUndoKind::DeletedGroup{&ApplyDeletedGroup, true};
const CListUndoKind CListUndoKind::MovedGroup{&ApplyMovedGroup, true};
const CListUndoKind CListUndoKind::OffsetGroup{&ApplyOffsetGroup, true};
const CListUndoKind CListUndoKind::ImageTurn{&ApplyImageTurn, false};
const CListUndoKind CListUndoKind::CanvasSize{&ApplyCanvasSizeSwap, false};
const CListUndoKind CListUndoKind::Resample{&ApplyResampleSwap, false};
const CListUndoKind CListUndoKind::Crop{&ApplyCropSwap, false};

}  // namespace kp
