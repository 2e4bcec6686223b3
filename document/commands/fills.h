// The fills of a layer: the whole block with a colour or the gradation, the
// selection with a colour, the rectangle, polygon and ellipse; and the alpha
// fills.
//
// Each fills pixels of one layer through RunRecorded: the fill is first
// computed into the work image while the layer keeps its old pixels (the
// command's Prepare part); then the packet, the undo record over what
// changed, and the write-back. A fill that fails therefore leaves neither a
// step nor an undo record behind. Points and rects are block coordinates
// of the layer. The layer being filled is the current one meanwhile, since
// the painting engine takes the selection's placement and the alpha
// protection from it. Replayed, the work image holds the packet's layer
// first.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

class TFlowImage;

// The older stream's fill of a layer with a colour: with alpha layers and a
// current stroke that keeps alpha (the window's own stroke while an older
// stream plays), only R, G, B change; otherwise the colour at alpha 255. The
// work image is loaded again from the block. Not recorded.
bool FillLayerColor(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex,
                    uint32_t colour);

// The whole block with a colour: (6, 0) with the colour, kind 1 over the
// block when undo is set. The stroke's colour is the fill's meanwhile.
class CFillLayerCommand final : public IDocumentCommand {
 public:
  CFillLayerCommand(int32_t layerIndex, uint32_t colour, bool undo)
      : layerIndex_(layerIndex), colour_(colour), undo_(undo) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  uint32_t colour_;
  bool undo_;
  bool replayed_ = false;
};

// The selection filled with a colour: the whole block through the current
// mask, tones off; (6, 5) with the colour, kind 1 when recording. False
// without a selection in use.
class CFillSelectionCommand final : public IDocumentCommand {
 public:
  CFillSelectionCommand(int32_t layerIndex, uint32_t colour)
      : layerIndex_(layerIndex), colour_(colour) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  uint32_t colour_;
  bool replayed_ = false;
};

// The gradation line from start to end (16.16); unless lineOnly, the whole
// block filled with the gradation (the stroke uses it meanwhile): (6, 2)
// with both points, kind 1 when recording. The packet carries whole pixels,
// so a recorded fill draws with its points rounded to them. Records below
// 2.82 and of 2.98 and 2.99 fill from the stroke's second colour to its
// paint colour, whatever stops they hold.
class CGradationFillCommand final : public IDocumentCommand {
 public:
  CGradationFillCommand(int32_t layerIndex, const TFloatPoint& start, const TFloatPoint& end,
                        bool lineOnly)
      : layerIndex_(layerIndex), start_(start), end_(end), lineOnly_(lineOnly) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  bool Fill(const TDocumentParts& doc, const TCommandContext& context);

  int32_t layerIndex_;
  TFloatPoint start_, end_;
  bool lineOnly_;
  bool replayed_ = false;
};

// The shapes with the stroke's settings: the rectangle (6, 1) and kind 1
// when undo is set; the polygon (6, 4) (3 points at least, the caller's,
// read while the command runs) and the ellipse (6, 6), kind 1 when
// recording. The ellipse's option (the edge slopes follow the whole
// ellipse) is 1 when recorded: its packet does not carry it; the older
// ellipse (6, 3) replays with the option only in records above 3.05.
class CFillRectCommand final : public IDocumentCommand {
 public:
  CFillRectCommand(int32_t layerIndex, const TPoint& corner1, const TPoint& corner2, bool undo)
      : layerIndex_(layerIndex), corner1_(corner1), corner2_(corner2), undo_(undo) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  TPoint corner1_, corner2_;
  bool undo_;
  bool replayed_ = false;
};

class CFillPolygonCommand final : public IDocumentCommand {
 public:
  CFillPolygonCommand(int32_t layerIndex, const TPoint* points, int32_t count)
      : layerIndex_(layerIndex), points_(points), count_(count) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  const TPoint* points_;
  int32_t count_;
  std::vector<TPoint> ownPoints_;
  bool replayed_ = false;
};

class CFillEllipseCommand final : public IDocumentCommand {
 public:
  CFillEllipseCommand(int32_t layerIndex, uint8_t option, const TPoint& corner1,
                      const TPoint& corner2)
      : layerIndex_(layerIndex), option_(option), corner1_(corner1), corner2_(corner2) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      FillCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  uint8_t option_;
  TPoint corner1_, corner2_;
  bool replayed_ = false;
  bool optionByVersion_ = false;
};

// The alpha fills over the whole block: every alpha := alpha ((4, 24), kind
// 16), 255 − alpha ((4, 25), kind 11), or the mask's value where it covers
// the block and 0 elsewhere (the mask at maskIndex, −1 the current one;
// (10, 21), kind 16).
class CLayerAlphaCommand final : public IDocumentCommand {
 public:
  static CLayerAlphaCommand Fill(int32_t layerIndex, uint8_t alpha) {
    return {TAlpha::kFill, layerIndex, alpha, -1};
  }
  static CLayerAlphaCommand Invert(int32_t layerIndex) {
    return {TAlpha::kInvert, layerIndex, 0, -1};
  }
  static CLayerAlphaCommand FromSelection(int32_t layerIndex, int32_t maskIndex) {
    return {TAlpha::kFromSelection, layerIndex, 0, maskIndex};
  }
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  static std::unique_ptr<IDocumentCommand> FromMaskPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kind_ == TAlpha::kFromSelection ? uint32_t{kChangesCurrentMask} : uint32_t{kChangesLayerList};
  }

 private:
  enum class TAlpha : uint8_t { kFill, kInvert, kFromSelection };
  CLayerAlphaCommand(TAlpha kind, int32_t layerIndex, uint8_t alpha, int32_t maskIndex)
      : kind_(kind), layerIndex_(layerIndex), alpha_(alpha), maskIndex_(maskIndex) {}

  TAlpha kind_;
  int32_t layerIndex_;
  uint8_t alpha_;
  int32_t maskIndex_;
};

}  // namespace kp
