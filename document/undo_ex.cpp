#include "document/undo_ex.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "document/command_report.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/undo_kind_objects.h"
#include "document/undo_or_warn.h"
#include "document/undo_record.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

int32_t UndoMaxSetting() { return std::max(0, Settings().IntOr("config", "undoMax", 8)); }

namespace {

bool IsAttributeKind(uint8_t kind) { return UndoKindClass(kind) == ucAttribute; }
bool IsImageTransformKind(uint8_t kind) { return UndoKindOf(kind).TransformsImage(); }
bool IsVisibilityKind(uint8_t kind) { return UndoKindOf(kind).AppliedByManager(); }

// The whole block of a layer as a rect (0 × 0 without pixels).
TRectXYWH BlockRect(const CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  return {0, 0, size.Width, size.Height};
}

}  // namespace

bool ApplyLayerTransform(CLayerData& layer, uint8_t kind, CBlockVMTC& block, const TRectXYWH& rect) {
  return UndoKindOf(kind).Transform(layer, block, rect);
}

// ---- lists and depths ------------------------------------------------------------------

CUndoMngrEx::CUndoMngrEx(IUndoDocument* paper, CLayerMngr* layers, int32_t undoDepth,
                         int32_t redoDepth, int32_t allowance)
    : CUndoMngr(undoDepth, redoDepth), paper_(paper), layers_(layers), lightAllowance_(allowance) {
  undoList_.SetLimits(undoDepth, true);
  redoList_.SetLimits(redoDepth, true);
}

CUndoMngrEx::~CUndoMngrEx() = default;

CLayerMngr* CUndoMngrEx::SetLayers(CLayerMngr* layers) { return std::exchange(layers_, layers); }

int32_t CUndoMngrEx::Trim() {
  int32_t dropped = 0;
  // 64 bits: the depth comes from the settings and may be anything.
  while (int64_t{undoDepth_} + lightAllowance_ < undoList_.Count() && DropOldestUndo())
    ++dropped;
  return dropped;
}

bool CUndoMngrEx::AssignFrom(const CUndoMngr& other) {
  const bool ok = CUndoMngr::AssignFrom(other);
  if (const auto* ex = dynamic_cast<const CUndoMngrEx*>(&other)) layers_ = ex->layers_;
  return ok;
}

void CUndoMngrEx::PushUndo(std::unique_ptr<CUndoData> record) {
  PushLimited(undoList_, undoDepth_, std::move(record));
}

void CUndoMngrEx::PushRedo(std::unique_ptr<CUndoData> record) {
  PushLimited(redoList_, redoDepth_, std::move(record));
}

void CUndoMngrEx::PushLimited(CUndoList& list, int32_t depth, std::unique_ptr<CUndoData> record) {
  const bool undo = &list == &undoList_;
  if (!list.Growable) {
    if (undo && record && list.Count() >= list.Capacity()) DropOldestUndo();
    list.Push(std::move(record));
    return;
  }
  // Even a light record makes room this way: the list then holds at most
  // depth heavy records after the push.
  while (!list.Empty() && CountHeavyRecords(list) >= depth) {
    if (undo)
      DropOldestUndo();
    else
      list.DropOldest();
  }
  list.InsertNewest(std::move(record));
}

bool CUndoMngrEx::SetDepth(int32_t undoDepth, int32_t redoDepth) {
  if (undoDepth <= 0) undoDepth = redoDepth = 0;
  redoDepth = std::clamp(redoDepth, 0, undoDepth);
  const bool changed = undoDepth != undoDepth_ || redoDepth != redoDepth_;
  undoDepth_ = undoDepth;
  redoDepth_ = redoDepth;
  FitList(undoList_, undoDepth_);
  FitList(redoList_, redoDepth_);
  return changed;
}

void CUndoMngrEx::FitList(CUndoList& list, int32_t depth) {
  // At depth 0 no record fits. Otherwise the list keeps what a push and a
  // trim at this depth would leave: the event record's ring is cut to the
  // new depth and its allowance too, and undo must never outrun it.
  if (depth <= 0) {
    list.Clear();
    return;
  }
  while (CountHeavyRecords(list) > depth) list.DropOldest();
  while (int64_t{depth} + lightAllowance_ < list.Count()) list.DropOldest();
}

bool CUndoMngrEx::PeekUndo(CUndoData*& record) const {
  record = undoList_.Get(0);
  return record != nullptr;
}

bool CUndoMngrEx::PeekRedo(CUndoData*& record) const {
  record = redoList_.Get(0);
  return record != nullptr;
}

// ---- registration ----------------------------------------------------------------------

void CUndoMngrEx::Commit(std::unique_ptr<CUndoData> record) {
  PushUndo(std::move(record));
  Trim();
  EndRedo();
}

bool CUndoMngrEx::RegisterBackup(int32_t index, int32_t serial, uint8_t kind,
                                 const TRectXYWH& rect, std::unique_ptr<CBlockVMTC>& block) {
  if (!IsEnabled() || UndoKindClass(kind) != ucPixels || !block) return false;
  return MakeUndoOrWarn([&] {
    if (!undoList_.ReserveOne()) throw std::bad_alloc();
    Commit(MakeBackupUndo(index, serial, kind, rect, block));
    return true;
  });
}

bool CUndoMngrEx::SeamRefuses(uint8_t kind) const {
  if (!registerFilter_ || registerFilter_(kind)) return false;
  LeaveMessage(Text(TextId::UndoMemoryWarning));
  return true;
}

const CUndoMngrEx::TClassSteps& CUndoMngrEx::ClassSteps(uint8_t recordClass) {
  static constexpr TClassSteps kSteps[] = {
      {false, nullptr, nullptr},                                                // ucNone
      {true, &CUndoMngrEx::SavePixels, &CUndoMngrEx::StepPixels},               // ucPixels
      {true, &CUndoMngrEx::SaveAlpha, &CUndoMngrEx::StepAlpha},                 // ucAlpha
      {true, &CUndoMngrEx::SaveTransformRect, &CUndoMngrEx::StepTransform},     // ucTransform
      {false, nullptr, &CUndoMngrEx::StepAttribute},                            // ucAttribute
      {false, nullptr, &CUndoMngrEx::StepListChange},                           // ucList
      {false, nullptr, &CUndoMngrEx::StepMask},                                 // ucMask
  };
  return kSteps[recordClass < std::size(kSteps) ? size_t{recordClass} : size_t{ucNone}];
}

bool CUndoMngrEx::SaveLayerRect(CLayerData& layer, const TRectXYWH& rect, uint8_t kind) {
  if (!IsEnabled() || !layer.Pixels || SeamRefuses(kind)) return false;
  const auto save = ClassSteps(UndoKindClass(kind)).save;
  return save && (this->*save)(layer, rect, kind);
}

bool CUndoMngrEx::SavePixels(CLayerData& layer, const TRectXYWH& rect, uint8_t kind) {
  return SaveRectKind(layer.Index(), layer.SerialId(), kind, rect, *layer.Pixels);
}

bool CUndoMngrEx::SaveTransformRect(CLayerData& layer, const TRectXYWH& rect, uint8_t kind) {
  // A transform of the whole image names every layer it applies to.
  std::vector<int32_t> serials;
  if (IsImageTransformKind(kind)) {
    if (!layers_) return false;
    for (int32_t i = 0; i < layers_->Count(); ++i)
      if (const CLayerData* each = layers_->Layer(i)) serials.push_back(each->SerialId());
  }
  return SaveTransform(layer, rect, kind, std::move(serials));
}

bool CUndoMngrEx::SaveLayersTransform(CLayerData& layer, const TRectXYWH& rect, uint8_t kind,
                                      std::vector<int32_t> layerSerials) {
  // A transform of no layer changed nothing and has nothing to undo.
  if (!IsEnabled() || !IsImageTransformKind(kind) || layerSerials.empty() || SeamRefuses(kind))
    return false;
  return SaveTransform(layer, rect, kind, std::move(layerSerials));
}

bool CUndoMngrEx::SaveAlpha(CLayerData& layer, const TRectXYWH& rect, uint8_t kind) {
  // A rect outside the block has nothing to save: no record, no message.
  TRectXYWH clipped = rect;
  if (!layer.Pixels->ClipXYWH(clipped)) return false;
  return MakeUndoOrWarn([&] {
    if (!undoList_.ReserveOne()) throw std::bad_alloc();
    auto record = std::make_unique<CUndoData>();
    if (!record->SetAlpha(layer.SerialId(), *layer.Pixels, kind, rect)) throw std::bad_alloc();
    Commit(std::move(record));
    return true;
  });
}

bool CUndoMngrEx::SaveTransform(CLayerData& layer, const TRectXYWH& rect, uint8_t kind,
                                std::vector<int32_t> layerSerials) {
  return MakeUndoOrWarn([&] {
    if (!undoList_.ReserveOne()) throw std::bad_alloc();
    auto record = std::make_unique<CUndoData>();
    record->SetTransform(layer.SerialId(), rect, kind);
    record->LayerSerials = std::move(layerSerials);
    Commit(std::move(record));
    return true;
  });
}

bool CUndoMngrEx::SaveLayerAttribute(CLayerData& layer, int32_t value, uint8_t kind,
                                     int32_t value2) {
  // The background colour and the name have records of their own.
  if (!IsEnabled() || !IsAttributeKind(kind) || kind == ukBackgroundColor ||
      kind == ukRenameLayer || SeamRefuses(kind))
    return false;
  return MakeUndoOrWarn([&] {
    if (!undoList_.ReserveOne()) throw std::bad_alloc();
    std::unique_ptr<CUndoData> record = MakeAttributeUndo(layer, kind, value, value2, paper_);
    if (!record) return false;
    Commit(std::move(record));
    return true;
  });
}

bool CUndoMngrEx::SaveBackgroundColor(uint32_t newColor) {
  CLayerData* layer = layers_ ? layers_->CurrentLayer() : nullptr;
  if (!IsEnabled() || !paper_ || !layer) return false;
  return MakeUndoOrWarn([&] {
    if (!undoList_.ReserveOne()) throw std::bad_alloc();
    Commit(MakeBackgroundUndo(*layer, paper_->BackgroundColor(), newColor));
    return true;
  });
}

bool CUndoMngrEx::SaveLayerName(CLayerData& layer, std::string oldName, std::string newName) {
  if (!IsEnabled() || SeamRefuses(ukRenameLayer)) return false;
  return MakeUndoOrWarn([&] {
    if (!undoList_.ReserveOne()) throw std::bad_alloc();
    Commit(MakeLayerNameUndo(layer, std::move(oldName), std::move(newName)));
    return true;
  });
}

bool CUndoMngrEx::Register(std::unique_ptr<CUndoData>& record) {
  if (!record || !IsEnabled()) return false;
  const uint8_t recordClass = record->RecordClass;
  // The layer list's and the masks' records are the commands' own, but
  // for the visibility kinds, which the manager applies itself; a
  // command's own record of no numbered kind says its class itself.
  const bool own = dynamic_cast<const CUndoRecord*>(record.get()) != nullptr;
  const bool ownKind = own && record->Kind == ukOwnRecord;
  if ((ownKind ? recordClass : UndoKindClass(record->Kind)) != recordClass) return false;
  if ((recordClass == ucList && !IsVisibilityKind(record->Kind)) || recordClass == ucMask) {
    if (!own) return false;
  } else if (own) {
    return false;
  }
  if (SeamRefuses(record->Kind)) return false;
  if (!undoList_.ReserveOne()) {
    LeaveMessage(Text(TextId::UndoMemoryWarning));
    return false;
  }
  Commit(std::move(record));
  return true;
}

bool CUndoMngrEx::RegisterVisibility(uint8_t kind, int32_t layerIndex, int32_t value2,
                                     int32_t value3) {
  if (!IsEnabled() || !IsVisibilityKind(kind) || !layers_ || !layers_->Layer(layerIndex) ||
      SeamRefuses(kind))
    return false;
  return MakeUndoOrWarn([&] {
    std::unique_ptr<CUndoData> record =
        MakeVisibilityUndo(*layers_, kind, layerIndex, value2, value3);
    if (!record || !undoList_.ReserveOne()) throw std::bad_alloc();
    Commit(std::move(record));
    return true;
  });
}

// ---- the records made before they register -------------------------------------------

std::unique_ptr<CUndoData> MakeAttributeUndo(CLayerData& layer, uint8_t kind, int32_t value,
                                             int32_t value2, IUndoDocument* document) {
  if (!IsAttributeKind(kind) || kind == ukBackgroundColor || kind == ukRenameLayer) return nullptr;
  auto record = std::make_unique<CUndoData>();
  int32_t old = 0, valueD = 0;
  if (!UndoKindOf(kind).ReadAttribute(*record, layer, document, old, valueD)) return nullptr;
  record->SetAttribute(layer.SerialId(), kind, valueD, value2, value, old);
  return record;
}

std::unique_ptr<CUndoData> MakeBackgroundUndo(const CLayerData& current, uint32_t oldColour,
                                              uint32_t newColour) {
  auto record = std::make_unique<CUndoData>();
  record->SetAttribute(current.SerialId(), ukBackgroundColor, 0, 0,
                       static_cast<int32_t>(newColour), static_cast<int32_t>(oldColour));
  return record;
}

std::unique_ptr<CUndoData> MakeLayerNameUndo(const CLayerData& layer, std::string oldName,
                                             std::string newName) {
  auto record = std::make_unique<CUndoData>();
  record->SetAttribute(layer.SerialId(), ukRenameLayer, 0, 0, 0, 0);
  record->NameA = std::move(oldName);
  record->NameB = std::move(newName);
  return record;
}

std::unique_ptr<CUndoData> MakeVisibilityUndo(const CLayerMngr& layers, uint8_t kind,
                                              int32_t layerIndex, int32_t value2,
                                              int32_t value3) {
  const CLayerData* layer = layers.Layer(layerIndex);
  if (!IsVisibilityKind(kind) || !layer) return nullptr;
  std::vector<uint8_t> flags;
  auto record = std::make_unique<CUndoData>();
  if (!layers.GetVisibility(flags) || !GrayBufAlloc(record->Data, layers.Count(), 1))
    throw std::bad_alloc();
  CopyBytes(record->Data.Data, flags.data(), layers.Count());
  record->SetValues(1, layer->SerialId(), value3, value2, layers.Count(), layerIndex, kind, ucList);
  record->Rect = BlockRect(*layer);
  return record;
}

std::unique_ptr<CUndoData> MakeBackupUndo(int32_t index, int32_t serial, uint8_t kind,
                                          const TRectXYWH& rect,
                                          std::unique_ptr<CBlockVMTC>& block) {
  if (UndoKindClass(kind) != ucPixels || !block) return nullptr;
  auto record = std::make_unique<CUndoData>();
  record->SetBackup(index, serial, kind, rect, std::move(block));
  return record;
}

std::unique_ptr<CUndoData> MakeLayersTransformUndo(const CLayerData& layer, const TRectXYWH& rect,
                                                   uint8_t kind,
                                                   std::vector<int32_t> layerSerials) {
  // A transform of no layer changed nothing and has nothing to undo.
  if (!IsImageTransformKind(kind) || layerSerials.empty()) return nullptr;
  auto record = std::make_unique<CUndoData>();
  record->SetTransform(layer.SerialId(), rect, kind);
  record->LayerSerials = std::move(layerSerials);
  return record;
}

// ---- undo and redo ---------------------------------------------------------------------

bool CUndoMngrEx::Undo(int32_t& index, CLayerData* layer, TRectXYWH& rect) {
  return Step(false, index, layer, rect);
}

bool CUndoMngrEx::Redo(int32_t& index, CLayerData* layer, TRectXYWH& rect) {
  return Step(true, index, layer, rect);
}

bool CUndoMngrEx::Step(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect) {
  refused_ = false;
  CUndoData* record = (redo ? redoList_ : undoList_).Get(0);
  if (!record) return false;
  // A record that has been applied must find its place on the other list.
  if (!(redo ? undoList_ : redoList_).ReserveOne()) return Refuse(true);
  const TClassSteps& steps = ClassSteps(record->RecordClass);
  // Records of pixels, alpha bytes and transforms need the layer's pixels.
  if (!steps.step || (steps.needsPixels && (!layer || !layer->Pixels))) {
    (redo ? redoList_ : undoList_).FreeAt(0);
    return false;
  }
  return (this->*steps.step)(redo, index, layer, rect);
}

bool CUndoMngrEx::StepPixels(bool redo, int32_t&, CLayerData* layer, TRectXYWH& rect) {
  return redo ? RedoRect(*layer->Pixels, rect) : UndoRect(*layer->Pixels, rect);
}

bool CUndoMngrEx::StepAlpha(bool redo, int32_t&, CLayerData* target, TRectXYWH& rect) {
  CLayerData& layer = *target;
  CUndoList& from = redo ? redoList_ : undoList_;
  CUndoData* record = from.Get(0);
  if (!record) return false;
  record->GetRect(rect);
  TRectXYWH clipped = rect;
  if (!layer.Pixels->ClipXYWH(clipped)) {
    // The block no longer holds the rect: the record cannot be applied.
    from.FreeAt(0);
    return false;
  }
  // The alpha of the rect now, for the other direction, and the tiles the
  // restore writes into come first: when either cannot be had the step is
  // refused with nothing changed, so that the two lists keep every step
  // the event record has.
  std::unique_ptr<CUndoData> other;
  if (!TryAllocate([&] {
        other = std::make_unique<CUndoData>();
        if (!other->SetAlpha(record->LayerSerial, *layer.Pixels, record->Kind, rect)) other.reset();
      }))
    other.reset();
  if (!other) return Refuse(true);
  if (!record->PrepareRestore(*layer.Pixels)) return Refuse(false);  // the block has warned
  std::unique_ptr<CUndoData> taken = from.Take(0);
  if (!taken->RestoreAlpha(*layer.Pixels)) return false;
  other->EventStep = taken->EventStep;
  other->Changes = taken->Changes;
  PushTo(redo, std::move(other));
  return true;
}

bool CUndoMngrEx::StepTransform(bool redo, int32_t&, CLayerData* target, TRectXYWH& rect) {
  CLayerData& layer = *target;
  CUndoList& from = redo ? redoList_ : undoList_;
  CUndoData* record = from.Get(0);
  if (!record) return false;
  record->GetRect(rect);
  const uint8_t kind = record->Kind;
  const bool image = IsImageTransformKind(kind);
  // The layers the transform touched: this one over the rect, or those
  // named by the record (none named: none touched) as wholes. All must be
  // there before any is transformed; a record that cannot be applied goes.
  std::vector<CLayerData*> targets;
  if (!image) {
    targets.push_back(&layer);
  } else if (layers_) {
    for (int32_t serial : record->LayerSerials) {
      CLayerData* target = layers_->Layer(layers_->IndexOfSerial(serial));
      if (!target) {
        from.FreeAt(0);
        return false;
      }
      targets.push_back(target);
    }
  } else {
    from.FreeAt(0);
    return false;
  }
  const auto apply = [&](CLayerData& target) {
    return ApplyLayerTransform(target, kind, *target.Pixels,
                               image ? target.Pixels->WholeRect() : rect);
  };
  // Each transform is its own inverse, and a layer whose transform fails is
  // left as it was (its memory is had first): when one fails, the layers
  // done before it turn back and the step is refused with the document and
  // both lists as they were.
  size_t done = 0;
  bool tileWarned = false;
  for (; done < targets.size(); ++done) {
    CLayerData& target = *targets[done];
    if (!target.Pixels) continue;
    CBlockImage::TOperation operation(*target.Pixels);
    if (apply(target)) continue;
    tileWarned = operation.Failed();
    break;
  }
  if (done < targets.size()) {
    for (size_t d = 0; d < done; ++d)
      if (targets[d]->Pixels) apply(*targets[d]);
    return Refuse(!tileWarned);
  }
  if (image)
    for (CLayerData* target : targets)
      if (target->Pixels) target->UpdateThumbnail();
  PushTo(redo, from.Take(0));
  return true;
}

bool CUndoMngrEx::StepAttribute(bool redo, int32_t&, CLayerData* layer, TRectXYWH& rect) {
  if (!layer) return false;
  std::unique_ptr<CUndoData> record;
  if (!PopFrom(redo, record)) return false;
  if (record->RecordClass != ucAttribute || !IsAttributeKind(record->Kind)) return false;
  if (!UndoKindOf(record->Kind).ApplyAttribute(*record, *layer, paper_)) return false;
  record->Undone ^= 1;
  rect = BlockRect(*layer);
  PushTo(redo, std::move(record));
  return true;
}

bool CUndoMngrEx::StepListChange(bool redo, int32_t& index, CLayerData*, TRectXYWH& rect) {
  CUndoList& from = redo ? redoList_ : undoList_;
  CUndoData* record = from.Get(0);
  if (!record) return false;
  if (record->RecordClass != ucList) {
    from.FreeAt(0);
    return false;
  }
  int32_t at = index;
  TRectXYWH area;
  record->GetRect(area);
  const CUndoKind& kind = UndoKindOf(record->Kind);
  auto* own = dynamic_cast<CUndoRecord*>(record);
  const bool ok = kind.AppliedByManager() ? layers_ && kind.ApplyToLayers(*layers_, *record)
                                          : own && paper_ && paper_->StepRecord(*own, at, area);
  if (!ok) {
    // A step the document refused for memory changed nothing: the record
    // stays where it was.
    if (own && paper_ && paper_->StepRefused()) return Refuse(false);
    from.FreeAt(0);
    return false;
  }
  index = at;
  rect = area;
  PushTo(redo, from.Take(0));
  return true;
}

bool CUndoMngrEx::StepMask(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect) {
  std::unique_ptr<CUndoData> record;
  if (!PopFrom(redo, record)) return false;
  auto* own = dynamic_cast<CUndoRecord*>(record.get());
  if (record->RecordClass != ucMask || !paper_ || !own) return false;
  TRectXYWH area = layer ? BlockRect(*layer) : record->Rect;
  if (!paper_->StepRecord(*own, index, area)) return false;
  record->Undone ^= 1;
  rect = area;
  PushTo(redo, std::move(record));
  return true;
}

bool CUndoMngrEx::StepNewest(bool redo, int32_t& index, uint16_t& flags, TRectLTRB& rect) {
  refused_ = false;
  CUndoData* record = (redo ? redoList_ : undoList_).Get(0);
  if (!record) return false;
  flags = record->KindFlags();
  index = layers_ ? layers_->IndexOfSerial(record->LayerSerial) : -1;
  if (record->RecordClass != ucList && index < 0) {
    // The layer is gone: the record can never be applied.
    (redo ? redoList_ : undoList_).FreeAt(0);
    return false;
  }
  CLayerData* layer = layers_ ? layers_->Layer(index) : nullptr;
  TRectXYWH area{};
  const bool ok = Step(redo, index, layer, area);
  if (ok) {
    XYWHToLTRB(area, rect);
  } else if (!redo && !refused_) {
    // A refused step changed nothing and keeps its record; only a record
    // that failed to apply takes the history with it.
    LeaveMessage(Text(TextId::UndoFailedWarning));
    ClearAll();
  }
  return ok;
}

bool CUndoMngrEx::UndoNewest(int32_t& index, uint16_t& flags, TRectLTRB& rect) {
  return StepNewest(false, index, flags, rect);
}

bool CUndoMngrEx::RedoNewest(int32_t& index, uint16_t& flags, TRectLTRB& rect) {
  return StepNewest(true, index, flags, rect);
}

}  // namespace kp
