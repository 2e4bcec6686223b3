// Sequences a user meets that once replayed to other pixels than were
// painted: each row paints on a recording document A, whose record goes
// through a layered file and an event file and plays on a fresh document C;
// C must equal A, layers, names and masks.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "document/command_context.h"
#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/paste.h"
#include "document/commands/selection.h"
#include "document/document_history.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "filters/filter_commands.h"
#include "filters/render_params.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/strokemngr.h"
#include "testing/filters/filter_document.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

bool Undo(TestDocument& d) {
  TRectLTRB rect;
  return IDocumentHistory::Of(d.P()).Undo(d.F(), TPaperState::Of(d.P()).CurrentLayerIndex(), rect);
}

bool Redo(TestDocument& d) {
  TRectLTRB rect;
  return IDocumentHistory::Of(d.P()).Redo(d.F(), TPaperState::Of(d.P()).CurrentLayerIndex(), rect);
}

struct Row {
  const char* name;
  std::function<bool(TestDocument&)> run;
};

class ReplayParity : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    previousUi_ = InstallFilterUi(&ui);
  }
  void TearDown() override { InstallFilterUi(previousUi_); }

  void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      FreshA();
      NewCanvas();
      ASSERT_TRUE(row.run(*ap));
      ExpectReplaysToA();
    }
  }

  // Two bitmap-nib strokes with a change between.
  bool NibRow(TestDocument& d, const std::function<void(CPenShapeObj&)>& change) {
    IDocumentSession::Of(d.P()).SelectStrokeProc(2);
    return DrawWithBitmapNib(host.toolWindow, *renderer, d, StraightLine(4, 10, 60, 14), StraightLine(4, 30, 60, 34),
                             change);
  }

  // After a turn of the image and its undo, the work image beyond the
  // block holds the turned pixels; a stroke of the procedure, pen kind and
  // renderer mode from beyond the block's lower edge into it.
  bool StrokeAfterUndoneTurn(TestDocument& d, int32_t proc, uint8_t pen, uint8_t mode) {
    TPaper& p = d.P();
    IDocumentSession::Of(p).SelectStrokeProc(1);
    if (!Draw(d, StraightLine(2, 2, 62, 46)) || !Draw(d, StraightLine(62, 2, 2, 46)) ||
        !CRotateImageCommand(true).Run(p, TCommandContext::Interactive(d.F())) ||
        !Undo(d))
      return false;
    TPenMethodKind method;
    method.Mode = mode;
    method.Effect1 = method.Effect2 = 60;
    renderer->SetModesAndValues(method, 7);
    IDocumentSession::Of(p).SelectStrokeProc(proc);
    d.stroke.SetPenKind(pen);
    d.stroke.SetWidth(9);
    IDocumentSession::Of(p).RefreshStrokeManager();
    const bool ok = Draw(d, StraightLine(20, 58, 44, 24));
    renderer->SetModesAndValues(TPenMethodKind{}, 7);
    d.stroke.SetPenKind(0);
    d.stroke.SetWidth(5);
    return ok;
  }

  std::vector<Row> Rows();

  ScriptedFilterUi ui;
  IFilterUi* previousUi_ = nullptr;
};

TEST_F(ReplayParity, EachSequencePlaysBackToThePaintedDocument) { Check(Rows()); }

std::vector<Row> ReplayParity::Rows() {
  return {
      // The ellipse's tangent row lies just past the bounds the fill writes
      // back; the work image then held a pixel the layer did not, and the
      // blur (which reads the work image) took it in.
      {"ellipse fill with a tangent row past its bounds, then blur",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return CFillEllipseCommand(0, 0, {7, 26}, {9, 29}).Run(p, TCommandContext::Interactive(d.F())) &&
                ExecFilter(*FindFilterByKind(64), p, *d.F(), 0, false);
       }},
      // The turn grows the work image; after its undo the part beyond the
      // block still holds the turned layer, which these filters read.
      {"turn the image, undo, find edges",
       [](TestDocument& d) {
         TPaper& p = d.P();
         IDocumentSession::Of(p).SelectStrokeProc(1);
         return Draw(d, StraightLine(2, 2, 62, 46)) && Draw(d, StraightLine(62, 2, 2, 46)) &&
                CRotateImageCommand(true).Run(p, TCommandContext::Interactive(d.F())) &&
                Undo(d) && ExecFilter(*FindFilterByKind(53), p, *d.F(), 0, false);
       }},
      {"turn the image, undo, wave",
       [this](TestDocument& d) {
         TPaper& p = d.P();
         IDocumentSession::Of(p).SelectStrokeProc(1);
         ui.records[85] = BytesOf(SFltWave{});
         return Draw(d, StraightLine(2, 2, 62, 46)) && Draw(d, StraightLine(62, 2, 2, 46)) &&
                CRotateImageCommand(true).Run(p, TCommandContext::Interactive(d.F())) &&
                Undo(d) && ExecFilter(*FindFilterByKind(85), p, *d.F(), 0, false);
       }},
      // Strokes that sample the work image read only the layer's block.
      {"turn the image, undo, a watercolour stroke",
       [this](TestDocument& d) {
         return StrokeAfterUndoneTurn(d, 2, 0, CPenRender::kModeWatercolor);
       }},
      {"turn the image, undo, a stretch stroke",
       [this](TestDocument& d) {
         return StrokeAfterUndoneTurn(d, 2, 0, CPenRender::kModeStretch);
       }},
      {"turn the image, undo, a finger stroke",
       [this](TestDocument& d) { return StrokeAfterUndoneTurn(d, 2, 0, CPenRender::kModeFinger); }},
      {"turn the image, undo, a classic rub pen stroke",
       [this](TestDocument& d) { return StrokeAfterUndoneTurn(d, 1, 6, 0); }},
      // Generated names count the steps in effect only.
      {"new layer, undo, new layer",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F())) &&
                Undo(d) &&
                CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"new mask, undo, new mask",
       [](TestDocument& d) {
         TPaper& p = d.P();
         return CNewMaskCommand(0, -1).Run(p, TCommandContext::Interactive(d.F())) &&
                Undo(d) &&
                CNewMaskCommand(0, -1).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"paste as a new layer, undo, redo, undo, new layer",
       [](TestDocument& d) {
         TPaper& p = d.P();
         TMTC picture(20, 10);
         picture.Fill(0xFF804020);
         return CPasteAsNewLayerCommand(picture, nullptr, "").Run(p, TCommandContext::Interactive(d.F())) &&
                Undo(d) && Redo(d) && Undo(d) &&
                CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F()));
       }},
      // The renderer's nib geometry is the one the record carries.
      {"bitmap nib, then the renderer's geometry changed",
       [this](TestDocument& d) {
         return NibRow(d, [&](CPenShapeObj&) {
           TNibGeometry g = renderer->GetNibParams();
           g.Rotation = 450;
           g.Aspect = 500;
           renderer->SetNibParams(g);
         });
       }},
      {"bitmap nib, then the nib's own geometry changed",
       [this](TestDocument& d) {
         return NibRow(d, [&](CPenShapeObj& nib) {
           TNibGeometry g = nib.Geometry();
           g.Rotation = 450;
           g.Aspect = 500;
           nib.CopyParams(nullptr, &g, nullptr);
         });
       }},
      {"bitmap nib, then its scale changed",
       [this](TestDocument& d) {
         return NibRow(d, [&](CPenShapeObj& nib) { nib.SetScale(150); });
       }},
      // A turned nib reaches past the box of its unturned size: the stroke's
      // rect must hold every dab, or the pixels beyond stay in the work image
      // and the blur, which reads the work image, takes them into the layer
      // (the replayed blur reads the layer).
      {"a turned bitmap nib, then blur",
       [this](TestDocument& d) {
         IDocumentSession::Of(d.P()).SelectStrokeProc(2);
         return PaintWithBitmapNib(host.toolWindow, *renderer,
                                   [&](CPenShapeObj& nib) {
                                     nib.SetScale(400);
                                     TNibGeometry g = renderer->GetNibParams();
                                     g.Rotation = 450;
                                     renderer->SetNibParams(g);
                                     return Draw(d, StraightLine(20, 24, 44, 24, 3));
                                   }) &&
                ExecFilter(*FindFilterByKind(64), d.P(), *d.F(), 0, false);
       }},
      // The moves enlarge the blocks past the canvas; the placed coverage
      // makes its mask of the composite's area.
      {"enlarging moves, then the wand on the composite",
       [this](TestDocument& d) {
         TPaper& p = d.P();
         host.settings.WriteInt("config", "wandTarget", 1);
         IDocumentSession::Of(p).SelectStrokeProc(1);
         const bool ok =
             Draw(d, StraightLine(2, 20, 62, 24)) &&
             CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F())) &&
             Draw(d, StraightLine(30, 2, 34, 46)) &&
             COffsetLayerCommand(1, 9, 5).Run(p, TCommandContext::Interactive(d.F())) &&
             COffsetLayerCommand(0, 2, -2).Run(p, TCommandContext::Interactive(d.F())) &&
             CMagicWandCommand(1, {41, 12}, 0, true).Run(p, TCommandContext::Interactive(d.F()));
         host.settings.WriteInt("config", "wandTarget", 0);
         return ok;
       }},
      {"layer from the selection, erase mode 0, keeping the source",
       [](TestDocument& d) {
         TPaper& p = d.P();
         IDocumentSession::Of(p).SelectStrokeProc(1);
         return Draw(d, StraightLine(2, 20, 62, 24)) &&
                CNewMaskCommand(0, -1).Run(p, TCommandContext::Interactive(d.F())) &&
                CSelectShapeCommand::Rect(0, {10, 10}, {40, 30}, 0).Run(p, TCommandContext::Interactive(d.F())) &&
                CLayerFromSelectionCommand(0, -1, 0, true).Run(p, TCommandContext::Interactive(d.F()));
       }},
      {"a stroke after the current layer changed without the work image",
       [](TestDocument& d) {
         TPaper& p = d.P();
         IDocumentSession::Of(p).SelectStrokeProc(2);
         if (!CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F())) ||
             !IDocumentWork::Of(p).SelectLayer(nullptr, 0) || !Draw(d, StraightLine(2, 20, 62, 24)))
           return false;
         // The current layer took the stroke; the one the work image held
         // stays blank.
         EXPECT_EQ(TPaperState::Of(p).LayerAt(1)->Pixels->GetPixel(30, 22) >> 24, 0u);
         EXPECT_NE(TPaperState::Of(p).LayerAt(0)->Pixels->GetPixel(30, 22), 0xFFFFFFFFu);
         return true;
       }},
  };
}

}  // namespace
}  // namespace kp::testing
