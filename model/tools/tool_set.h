// The tools of one document window: each family's object on the window's
// document, its work image and the window's part (IToolHost).
#pragma once

#include "model/tools/click_tool.h"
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
