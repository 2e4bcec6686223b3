// TPaperMaskCommands: the commands of the document's mask list (select, new,
// from a layer, duplicate, delete, rename, move, combine, trim) and the
// steps the mask commands share. TPaper is one; the commands work on its
// members.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/command_context.h"
#include "document/paper_types.h"

namespace kp {

class CMaskData;
class CUndoData;
class TPaper;

class TPaperMaskCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperMaskCommands& Of(TPaper& paper);

  // ---- the mask list ----
  // layerIndex names the current layer for the packet and the record; a
  // mask index of −1 is the current mask.
  bool SelectMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  bool NewMask(const TCommandContext& context, int32_t layerIndex, int32_t position);
  // Source kind 0: the darkness of the layer's pixels, 1: its alpha.
  bool NewMaskFromLayer(const TCommandContext& context, int32_t layerIndex, int32_t position,
                        int32_t sourceKind);
  bool DuplicateMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  bool DeleteMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);
  bool RenameMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex,
                  const std::string& name);
  bool MoveMask(const TCommandContext& context, int32_t layerIndex, int32_t target,
                int32_t maskIndex);
  bool CombineMasks(const TCommandContext& context, int32_t layerIndex, int32_t target,
                    int32_t source, uint8_t mode);
  bool TrimMask(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);

 protected:
  TPaperMaskCommands() = default;
  ~TPaperMaskCommands() = default;

  // The steps every command that changes a mask shares (the selection's
  // and the fills' too).
  void FinishMaskChange(int32_t maskIndex);
  std::unique_ptr<CUndoData> MaskRecord(int32_t layerIndex, uint8_t kind, int32_t valueA,
                                        int32_t valueB, int32_t valueC, int32_t valueD);
  bool RegisterMaskRecord(std::unique_ptr<CUndoData> record, std::unique_ptr<CMaskData>* mask);
  // The command's undo for a new content of mask maskIndex: a mask-content
  // record registered after the change, holding the old mask (before: the
  // mask current before the command); refused, the old mask goes back.
  void UndoMaskContentAfterApply(TRecordedCommand& run, int32_t layerIndex, int32_t maskIndex,
                                 int32_t before, std::unique_ptr<CMaskData>& old);

 private:
  TPaper& Paper();
};

}  // namespace kp
