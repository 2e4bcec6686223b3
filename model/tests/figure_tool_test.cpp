// The figure families' commits: which figures a drag or the gathered
// vertices make into a selection, a fill or a shape stroke, which are no
// figure at all (and leave the document as it was), and the line's snap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "raster/dib.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"
#include "model/tools/figure_tool.h"
#include "model/tools/freehand_tool.h"

namespace kp::testing {
namespace {

class FgHost final : public IToolHost {
 public:
  bool IsPlaying() const override { return false; }
  bool ModifierHeld() const override { return false; }
  void SetCanvasCursor(int32_t, int32_t) override {}
  void NoteStrokeInput() override {}
  void MarkModified() override { ++modified; }
  void StrokeEnded() override { ++strokes; }
  TStroke* CurrentStroke() override { return stroke; }
  bool PenNear() const override { return false; }
  void DragMoved() override {}
  void DragEnded() override {}
  int modified = 0, strokes = 0;
  TStroke* stroke = nullptr;
};

class FigureTool : public PaperTest {
 protected:
  void Make() {
    stroke = std::make_unique<TStroke>(2);
    stroke->SetColor(0x2040C0);
    stroke->SetWidth(3.0f);
    stroke->SetEffect(60);
    renderer = std::make_unique<CPenRender>(stroke.get());
    TNibGeometry nib;
    InitNibGeometry(nib, 3.0f);
    renderer->SetNibParams(nib);
    host.toolWindow.renderer = renderer.get();
    window.stroke = stroke.get();
    toolHost.stroke = stroke.get();
    NewDocument(64, 64);
    paper->SetClientSize(64, 64);
    ASSERT_TRUE(paper->CreateStrokeManager());
    ASSERT_TRUE(paper->SelectStrokeProc(2));
    freehand = std::make_unique<TFreehandTool>(*paper, *flow, toolHost);
    figure = std::make_unique<TFigureCommitter>(*paper, *flow, *freehand, toolHost);
  }
  void TearDown() override {
    figure.reset();
    freehand.reset();
    flow.reset();
    paper.reset();
  }
  uint64_t LayerHash() {
    const CLayerData& layer = *paper->LayerAt(0);
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    return kp::test::ImageHash(image);
  }

  std::unique_ptr<TStroke> stroke;
  std::unique_ptr<CPenRender> renderer;
  FgHost toolHost;
  std::unique_ptr<TFreehandTool> freehand;
  std::unique_ptr<TFigureCommitter> figure;
};

enum class TCommit { Selection, Fill, Shape };

TEST_F(FigureTool, FiguresThatCommitAndFiguresThatAreNone) {
  struct TCase {
    const char* name;
    TCommit commit;
    TFigureKind kind;
    std::vector<TPoint> vertices;  // gathered before the end point
    TPoint press, end;
    bool done;
  };
  const std::vector<TCase> cases = {
      {"select rectangle", TCommit::Selection, TFigureKind::Rectangle, {}, {10, 10}, {30, 25}, true},
      {"select flat rectangle", TCommit::Selection, TFigureKind::Rectangle, {}, {10, 10}, {10, 25}, false},
      {"select ellipse", TCommit::Selection, TFigureKind::Ellipse, {}, {10, 10}, {40, 30}, true},
      {"select ellipse click", TCommit::Selection, TFigureKind::Ellipse, {}, {10, 10}, {10, 10}, false},
      {"select polygon", TCommit::Selection, TFigureKind::Polygon, {{5, 5}, {30, 5}}, {5, 5}, {30, 30}, true},
      {"select two vertices", TCommit::Selection, TFigureKind::Polygon, {{5, 5}}, {5, 5}, {30, 30}, false},
      {"fill rectangle", TCommit::Fill, TFigureKind::Rectangle, {}, {4, 4}, {20, 20}, true},
      {"fill ellipse click", TCommit::Fill, TFigureKind::Ellipse, {}, {4, 4}, {4, 4}, false},
      {"fill lasso", TCommit::Fill, TFigureKind::Lasso, {{5, 5}, {40, 8}}, {5, 5}, {20, 40}, true},
      {"shape line", TCommit::Shape, TFigureKind::Line, {{5, 5}}, {5, 5}, {40, 20}, true},
      {"shape polyline", TCommit::Shape, TFigureKind::Polyline, {{5, 5}, {30, 5}}, {5, 5}, {30, 30}, true},
      {"shape short ellipse", TCommit::Shape, TFigureKind::Ellipse, {}, {5, 5}, {12, 12}, false},
      {"shape lasso", TCommit::Shape, TFigureKind::Lasso, {{5, 5}, {40, 8}}, {5, 5}, {20, 40}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Make());
    TFigurePointList points;
    ASSERT_TRUE(points.Begin());
    ASSERT_TRUE(points.Assign(c.vertices.data(), int32_t(c.vertices.size())));
    const uint64_t before = LayerHash();
    bool done = false;
    switch (c.commit) {
      case TCommit::Selection:
        done = figure->CommitSelection(c.kind, points, c.press, c.end, false, kCombineReplace);
        EXPECT_EQ(paper->HasSelection(), c.done);
        break;
      case TCommit::Fill:
        done = figure->CommitFill(c.kind, points, c.press, c.end, false);
        EXPECT_EQ(LayerHash() != before, c.done);
        break;
      case TCommit::Shape:
        done = figure->CommitShape(c.kind, points, c.press, c.end, false);
        EXPECT_EQ(toolHost.strokes, c.done ? 1 : 0);
        EXPECT_EQ(LayerHash() != before, c.done);
        // The stroke's own settings are back.
        EXPECT_FALSE(stroke->Scripted);
        break;
    }
    EXPECT_EQ(done, c.done);
    // The stroke's points mark the document too.
    EXPECT_EQ(toolHost.modified > 0, c.done);
    toolHost.modified = toolHost.strokes = 0;
    TearDown();
  }
}

TEST_F(FigureTool, TheLineSnapsToFifteenDegreesWithTheConstrainKey) {
  ASSERT_NO_FATAL_FAILURE(Make());
  const TPoint start{10, 10};
  EXPECT_EQ(figure->SnapLine(start, {50, 13}, false), (TPoint{50, 13}));
  const TPoint flat = figure->SnapLine(start, {50, 13}, true);
  EXPECT_EQ(flat.y, start.y);
  EXPECT_NEAR(flat.x, 50, 1);
  const TPoint diagonal = figure->SnapLine(start, {40, 42}, true);
  EXPECT_NEAR(diagonal.x - start.x, diagonal.y - start.y, 1);
  // An ellipse dragged shorter than 16 client pixels has no outline.
  EXPECT_TRUE(figure->EllipseOutline({5, 5}, {12, 12}, false).empty());
  EXPECT_GT(figure->EllipseOutline({5, 5}, {40, 30}, false).size(), 2u);
}

}  // namespace
}  // namespace kp::testing
