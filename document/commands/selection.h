// The selection's commands: the shapes, select all, cancel, invert, the two
// flags, moving, growing and shrinking, a layer from the selection and the
// cut.
//
// Each changes the current mask (or the one at maskIndex, −1 the current)
// and, recorded, writes its mask packet (10, code) and registers the former
// mask (kind 56) after the change; it takes the change back exactly when
// the record is refused. Refused checks return false with nothing changed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class TChannel;
class TStroke;

// Kind 59: the mask at a position (its whole serial id) inverted in place;
// the step inverts it again.
class CInvertMaskUndo final : public CUndoRecord {
 public:
  CInvertMaskUndo(const CLayerData& layer, int32_t position, int32_t serial);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  int32_t position_, serial_;
};

// Kind 60: the content of the mask at a position (its whole serial id)
// moved by an offset.
class CShiftMaskUndo final : public CUndoRecord {
 public:
  CShiftMaskUndo(const CLayerData& layer, int32_t position, int32_t serial, TPoint offset);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  int32_t position_, serial_;
  TPoint offset_;
};

// Kind 61: the two selection flags before and after, each pair packed as
// the outline shown (low 16 bits) and the selection used (high 16 bits).
class CSelectionFlagsUndo final : public CUndoRecord {
 public:
  CSelectionFlagsUndo(const CLayerData& layer, int32_t before, int32_t after);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  int32_t apply_, other_;  // the pair the next step applies, and the other
};

// Kind 37: a layer made of the selection's part of a source layer, put in
// at a position, the source keeping (or losing) that part's alpha. The
// step takes the new layer (its whole serial id) out or puts it back, and
// exchanges the source's alpha with the bytes held (Data, the source's
// block size).
class CLayerFromSelectionUndo final : public CUndoRecord {
 public:
  CLayerFromSelectionUndo(const CLayerData& source, int32_t position, int32_t madeSerial);
  ~CLayerFromSelectionUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

 private:
  int32_t position_, madeSerial_;
  std::unique_ptr<CLayerData> made_;  // while undone
};

// The selection flags of the document, not recorded: selection use and
// outline display with the outline rebuilt over the canvas and the window
// invalidated; or one of them.
void SetSelectionFlags(const TDocumentParts& doc, bool enabled, bool outlineShown);
void SetSelectionEnabled(const TDocumentParts& doc, bool value);
void SetShowSelectionOutline(const TDocumentParts& doc, bool value);

// The mask at maskIndex replaced by a built channel placed at offset; (10,
// 25) when expand, else (10, 26), with 0 and option × 65536 + n.
// The packet (10, 25) or (10, 26) of a mask grown or shrunk by n.
TCommandPacket ResizeMaskPacket(bool expand, int32_t layerIndex, int32_t maskIndex,
                                uint16_t option, int32_t n);
bool ApplyMaskChannel(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                      const TChannel& channel, int32_t layerIndex, const TPoint& offset,
                      uint16_t option, int32_t n, int32_t maskIndex, bool expand);

// The shapes, filled into the work channel (anti-aliased, the stroke's
// opacity taken as 1 meanwhile) over the layer's block and combined into
// the current mask by the mode (kCombine*): (10, 16) the rectangle, (10,
// 18) the polygon (3 points at least), (10, 19) the ellipse. The ellipse's
// option (the edge slopes follow the whole ellipse) is 1 when recorded: its
// packet does not carry it. A polygon's points are the caller's, read while
// the command runs.
class CSelectShapeCommand final : public IDocumentCommand {
 public:
  static CSelectShapeCommand Rect(int32_t layerIndex, const TPoint& corner1, const TPoint& corner2,
                                  uint8_t mode);
  static CSelectShapeCommand Ellipse(int32_t layerIndex, uint8_t option, const TPoint& corner1,
                                     const TPoint& corner2, uint8_t mode);
  static CSelectShapeCommand Polygon(int32_t layerIndex, const TPoint* points, int32_t count,
                                     uint8_t mode);
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      MaskCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  CSelectShapeCommand(MaskCode code, int32_t layerIndex, uint8_t mode)
      : code_(code), layerIndex_(layerIndex), mode_(mode) {}
  int32_t FillShape(const TDocumentParts& doc, TStroke& stroke, TChannel& channel,
                    TRectXYWH& bounds) const;

  MaskCode code_;
  int32_t layerIndex_;
  uint8_t mode_;
  uint8_t option_ = 1;
  TPoint corner1_{}, corner2_{};
  const TPoint* points_ = nullptr;
  int32_t count_ = 0;
  std::vector<TPoint> ownPoints_;
};

// (10, 20): the layer's whole block (beyond the canvas too).
class CSelectAllCommand final : public IDocumentCommand {
 public:
  explicit CSelectAllCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_;
};

// (10, 1): the current mask replaced by an empty one of its name. Run
// without recording (playback) it discards the undo history, as it does
// when the mask cannot be replaced.
class CCancelSelectionCommand final : public IDocumentCommand {
 public:
  explicit CCancelSelectionCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_;
};

// (10, 3): in place (kind 59) or into a channel that covers the canvas
// (kind 56).
class CInvertSelectionCommand final : public IDocumentCommand {
 public:
  explicit CInvertSelectionCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_;
};

// The flag of the current mask's document set, recorded (also without a
// mask) as (10, 13) the outline shown or (10, 14) the selection used, with
// the new and the old flag pair (enabled × 65536 + outline), kind 61. Run
// answers the flag as it is afterwards (a replayed packet: true).
class CSelectionFlagCommand final : public IDocumentCommand {
 public:
  static CSelectionFlagCommand Outline(bool value) { return {false, value}; }
  static CSelectionFlagCommand Use(bool value) { return {true, value}; }
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      MaskCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  CSelectionFlagCommand(bool useFlag, bool value) : useFlag_(useFlag), value_(value) {}

  // The new and the old flag pair the command records on the document.
  void Pairs(const TPaperState& state, uint8_t& enabled, uint8_t& outline, int32_t& newPair,
             int32_t& oldPair) const;

  bool useFlag_, value_;
  bool replayed_ = false;
  // A replayed packet's values, as recorded.
  uint32_t recordedNew_ = 0, recordedOld_ = 0;
};

// (10, 8), kind 60: the current mask's content moved by offset on the
// canvas. Nothing for (0, 0).
class COffsetMaskCommand final : public IDocumentCommand {
 public:
  explicit COffsetMaskCommand(const TPoint& offset) : offset_(offset) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  TPoint offset_;
};

// The mask grown or shrunk by one pixel (3 × 3): the channel grows by a
// pixel on each side the content touches, which keeps its place (10, 10)
// with 1; in place, keeping the channel's size and offset, with 0.
class CInflateMaskCommand final : public IDocumentCommand {
 public:
  CInflateMaskCommand(int32_t layerIndex, int32_t maskIndex, bool grow, bool inPlace)
      : layerIndex_(layerIndex), maskIndex_(maskIndex), grow_(grow), inPlace_(inPlace) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
  bool grow_, inPlace_;
};

// A new layer above holding the selected part of the layer; unless
// keepSource, the part is cut out of the layer by the erase mode (0 as a
// cut, 1 scaled). The new layer is in the list before the source is cut,
// and a failure leaves both as they were. (10, 11) for erase mode 0, (10,
// 24) with the erase mode and the keep flag; kind 37.
class CLayerFromSelectionCommand final : public IDocumentCommand {
 public:
  CLayerFromSelectionCommand(int32_t layerIndex, int32_t maskIndex, uint8_t eraseMode,
                             bool keepSource)
      : layerIndex_(layerIndex),
        maskIndex_(maskIndex),
        eraseMode_(eraseMode),
        keepSource_(keepSource) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      MaskCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
  uint8_t eraseMode_;
  bool keepSource_;
};

// The selected part of the layer goes to the clipboard (through the window)
// and is cut out of the layer as erase mode 0 does; (4, 9) with the mask
// index, alpha kind 16 over the block. Needs selection use on and a mask
// that meets the layer's block. A replay (a context that does not record)
// cuts without the clipboard: the record's result must not depend on it.
class CCutSelectionCommand final : public IDocumentCommand {
 public:
  CCutSelectionCommand(int32_t layerIndex, int32_t maskIndex)
      : layerIndex_(layerIndex), maskIndex_(maskIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_, maskIndex_;
};

// The mask grown (expand) or shrunk by n = 1..32 pixels over an octagon
// (document/mask_expand.h); option only travels in the packet. (10, 25) /
// (10, 26) with 0 and option × 65536 + n.
class CResizeMaskCommand final : public IDocumentCommand {
 public:
  CResizeMaskCommand(int32_t layerIndex, int32_t maskIndex, uint16_t option, int32_t n, bool expand)
      : layerIndex_(layerIndex), maskIndex_(maskIndex), option_(option), n_(n), expand_(expand) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      MaskCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
  uint16_t option_;
  int32_t n_;
  bool expand_;
};

}  // namespace kp
