// The tools of one document window: each family's object on the window's
// document, its work image and the window's part (IToolHost), and which of
// them a tool family's input reaches.
#pragma once

#include "model/tools/click_tool.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tools/figure_input_tool.h"
#include "model/tools/figure_tool.h"
#include "model/tools/freehand_tool.h"
#include "model/tools/layer_move_preview.h"
#include "model/tools/move_tool.h"
#include "model/tools/seed_tool.h"
#include "model/tools/view_tool.h"

namespace kp {

struct TToolSet {
  TToolSet(TPaper& paper, TFlowImage& flow, IToolHost& host, IViewToolHost& viewHost,
           IFigureToolHost& figureHost, IClickToolHost& clickHost, IDragToolHost& dragHost,
           IViewInputHost& viewInputHost)
      : freehand(paper, flow, host),
        figure(paper, flow, freehand, host),
        figureInput(paper, flow, figure, host, figureHost),
        layerMove(paper),
        selectionMove(paper),
        drag(paper, flow, layerMove, selectionMove, dragHost),
        view(viewHost),
        viewInput(paper, view, viewInputHost),
        seed(paper, flow),
        click(paper, seed, host, figureHost, clickHost) {}

  // The family's tool object, whose Begin, Motion and End take the left
  // button's press, drag and release; null for the view families (their
  // slots take them) and the idle binding.
  TTool* ToolOf(TToolFamily family);
  // The family's other mouse slots: its own handler, else what the view
  // input gives every family (the readout on hover, the right button's
  // pick, the grabber's double click). The answer's cursor is the one to
  // show.
  TToolAnswer Mouse(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point);
  // The family's keys (the view, drag and figure families have them).
  void Key(TToolFamily family, int key);

  TFreehandTool freehand;
  TFigureCommitter figure;
  TFigureInputTool figureInput;
  TLayerMovePreview layerMove;
  TSelectionMovePreview selectionMove;
  TDragTool drag;
  TViewTool view;
  TViewInput viewInput;
  TSeedTool seed;
  TClickTool click;
};

}  // namespace kp
