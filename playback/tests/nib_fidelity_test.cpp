// The nib a stroke records is the nib the brush renderer paints with. The
// tool window and the renderer can drift apart between two strokes; each
// row below paints two bitmap-nib strokes on a recording document A with
// one drift between them, sends A's record through a layered file and an
// event file, plays it on a fresh document C and expects C to equal A.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/document_session.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "testing/playback/play_fixture.h"

namespace kp::testing {
namespace {

// A w × h bitmap nib whose pixels differ from the fixture's.
std::unique_ptr<CPenShapeObj> NibDriftBitmapNib(int32_t w, int32_t h) {
  auto pixels = std::make_unique<TChannel>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress8(*pixels, x, y) = uint8_t((x * 53 + y * 31 + 7) & 0x7F);
  auto nib = std::make_unique<CPenShapeObj>();
  TNibDefinition definition;
  InitNibDefinition(definition);
  nib->SetDefinition(definition);
  if (!nib->TakeBitmap(std::move(pixels), false)) return nullptr;
  return nib;
}

// Whether any pixel of layer 0 in rows y0..y1 is not the blank canvas.
bool NibDriftBandPainted(const TPaper& paper, int32_t y0, int32_t y1) {
  const CLayerData* layer = TPaperState::Of(paper).LayerAt(0);
  if (!layer || !layer->Pixels) return false;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = 0; x < 64; ++x)
      if (layer->Pixels->GetPixel(x, y) != 0xFFFFFFFFu) return true;
  return false;
}

struct NibDriftRow {
  const char* name;
  // Runs between the two strokes; the held nib is the one the renderer was
  // handed, which is also the tool window's current nib until a row says
  // otherwise.
  std::function<void(CPenShapeObj& held)> drift;
};

class NibFidelity : public PlayTest {
 protected:
  std::unique_ptr<CPenShapeObj> other_ = NibDriftBitmapNib(5, 11);
};

TEST_F(NibFidelity, EachDriftReplaysToThePaintedLayer) {
  ASSERT_TRUE(other_);
  const std::vector<NibDriftRow> rows = {
      // The renderer paints with a nib the tool window does not show as its
      // current one (or shows none at all).
      {"renderer handed another nib than the current one",
       [this](CPenShapeObj&) { renderer->SetPenShape(other_.get(), false, false, false); }},
      {"renderer handed a nib while the tool window has none",
       [this](CPenShapeObj&) {
         renderer->SetPenShape(other_.get(), false, false, false);
         host.toolWindow.nib = nullptr;
       }},
      // The nib object gets another picture while the renderer holds it.
      {"nib edited while the renderer holds it",
       [](CPenShapeObj& held) {
         auto pixels = std::make_unique<TChannel>(6, 13);
         for (int32_t y = 0; y < 13; ++y)
           for (int32_t x = 0; x < 6; ++x) *PixelAddress8(*pixels, x, y) = uint8_t((x * 71 + y * 17) & 0xBF);
         held.TakeBitmap(std::move(pixels), false);
         held.SetScale(180);
       }},
      // Aspect and rotation come from the renderer, never from the nib.
      {"only the renderer's geometry changed",
       [this](CPenShapeObj&) {
         TNibGeometry g = renderer->GetNibParams();
         g.Rotation = 300;
         g.Aspect = 400;
         renderer->SetNibParams(g);
       }},
      // A held nib that is no longer a bitmap is dropped: the renderer
      // paints its parametric nib, and the record says so.
      {"a held nib made parametric", [](CPenShapeObj& held) { held.ResetToParametric(); }},
  };
  for (const NibDriftRow& row : rows) {
    SCOPED_TRACE(row.name);
    FreshA();
    NewCanvas();
    IDocumentSession::Of(ap->P()).SelectStrokeProc(2);
    ASSERT_TRUE(DrawWithBitmapNib(host.toolWindow, *renderer, *ap, StraightLine(4, 10, 60, 14),
                                  StraightLine(4, 30, 60, 34), row.drift));
    // Both strokes painted: the second one is the one the drift touches.
    EXPECT_TRUE(NibDriftBandPainted(ap->P(), 6, 18));
    EXPECT_TRUE(NibDriftBandPainted(ap->P(), 24, 40));
    ExpectReplaysToA();
  }
}

}  // namespace
}  // namespace kp::testing
