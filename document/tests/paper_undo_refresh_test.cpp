// Undo and redo give back their step's state, and the work image always
// holds what it says it holds. Each sequence below once broke one of the
// two: a command that changed nothing but registered a step that undo
// then applied to every layer, and a refresh that read one layer's pixels
// into a work image labelled as another.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/commands/image_transform.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/visibility.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper.h"
#include "raster/blockvmtc.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/document/undo_test_support.h"

namespace kp::testing {
namespace {

// The pixels a labelled work image holds differ from its layer's here.
int64_t MislabelledPixels(const TPaper& paper, const TFlowImage& flow) {
  if (flow.Content != fcLayer) return 0;
  const CLayerData* layer = paper.LayerAt(flow.LayerIndex);
  if (!layer || layer->SerialId() != flow.LayerSerial || !layer->Pixels) return -1;
  const CBlockVMTC& block = *layer->Pixels;
  if (flow.Image.Width < block.Width() || flow.Image.Height < block.Height()) return -1;
  int64_t differ = 0;
  flow.Image.Touch({0, 0, block.Width(), block.Height()});
  for (int32_t y = 0; y < block.Height(); ++y)
    for (int32_t x = 0; x < block.Width(); ++x)
      differ += *PixelAddress32(flow.Image, x, y) != block.GetPixel(x, y);
  return differ;
}

// What undo and redo must give back: the canvas, the layers and the masks.
struct Contents {
  TRasterSize canvas;
  std::vector<LayerState> layers;
  std::vector<MaskState> masks;
  bool operator==(const Contents&) const = default;
};

Contents ContentsOf(const TPaper& paper) {
  DocumentState s = StateOf(paper);
  return {s.canvas, std::move(s.layers), std::move(s.masks)};
}

enum TStepKind { kCommand, kUnrecorded, kUndo, kRedo };

struct Step {
  TStepKind kind;
  std::function<bool(TPaper&, TFlowImage*)> run;  // for commands
};

Step Command(std::function<bool(TPaper&, TFlowImage*)> run) { return {kCommand, std::move(run)}; }
Step Unrecorded(std::function<bool(TPaper&, TFlowImage*)> run) { return {kUnrecorded, std::move(run)}; }
const Step kUndoStep{kUndo, {}};
const Step kRedoStep{kRedo, {}};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

class UndoRefresh : public PaperTest {};

// A command that succeeded registered one step; undo gives back the
// contents before it, redo those after it. After every step the work
// image's label matches its pixels.
TEST_F(UndoRefresh, StepsGiveBackTheirStateAndTheWorkImageHoldsWhatItSays) {
  const std::vector<Sequence> sequences = {
      {"hide every layer, turn the visible layers, undo",
       {Command([](TPaper& p, TFlowImage*) { return CLayersVisibilityCommand::ShowAll(0, false).Run(p, TCommandContext::Interactive(nullptr)); }),
        Command([](TPaper& p, TFlowImage* f) { return CTransformLayersCommand(kImageTurnHalf, true).Run(p, TCommandContext::Interactive(f)); }),
        Command([](TPaper& p, TFlowImage* f) { return CTransformLayersCommand(kImageFlipHorizontal, true).Run(p, TCommandContext::Interactive(f)); }),
        kUndoStep, kRedoStep, kUndoStep}},
      {"new layer, bind it to the lower one, undo, redo",
       {Command([](TPaper& p, TFlowImage* f) { return CNewLayerCommand::Above(p, 0).Run(p, TCommandContext::Interactive(f)); }),
        Command([](TPaper& p, TFlowImage* f) { return CMergeDownCommand::BindLower(p.CurrentLayerIndex()).Run(p, TCommandContext::Interactive(f)); }),
        kUndoStep, kRedoStep, kUndoStep}},
      {"new layer, select layer 0, undo, redo",
       {Command([](TPaper& p, TFlowImage* f) { return CNewLayerCommand::Above(p, 0).Run(p, TCommandContext::Interactive(f)); }),
        Unrecorded([](TPaper& p, TFlowImage* f) { return p.SelectLayer(f, 0); }),
        kUndoStep, kRedoStep}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    NewDocument(40, 30);
    // Layer 0 patterned, so that a layer read in its place shows.
    undotest::PaintPattern(*paper->LayerAt(0)->Pixels, {0, 0, 40, 30}, 7);
    paper->SelectLayer(flow.get(), 0);
    struct Done {
      Contents before, after;
    };
    std::vector<Done> undo, redo;
    int n = 0;
    for (const Step& step : sequence.steps) {
      SCOPED_TRACE(n++);
      TRectLTRB rect;
      switch (step.kind) {
        case kCommand: {
          Contents before = ContentsOf(*paper);
          if (step.run(*paper, flow.get())) {
            undo.push_back({std::move(before), ContentsOf(*paper)});
            redo.clear();
          } else {
            EXPECT_EQ(ContentsOf(*paper), before) << "a refused command changed the document";
          }
          break;
        }
        case kUnrecorded: ASSERT_TRUE(step.run(*paper, flow.get())); break;
        case kUndo:
        case kRedo: {
          const bool isRedo = step.kind == kRedo;
          std::vector<Done>& from = isRedo ? redo : undo;
          ASSERT_FALSE(from.empty());
          ASSERT_TRUE(isRedo ? paper->Redo(flow.get(), paper->CurrentLayerIndex(), rect)
                             : paper->Undo(flow.get(), paper->CurrentLayerIndex(), rect));
          EXPECT_TRUE(ContentsOf(*paper) == (isRedo ? from.back().after : from.back().before))
              << (isRedo ? "redo" : "undo") << " gave another state";
          (isRedo ? undo : redo).push_back(std::move(from.back()));
          from.pop_back();
          break;
        }
      }
      EXPECT_EQ(MislabelledPixels(*paper, *flow), 0);
    }
  }
}

}  // namespace
}  // namespace kp::testing
