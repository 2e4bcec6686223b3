// The commands of coverage: the seed fills' sampling, the bucket fill and
// the magic wand, the coverage they paint or select, the committed text and
// the colour range.
//
// The coverage commands apply whatever coverage the work channel holds, so
// the player hands in the coverage a packet carries (13, code): checked
// against the layer's block or the area it names, unpacked and laid into
// the channel before the command runs. Coverage outside the block or the
// area it names is refused, never clipped into another place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "document/color_mask.h"
#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/paper_types.h"
#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

class CMaskData;
class TFlowImage;
struct TCoveragePacket;

// The seed fills into the work channel (cleared first), within the layer's
// canvas window and, given a mask with content, where it is not empty.
// Graded coverage 1..255 finished hard or soft-rimmed; a span stack that
// runs out warns and leaves the coverage as the engine had it. False when
// nothing was covered (the seed outside the window too). SeedFillLayer
// samples the layer's block (block coordinates); SeedFillMerged the
// visible layers composed into the work image over bounds (the seed still
// in block coordinates, the coverage in the composite's: canvas point
// (x, y) at (x − bounds.l, y − bounds.t)).
bool SeedFillLayer(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex,
                   const TPoint& seed, int32_t tolerance, bool antiAlias, const CMaskData* mask);
bool SeedFillMerged(const TDocumentParts& doc, TFlowImage& flow, int32_t layerIndex,
                    TRectLTRB& bounds, const TPoint& seed, int32_t tolerance, bool antiAlias,
                    const CMaskData* mask);
// The work image's channel combined into the current mask by the mode
// (kCombine*; the caller's, from the keys held), placed like the current
// layer's block (the text tool); no event, kind 56 when undo is set. The
// channel is cleared afterwards.
bool SelectFromChannel(const TDocumentParts& doc, TFlowImage& flow, bool undo, uint8_t mode = 0);

// The bucket fill: the region around the seed (the "fillLimit" tolerance,
// on the composite with "fillTarget", inside the current selection) painted
// with the stroke's colour or gradation, or erased toward the layer's
// neutral colour; through the coverage it paints (CPaintCoverageCommand),
// enlarged when the composite is larger than the layer's block.
class CBucketFillCommand final : public IDocumentCommand {
 public:
  CBucketFillCommand(int32_t layerIndex, const TPoint& seed, bool antiAlias, bool erase)
      : layerIndex_(layerIndex), seed_(seed), antiAlias_(antiAlias), erase_(erase) {}
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  TPoint seed_;
  bool antiAlias_, erase_;
};

// The magic wand: the region around the seed ("wandLimit", on the composite
// with "wandTarget", which then stays in the work image) made the selection
// by the combine mode, through the coverage it selects
// (CSelectCoverageCommand::At).
class CMagicWandCommand final : public IDocumentCommand {
 public:
  CMagicWandCommand(int32_t layerIndex, const TPoint& seed, uint8_t mode, bool antiAlias)
      : layerIndex_(layerIndex), seed_(seed), mode_(mode), antiAlias_(antiAlias) {}
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_;
  TPoint seed_;
  uint8_t mode_;
  bool antiAlias_;
};

// What the painted and the selected coverage share: the layer, the seed
// and the smoothing, for the placed forms the offset and the size of the
// area the coverage belongs to, and for a replay the packet whose coverage
// is laid into the work channel before the command applies it.
class CCoverageCommand : public IDocumentCommand {
 public:
  ~CCoverageCommand() override;
  CCoverageCommand(CCoverageCommand&&) noexcept;
  bool Run(const TDocumentParts& doc, const TCommandContext& context) final;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const final;
  // The player shows what it painted or selected as the layer's pixels.
  uint32_t Changes() const final { return kChangesLayerPixels; }

 protected:
  CCoverageCommand(int32_t layerIndex, const TPoint& seed, bool antiAlias);
  // The placed form: coverage of size whose pixel (0, 0) lies at canvas
  // (−offset.x, −offset.y).
  void Place(const TPoint& offset, const TRasterSize& size);
  // The command make builds from a decoded packet (the placed form's when
  // placed), carrying that packet; null for bytes its codec refuses.
  template <class TMake>
  static std::unique_ptr<IDocumentCommand> FromCoverage(std::span<const uint8_t> bytes, bool placed,
                                                        TMake make);
  // The coverage in the work channel applied; offset and size are null
  // unless placed.
  virtual bool Apply(const TDocumentParts& doc, const TCommandContext& context,
                     const TPoint* offset, const TRasterSize* size) = 0;
  // The packet's code, of the placed form or not.
  virtual CoverageCode Code(bool placed) const = 0;
  // The combine mode into the selection, kNotCombined for painted coverage.
  static constexpr uint8_t kNotCombined = 0xFF;
  virtual uint8_t Combine() const = 0;

  int32_t layerIndex_;
  TPoint seed_;
  bool antiAlias_;

 private:
  std::optional<TPoint> offset_;
  TRasterSize size_{};
  std::unique_ptr<TCoveragePacket> packet_;
};

// The coverage in the work channel (block coordinates) applied to the layer:
// (13, 0) to paint, (13, 4) to erase, kind 1 over its bounds. Refused
// (false, nothing changed) without coverage or with coverage outside the
// block. The work image is reloaded from the layer afterwards on every
// path. Enlarged: the placed form; the layer is first replaced by a copy
// with a block of that size (its old block inside it), kind 36 holding the
// former layer; (13, 2) to paint, (13, 5) to erase, with the seed, the
// offset and the size. Refused for a size past the tiled-image limit, an
// old block or canvas window that does not lie inside it, or coverage
// outside it.
class CPaintCoverageCommand final : public CCoverageCommand {
 public:
  CPaintCoverageCommand(int32_t layerIndex, const TPoint& seed, bool antiAlias, bool erase)
      : CCoverageCommand(layerIndex, seed, antiAlias), erase_(erase) {}
  static CPaintCoverageCommand Enlarged(int32_t layerIndex, const TPoint& seed,
                                        const TPoint& offset, const TRasterSize& size,
                                        bool antiAlias, bool erase);
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      CoverageCode code);

 private:
  bool Apply(const TDocumentParts& doc, const TCommandContext& context, const TPoint* offset,
             const TRasterSize* size) override;
  CoverageCode Code(bool placed) const override;
  uint8_t Combine() const override { return kNotCombined; }

  bool erase_;
};

// The coverage in the work channel combined into the current mask by mode,
// placed like the layer's block ((13, 1)) or as the coverage of the
// enlarged paint (At: (13, 3) with the seed, offset and size); kind 56
// holding the former mask, after the change. Selection use and outline on.
// Refused for coverage outside the area.
class CSelectCoverageCommand final : public CCoverageCommand {
 public:
  CSelectCoverageCommand(int32_t layerIndex, const TPoint& seed, uint8_t mode, bool antiAlias)
      : CCoverageCommand(layerIndex, seed, antiAlias), mode_(mode) {}
  static CSelectCoverageCommand At(int32_t layerIndex, const TPoint& seed, const TPoint& offset,
                                   const TRasterSize& size, uint8_t mode, bool antiAlias);
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      CoverageCode code);

 private:
  bool Apply(const TDocumentParts& doc, const TCommandContext& context, const TPoint* offset,
             const TRasterSize* size) override;
  CoverageCode Code(bool placed) const override;
  uint8_t Combine() const override { return mode_; }

  uint8_t mode_;
};

// Text committed from its coverage in the work channel (block coordinates
// of the layer): drawn with the stroke's colour, or the gradation when it
// uses one, at its opacity through the mask and tone ((13, 16), kind 1 over
// the coverage's bounds), or combined into the current mask by mode ((13,
// 17), kind 56). One step: the text settings (0, 32), the font name (0, 33)
// and the coverage packet, from text; recording needs text. The channel is
// cleared and the work image shows the layer again afterwards. Replayed,
// the text is drawn with the replay's stroke on the current layer.
class CCommitTextCommand final : public IDocumentCommand {
 public:
  CCommitTextCommand(int32_t layerIndex, bool asSelection, uint8_t mode, const TTextRecord* text);
  ~CCommitTextCommand() override;
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      CoverageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  // Text taken as the selection changes the current mask, drawn text the
  // layer's pixels.
  uint32_t Changes() const override {
    return asSelection_ ? kChangesCurrentMask : kChangesLayerPixels;
  }

 private:
  int32_t layerIndex_;
  bool asSelection_;
  uint8_t mode_;
  const TTextRecord* text_;
  std::unique_ptr<TCoveragePacket> packet_;
};

// The colour-range selection of the layer (target 0) or the displayed image
// (target 1) inside the current selection, at full resolution
// (document/color_mask.h); nothing selected changes nothing (true). False
// for values that cannot be applied. The built channel becomes the mask (at
// the canvas origin for target 1, placed like the layer's block for target
// 0); recorded as (0, 136) with the parameter record and the list, then
// (13, 32) with the channel. Replayed, the list and the parameters are
// those of the record's last colour-range packet.
class CColourRangeCommand final : public IDocumentCommand {
 public:
  CColourRangeCommand(int32_t layerIndex, std::span<const TColorRangeEntry> list,
                      const TColorRangeParams& params, int32_t maskIndex);
  ~CColourRangeCommand() override;
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
  std::span<const TColorRangeEntry> list_;
  TColorRangeParams params_;
  int32_t maskIndex_;
  std::unique_ptr<TCoveragePacket> packet_;
};

}  // namespace kp
