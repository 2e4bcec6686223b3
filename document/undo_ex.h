// CUndoMngrEx: the undo manager of a document.
//
// Every document operation that changes the picture, the layer list, a
// layer's attributes or the masks registers one record here; the document's
// undo and redo commands call UndoNewest and RedoNewest, which find the
// affected layer by serial id, apply the newest record and report what to
// refresh (the kind's flags, the layer position and the rect).
//
// Records of classes 1 to 4 (pixels, alpha bytes, reversible transforms,
// attributes) are built (Make…Undo below) and applied here, alike for
// every command. Records of classes 5 (layer list and whole document) and
// 6 (masks) are the commands' own (CUndoRecord, document/undo_record.h):
// a command makes its record, the manager keeps it and hands it to the
// document (IUndoDocument::StepRecord) at undo and redo. The visibility
// kinds 45..48, which need only the layer list, are built and applied here.
// Every record, whoever made it, is registered through Register.
//
// Memory is bounded by counting heavy records (those with tiles or of a kind
// with ufHeavy): after a push a list holds at most depth heavy records, and
// after each registration the undo list holds at most depth + the light
// allowance records in all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/undo.h"

namespace kp {

class CBlockVMTC;
class CLayerData;
class CLayerMngr;
class CMaskData;
class CUndoRecord;

// How many records beyond the depth the document's undo list may hold.
inline constexpr int32_t kUndoLightAllowance = 32;
// The undo depth of the settings ("undoMax" in "config", default 8), at
// least 0.
int32_t UndoMaxSetting();

// What the undo manager needs of its document. The document implements it.
class IUndoDocument {
 public:
  virtual ~IUndoDocument() = default;

  // Kind 17.
  virtual uint32_t BackgroundColor() const = 0;
  virtual void SetBackgroundColor(uint32_t color) = 0;
  // Kind 24: the current mask (null when none), the mask at a position
  // (null when none) and the renewal of a mask's thumbnail after it moved.
  virtual CMaskData* CurrentMask() = 0;
  virtual CMaskData* MaskAt(int32_t index) = 0;
  virtual void RenewMaskThumbnail(CMaskData& mask) = 0;

  // Steps a command's own record at undo and at redo (CUndoRecord::Step
  // tells what arrives and leaves), then does what follows every step of
  // the record's class. True hands the record to the other list (a mask
  // record with Undone turned); false frees it.
  virtual bool StepRecord(CUndoRecord& record, int32_t& index, TRectXYWH& rect) { return false; }
  // After StepRecord returned false for a class 5 record: whether the step
  // was refused for lack of memory before anything changed (having warned
  // once). The record then stays on its list and the histories are kept.
  virtual bool StepRefused() const { return false; }
};

class CUndoMngrEx : public CUndoMngr {
 public:
  // The document passes UndoMaxSetting() for both depths and
  // kUndoLightAllowance. Both lists are growable.
  CUndoMngrEx(IUndoDocument* paper, CLayerMngr* layers, int32_t undoDepth, int32_t redoDepth,
              int32_t allowance);
  ~CUndoMngrEx() override;

  IUndoDocument* Paper() const { return paper_; }
  CLayerMngr* Layers() const { return layers_; }
  // The document swapped its layer manager; returns the old one.
  CLayerMngr* SetLayers(CLayerMngr* layers);
  int32_t LightAllowance() const { return lightAllowance_; }

  // Drops the oldest undo records beyond depth + allowance.
  int32_t Trim() override;
  // The inherited copy, then the layer manager of other.
  bool AssignFrom(const CUndoMngr& other) override;
  void PushUndo(std::unique_ptr<CUndoData> record) override;
  void PushRedo(std::unique_ptr<CUndoData> record) override;
  // A growable list: while it is not empty and holds depth or more heavy
  // records, the oldest goes (off the undo list: DropOldestUndo); then the
  // record becomes the newest. A non-growable list: CUndoList::Push.
  void PushLimited(CUndoList& list, int32_t depth, std::unique_ptr<CUndoData> record);
  // New depths (both 0 when undoDepth ≤ 0; the redo depth at most the undo
  // depth). Each list keeps what fits its depth: nothing at depth 0,
  // otherwise at most depth heavy records and depth + the allowance in all,
  // the oldest going first. True when either depth changed.
  bool SetDepth(int32_t undoDepth, int32_t redoDepth);
  // The newest record, left in the list (null and false when empty).
  bool PeekUndo(CUndoData*& record) const;
  bool PeekRedo(CUndoData*& record) const;
  bool DropNewestUndo() { return undoList_.FreeAt(0); }
  bool DropNewestRedo() { return redoList_.FreeAt(0); }

  // ---- registration ----
  // Each pushes one record, trims the undo list and forgets the redo list,
  // and returns true; false when undo is disabled, the kind is not of the
  // registration's class, or a record cannot be made (out of memory warns).
  // What the caller hands over moves in only on true.

  // Class 1: a backup of the layer's tiles (kind 6: the filters' backup)
  // handed over. rect is the rect of the block the backup covers.
  bool RegisterBackup(int32_t index, int32_t serial, uint8_t kind, const TRectXYWH& rect,
                      std::unique_ptr<CBlockVMTC>& block);
  // Classes 1, 2 and 3, before the change: the tiles of the rect (class 1),
  // the alpha bytes of the rect (class 2), or nothing but the rect (class 3,
  // a transform that is its own inverse; kinds 12..15 then transform every
  // layer of the document at undo).
  bool SaveLayerRect(CLayerData& layer, const TRectXYWH& rect, uint8_t kind);
  // Kinds 12..15 registered by a transform of some layers only: undo and
  // redo transform exactly the layers named by serial id.
  bool SaveLayersTransform(CLayerData& layer, const TRectXYWH& rect, uint8_t kind,
                           std::vector<int32_t> layerSerials);
  // Class 4, kinds 18..24 and 26 (value, value2 as the command passes them):
  // the layer's old value and the new one.
  bool SaveLayerAttribute(CLayerData& layer, int32_t value, uint8_t kind, int32_t value2);
  // Kind 17: the document's background colour before it becomes newColor;
  // the record names the current layer.
  bool SaveBackgroundColor(uint32_t newColor);
  // Kind 25: the layer's name before and after a rename.
  bool SaveLayerName(CLayerData& layer, std::string oldName, std::string newName);
  // Any record made whole beforehand (Make…Undo below, or a command's own
  // record): its class must be its kind's, and a record of classes 5 and 6
  // must be a command's own (CUndoRecord). On true the manager owns it and
  // record is empty; on false record stays with the caller, objects inside.
  bool Register(std::unique_ptr<CUndoData>& record);
  // Kinds 45..48, before the visibility of several layers changes: the
  // visible flags of every layer. layerIndex names the layer to show;
  // value2 and value3 are kept in ValueC and ValueD.
  bool RegisterVisibility(uint8_t kind, int32_t layerIndex, int32_t value2, int32_t value3);

  // Test seam: a registration of a kind for which the filter returns false
  // is refused as if its memory could not be had (with the warning).
  using RegisterFilter = std::function<bool(uint8_t kind)>;
  void SetRegisterFilter(RegisterFilter filter) { registerFilter_ = std::move(filter); }

  // ---- undo and redo ----
  // Applies the newest undo record by its class to layer (found by the
  // record's serial id; null for a list record whose layer is gone); the
  // record goes to the redo list. index receives the position to show, rect
  // the rect to refresh (x, y, w, h). A record that cannot be applied is
  // freed and the result is false.
  bool Undo(int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool Redo(int32_t& index, CLayerData* layer, TRectXYWH& rect);
  // The document's undo: the newest record is applied; flags receive its
  // kind's flags, index the position of its layer (or the position to
  // show), rect the rect to refresh (left, top, right, bottom). A record
  // whose layer is gone (not class 5) is dropped silently (false). When the
  // record cannot be applied, the failure warning is shown and both lists
  // are cleared. A step refused for lack of memory (LastStepRefused) has
  // shown its own warning and changed nothing.
  bool UndoNewest(int32_t& index, uint16_t& flags, TRectLTRB& rect);
  // The document's redo: the same from the redo list; a failure returns
  // false without a message and clears nothing.
  bool RedoNewest(int32_t& index, uint16_t& flags, TRectLTRB& rect);

 private:
  bool Step(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool StepNewest(bool redo, int32_t& index, uint16_t& flags, TRectLTRB& rect);
  bool PopFrom(bool redo, std::unique_ptr<CUndoData>& record) {
    return redo ? PopRedo(record) : PopUndo(record);
  }
  void PushTo(bool redo, std::unique_ptr<CUndoData> record) {
    if (redo)
      PushUndo(std::move(record));
    else
      PushRedo(std::move(record));
  }
  // Push, trim, forget the redo list.
  void Commit(std::unique_ptr<CUndoData> record);
  // A list cut to what fits a depth (SetDepth).
  void FitList(CUndoList& list, int32_t depth);
  bool RegisterAttribute(CLayerData& layer, std::unique_ptr<CUndoData> record);
  bool SavePixels(CLayerData& layer, const TRectXYWH& rect, uint8_t kind);
  bool SaveAlpha(CLayerData& layer, const TRectXYWH& rect, uint8_t kind);
  bool SaveTransformRect(CLayerData& layer, const TRectXYWH& rect, uint8_t kind);
  bool SaveTransform(CLayerData& layer, const TRectXYWH& rect, uint8_t kind,
                     std::vector<int32_t> layerSerials);

  // What the manager does with the records of a class: the registration
  // before a change of a rect of a layer (SaveLayerRect; null: the class
  // does not register so) and the step (null: the record cannot be
  // applied). One row per class, in the order of TUndoClass.
  struct TClassSteps {
    bool needsPixels;  // the step needs the layer's pixels
    bool (CUndoMngrEx::*save)(CLayerData& layer, const TRectXYWH& rect, uint8_t kind);
    bool (CUndoMngrEx::*step)(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  };
  static const TClassSteps& ClassSteps(uint8_t recordClass);

  bool StepPixels(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool StepAlpha(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool StepTransform(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool StepAttribute(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool StepListChange(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);
  bool StepMask(bool redo, int32_t& index, CLayerData* layer, TRectXYWH& rect);

  // The test seam's refusal (warned); false when the kind may register.
  bool SeamRefuses(uint8_t kind) const;

  IUndoDocument* paper_;
  CLayerMngr* layers_;
  int32_t lightAllowance_;
  RegisterFilter registerFilter_;
};

// The records the manager applies alike for every command, made whole
// before they are registered (Register). Each is null when the kind is not
// one the record can hold or what it names is missing; std::bad_alloc when
// its memory cannot be had.
//
// Class 4, kinds 18..24 and 26 (value, value2 as the command passes them):
// the layer's old value and the new one; document answers the current
// mask of kind 24.
std::unique_ptr<CUndoData> MakeAttributeUndo(CLayerData& layer, uint8_t kind, int32_t value,
                                             int32_t value2, IUndoDocument* document);
// Kind 17: the document's background colour before and after; the record
// names the current layer.
std::unique_ptr<CUndoData> MakeBackgroundUndo(const CLayerData& current, uint32_t oldColour,
                                              uint32_t newColour);
// Kind 25: the layer's name before and after a rename.
std::unique_ptr<CUndoData> MakeLayerNameUndo(const CLayerData& layer, std::string oldName,
                                             std::string newName);
// Kinds 45..48, before the visibility of several layers changes: the
// visible flags of every layer. layerIndex names the layer to show; value2
// and value3 are kept in ValueC and ValueD.
std::unique_ptr<CUndoData> MakeVisibilityUndo(const CLayerMngr& layers, uint8_t kind,
                                              int32_t layerIndex, int32_t value2, int32_t value3);
// Class 1: a backup of a layer's tiles handed over (kind 6: the filters'
// backup); rect is the rect of the block the backup covers. The record
// takes the block once it is made; a refused registration leaves it in the
// record's Tiles.
std::unique_ptr<CUndoData> MakeBackupUndo(int32_t index, int32_t serial, uint8_t kind,
                                          const TRectXYWH& rect,
                                          std::unique_ptr<CBlockVMTC>& block);
// Kinds 12..15 of a transform of the layers named by serial id (none named:
// nothing changed, no record).
std::unique_ptr<CUndoData> MakeLayersTransformUndo(const CLayerData& layer, const TRectXYWH& rect,
                                                   uint8_t kind, std::vector<int32_t> layerSerials);

// Applies a reversible transform (kinds 7..11; 12..15 act as 7..10) to a
// rect of a layer's block and moves its window to match: the kind's
// object does it. The document's flip, invert and rotate commands use it
// too. False for another kind or when the block operation fails (the window
// then stays).
bool ApplyLayerTransform(CLayerData& layer, uint8_t kind, CBlockVMTC& block, const TRectXYWH& rect);

}  // namespace kp
