// The freehand family: a stroke from the press to the release, each point
// handed to the document's stroke (TPaper::BeginStroke / AddStrokePoint /
// EndStroke) under the rules of stroke input (model/canvas_input.h):
// refused while the window plays or a modifier is held, points closer than
// the zoom's minimum distance dropped, the stroke ended at its point limit.
// The point count and the open stroke are the document's.
#pragma once

#include "model/tools/tool.h"

namespace kp {

class TFlowImage;
class TPaper;

class TFreehandTool final : public TTool {
 public:
  TFreehandTool(TPaper& paper, TFlowImage& flow, IToolHost& host)
      : paper_(paper), flow_(flow), host_(host) {}

  // A point of the stroke at a canvas point: −1 when no point was added
  // (refused, the stroke begun, or ended at the point limit), 1 while the
  // stroke goes on.
  int32_t AddPoint(TStroke& stroke, float x, float y, float pressure);
  // The last point (whole canvas pixels, pressure 0) and the end.
  void EndAt(TStroke& stroke, float x, float y);

  // The tool window's stroke at the event's point.
  TToolAnswer Begin(const TToolEvent& event) override;
  TToolAnswer Motion(const TToolEvent& event) override;
  TToolAnswer End(const TToolEvent& event) override;
  // An open stroke is abandoned: nothing drawn, recorded or left open.
  void Abandon() override;

 private:
  class TSession;
  TPaper& paper_;
  TFlowImage& flow_;
  IToolHost& host_;
};

}  // namespace kp
