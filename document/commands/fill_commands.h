// TPaperFillCommands: the document's fills (a layer with a colour or the
// gradation, the rectangle, polygon and ellipse fills, the alpha fills, the
// seed fills, the bucket fill and the coverage it paints, the magic wand
// and the coverage it selects, the text's coverage). TPaper is one; the
// commands work on its members.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "document/command_context.h"
#include "document/paper_types.h"
#include "events/packet_codes.h"
#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CEventMngr;
class CFillMngr;
class CLayerData;
class CMaskData;
class TFlowImage;
class TPaper;
class TStroke;

class TPaperFillCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperFillCommands& Of(TPaper& paper);

  // ---- fills ----
  // Each fills pixels of one layer through RunRecorded: the fill is first
  // computed into the work image (or its channel) while the layer keeps its
  // old pixels; then the packet, the undo record over what changed, and the
  // write-back. A fill that fails changes and records nothing. Points and
  // rects are block coordinates of the layer.
  //
  // The whole block with a colour: (6, 0) with the colour, kind 1 over the
  // block when undo is set. The stroke's colour is the fill's meanwhile.
  bool FillLayer(const TCommandContext& context, int32_t layerIndex, uint32_t colour, bool undo);
  // The gradation line from start to end (16.16); unless lineOnly, the
  // whole block filled with the gradation (the stroke uses it meanwhile):
  // (6, 2) with both points, kind 1 when recording. The packet carries whole
  // pixels, so a recorded fill draws with its points rounded to them.
  bool GradationFill(const TCommandContext& context, int32_t layerIndex, const TFloatPoint& start,
                     const TFloatPoint& end, bool lineOnly);
  // The shapes with the stroke's settings: (6, 1) and kind 1 when undo is
  // set; (6, 4) (3 points at least) and (6, 6), kind 1 when recording. The
  // ellipse's option (the edge slopes follow the whole ellipse) is 1 when
  // recorded: its packet does not carry it.
  bool FillRectArea(const TCommandContext& context, int32_t layerIndex, const TPoint& corner1,
                    const TPoint& corner2, bool undo);
  bool FillPolygonArea(const TCommandContext& context, int32_t layerIndex, const TPoint* points,
                       int32_t count);
  bool FillEllipseArea(const TCommandContext& context, int32_t layerIndex, uint8_t option,
                       const TPoint& corner1, const TPoint& corner2);
  // The alpha fills over the whole block: every alpha := alpha ((4, 24),
  // kind 16), 255 − alpha ((4, 25), kind 11), or the mask's value where it
  // covers the block and 0 elsewhere (the mask at maskIndex, −1 the current
  // one; (10, 21), kind 16).
  bool SetLayerAlpha(const TCommandContext& context, int32_t layerIndex, uint8_t alpha);
  bool InvertLayerAlpha(const TCommandContext& context, int32_t layerIndex);
  bool SelectionToLayerAlpha(const TCommandContext& context, int32_t layerIndex, int32_t maskIndex);

  // The seed fills into the work channel (cleared first), within the
  // layer's canvas window and, given a mask with content, where it is not
  // empty. Graded coverage 1..255 finished hard or soft-rimmed; a span
  // stack that runs out warns and leaves the coverage as the engine had it.
  // False when nothing was covered (the seed outside the window too).
  // SeedFillLayer samples the layer's block (block coordinates);
  // SeedFillMerged the visible layers composed into the work image over
  // bounds (the seed still in block coordinates, the coverage in the
  // composite's: canvas point (x, y) at (x − bounds.l, y − bounds.t)).
  bool SeedFillLayer(TFlowImage& flow, int32_t layerIndex, const TPoint& seed,
                     int32_t tolerance, bool antiAlias, const CMaskData* mask);
  bool SeedFillMerged(TFlowImage& flow, int32_t layerIndex, TRectLTRB& bounds, const TPoint& seed,
                      int32_t tolerance, bool antiAlias, const CMaskData* mask);
  // The bucket fill: the region around the seed (the "fillLimit" tolerance,
  // on the composite with "fillTarget", inside the current selection)
  // painted with the stroke's colour or gradation, or erased toward the
  // layer's neutral colour; through PaintCoverage, or PaintCoverageEnlarged
  // when the composite is larger than the layer's block.
  bool BucketFill(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                  bool antiAlias, bool erase);
  // The coverage in the work channel (block coordinates) applied to the
  // layer: (13, 0) to paint, (13, 4) to erase, kind 1 over its bounds. The
  // player hands in the coverage its packet carries. Refused (false,
  // nothing changed) without coverage or with coverage outside the block.
  // The work image is reloaded from the layer afterwards on every path.
  bool PaintCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                     bool antiAlias, bool erase);
  // The same for coverage of size whose pixel (0, 0) lies at canvas
  // (−offset.x, −offset.y): the layer is first replaced by a copy with a
  // block of that size (its old block inside it), kind 36 holding the
  // former layer; (13, 2) to paint, (13, 5) to erase, with the seed, the
  // offset and the size. Refused for a size past the tiled-image limit, an
  // old block or canvas window that does not lie inside it, or coverage
  // outside it.
  bool PaintCoverageEnlarged(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                             const TPoint& offset, const TRasterSize& size, bool antiAlias,
                             bool erase);
  // The magic wand: the region around the seed ("wandLimit", on the
  // composite with "wandTarget", which then stays in the work image) made
  // the selection by the combine mode, through SelectCoverageAt.
  bool SelectByColor(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                     uint8_t mode, bool antiAlias);
  // The coverage in the work channel combined into the current mask by
  // mode, placed like the layer's block ((13, 1)) or as the coverage of
  // PaintCoverageEnlarged ((13, 3) with the seed, offset and size); kind 56
  // holding the former mask, after the change. Selection use and outline on.
  // Refused for coverage outside the area.
  bool SelectCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                      uint8_t mode, bool antiAlias);
  bool SelectCoverageAt(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                        const TPoint& offset, const TRasterSize& size, uint8_t mode,
                        bool antiAlias);
  // Text committed from its coverage in the work channel (block
  // coordinates of the layer): drawn with the stroke's colour, or the
  // gradation when it uses one, at its opacity through the mask and tone
  // ((13, 16), kind 1 over the coverage's bounds), or combined into the
  // current mask by mode ((13, 17), kind 56). One step: the text settings
  // (0, 32), the font name (0, 33) and the coverage packet, from text;
  // recording needs text. The channel is cleared and the work image shows
  // the layer again afterwards.
  using TTextRecord = kp::TTextRecord;  // document/paper_types.h
  bool CommitText(const TCommandContext& context, int32_t layerIndex, bool asSelection,
                  uint8_t mode, const TTextRecord* text);
  // The selection filled with a colour: the whole block through the
  // current mask, tones off; (6, 5) with the colour, kind 1 when recording.
  // False without a selection in use.
  bool FillSelection(const TCommandContext& context, int32_t layerIndex, uint32_t colour);
  // The work image's channel combined into the current mask by the mode
  // (kCombine*; the caller's, from the keys held), placed like the current
  // layer's block (the text tool); no event, kind 56 when undo is set. The
  // channel is cleared afterwards.
  bool SelectFromChannel(TFlowImage& flow, bool undo, uint8_t mode = 0 /* kCombineReplace */);

 protected:
  TPaperFillCommands() = default;
  ~TPaperFillCommands() = default;

 private:
  TPaper& Paper();
  // The fills' shared bodies.
  bool RunShapeFill(const TCommandContext& context, int32_t layerIndex, bool undo,
                    const TFixedFunction<std::unique_ptr<CFillMngr>(TStroke&)>& make,
                    const TFixedFunction<bool(CEventMngr&)>& recordStep);
  bool RunAlphaFill(const TCommandContext& context, int32_t layerIndex, uint8_t kind,
                    const TFixedFunction<bool(CEventMngr&)>& recordStep,
                    const TFixedFunction<bool(CLayerData&)>& change);
  // recordStep replaces the coverage packet (the text's step).
  bool ApplyCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                     const TPoint* offset, const TRasterSize* size, bool antiAlias, bool erase,
                     const TFixedFunction<bool(CEventMngr&)>& recordStep = {});
  bool CombineCoverage(const TCommandContext& context, int32_t layerIndex, const TPoint& seed,
                       const TPoint* offset, const TRasterSize* size, uint8_t mode, bool antiAlias,
                       const TFixedFunction<bool(CEventMngr&)>& recordStep = {});
  bool FillBlockWith(const TCommandContext& context, int32_t layerIndex, uint32_t colour, bool undo,
                     FillCode code);
  // The stroke the fills use: the current one, else own made in place with
  // the defaults (a document without a tool window); the painting engine
  // is bound to this document.
  TStroke& FillStroke(std::optional<TStroke>& own);
};

}  // namespace kp
