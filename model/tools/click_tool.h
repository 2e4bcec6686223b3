// The one-click families as one tool: the seeds (kSeedFamily: the bucket
// fill, the seed eraser and the magic wand at the press, through
// TSeedTool) and the text tool (kTextFamily: its press asks the window to
// open the text window at the current layer's block point). The hover
// answers the magic wand's cursor.
#pragma once

#include <cstdint>

#include "document/command_context.h"
#include "document/paper_types.h"
#include "raster/geometry.h"
#include "model/tools/seed_tool.h"
#include "model/tools/tool.h"

namespace kp {

class IFigureToolHost;
class TFlowImage;
class TPaper;

// Text from its coverage in the work image's channel committed into a
// layer (painted with the stroke's colour or the document's gradation) or,
// as a selection, combined into the current mask by `mode`. rect (block
// coordinates of the layer) is where the coverage lies: one that does not
// meet the layer's block commits nothing, clears the coverage and answers
// false. Recording needs the text's record. changes (when given) receives
// what the command that ran says it changed.
bool CommitTextCoverage(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                        const TRectXYWH& rect, bool asSelection, uint8_t mode,
                        const TTextRecord* text, uint32_t* changes = nullptr);

// What the one-click tools need of the window beyond what the figure tool
// does.
class IClickToolHost {
 public:
  virtual ~IClickToolHost() = default;
  // The anti-alias settings of the fill and of the wand.
  virtual bool FillAntiAlias() const = 0;
  virtual bool WandAntiAlias() const = 0;
  // The text window opened at a block point of the current layer, once
  // the press has been handled (it runs its own loop).
  virtual void OpenTextWindow(TPoint origin, bool asSelection) = 0;
};

class TClickTool final : public TTool {
 public:
  TClickTool(TPaper& paper, TSeedTool& seed, IToolHost& host, IFigureToolHost& windowHost,
             IClickToolHost& clickHost)
      : paper_(paper), seed_(seed), host_(host), windowHost_(windowHost), clickHost_(clickHost) {}

  // The press acts at the event's canvas point; the drag and the release
  // do nothing.
  TToolAnswer Begin(const TToolEvent& event) override;
  TToolAnswer Motion(const TToolEvent&) override { return {}; }
  TToolAnswer End(const TToolEvent&) override { return {}; }
  void Abandon() override {}

  // The hover: the cursor tracked, and the cursor number the magic wand
  // shows (−1: keep the cursor).
  int32_t Hover(int32_t shift, TPoint point);
  // The magic wand's cursor for the keys held now (−1: no wand, a
  // temporary tool, or keys that bring one).
  int32_t WandCursor() const;

 private:
  TPaper& paper_;
  TSeedTool& seed_;
  IToolHost& host_;
  IFigureToolHost& windowHost_;
  IClickToolHost& clickHost_;
};

}  // namespace kp
