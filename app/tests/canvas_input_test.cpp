// The document window's canvas input with the tool window, on Qt's
// offscreen platform: a pencil drag becomes a recorded, undoable stroke;
// the middle button's temporary tool; the lock while playing; the document
// keys' fills; abandoned drags leave nothing behind.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_form.h"
#include "document/command_context.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "model/tool_model.h"
#include "paint/stroke.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/mapdd.h"
#include "testing/events/recording_fixture.h"
#include "testing/raster/image_hash.h"
#include "widgets/cursors.h"
#include "widgets/document_links.h"

namespace kp {
namespace {

class CanvasInputTest : public testing::DocumentWindowTest {
 protected:
  uint64_t LayerHash() {
    const CLayerData& layer =
        *TPaperState::Of(Paper()).LayerAt(TPaperState::Of(Paper()).CurrentLayerIndex());
    TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
    layer.DrawTo(image);
    return test::ImageHash(image);
  }
  // A canvas point in the window's client coordinates.
  QPoint At(int x, int y) {
    float cx = float(x), cy = float(y);
    // Find the client point whose canvas point is (x, y) at zoom 1.
    float ox = 0, oy = 0;
    TPaperState::Of(Paper()).View().WindowToCanvas(window_->width(), window_->height(), ox, oy);
    return QPoint(int(cx - ox), int(cy - oy));
  }
  void Drag(Qt::MouseButton button, std::initializer_list<QPoint> points, bool release = true) {
    auto it = points.begin();
    QTest::mousePress(window_, button, {}, *it);
    for (++it; it != points.end(); ++it) QTest::mouseMove(window_, *it);
    if (release) QTest::mouseRelease(window_, button, {}, *(points.end() - 1));
  }
  bool NothingOpen() {
    return !TPaperState::Of(Paper()).InStroke() &&
           !TPaperState::Of(Paper()).EventManager().InStroke() && !window_->IsEventBusy();
  }

};

TEST_F(CanvasInputTest, APencilDragIsARecordedUndoableStroke) {
  ASSERT_EQ(tools_->Model().CurrentTool(), kToolPencil);
  const uint64_t before = LayerHash();
  CEventMngr& events = TPaperState::Of(Paper()).EventManager();
  const uint32_t from = events.WritePos();
  // Enough points for a full batch of sixteen before the last one.
  QTest::mousePress(window_, Qt::LeftButton, {}, At(2, 2));
  for (int i = 1; i <= 20; ++i) QTest::mouseMove(window_, At(2 + 2 * i, 2 + i));
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(42, 22));
  EXPECT_NE(LayerHash(), before);
  EXPECT_TRUE(NothingOpen());
  // After the document's state: the begin, the batches of points, the end
  // (the last batch).
  const auto packets = testing::PacketsOf(events, from, events.WritePos());
  size_t begin = 0;
  while (begin < packets.size() && packets[begin].info.category == 0) ++begin;
  ASSERT_LT(begin + 1, packets.size());
  EXPECT_TRUE(IsStrokeBeginCategory(packets[begin].info.category));
  for (size_t i = begin + 1; i + 1 < packets.size(); ++i)
    EXPECT_EQ(packets[i].info.category, 17) << i;
  EXPECT_EQ(packets.back().info.category, 18);
  // One undo restores the layer.
  TRectLTRB rect;
  ASSERT_TRUE(IDocumentHistory::Of(Paper()).Undo(
      window_->FlowImage(), TPaperState::Of(Paper()).CurrentLayerIndex(), rect));
  EXPECT_EQ(LayerHash(), before);
}

// The work image holds memory only for the tiles a stroke touched: a new
// window holds none of it, a stroke makes the tiles it paints and keeps
// them while the button is down, and once the window has been idle a moment
// its memory goes back (the document's memory figure says so). Undo and
// redo make it again as they need it.
TEST_F(CanvasInputTest, TheWorkImageIsHeldOnlyWhileTheWindowPaints) {
  const TFlowImage& flow = *window_->FlowImage();
  const auto imageBytes = [&] {
    int64_t layerBytes = 0, undoBytes = 0;
    const int64_t all = IDocumentSession::Of(Paper()).MemoryUsage(layerBytes, undoBytes);
    return all - layerBytes - undoBytes;
  };
  QTest::qWait(200);
  EXPECT_FALSE(flow.Image.IsValid());
  EXPECT_FALSE(flow.Channel.IsValid());
  const int64_t idle = imageBytes();
  const uint64_t before = LayerHash();

  QTest::mousePress(window_, Qt::LeftButton, {}, At(2, 2));
  for (int i = 1; i <= 20; ++i) QTest::mouseMove(window_, At(2 + 2 * i, 2 + i));
  QTest::qWait(1500);  // longer than the idle time: the open stroke keeps it
  EXPECT_TRUE(flow.Image.IsValid());
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(42, 22));
  const uint64_t painted = LayerHash();
  EXPECT_NE(painted, before);
  EXPECT_EQ(imageBytes(), idle + flow.HeldBytes());
  // A stroke in the top rows: its row of tiles, not the picture.
  EXPECT_GT(flow.Image.HeldBytes(), 0);
  EXPECT_LT(flow.Image.HeldBytes(), int64_t{flow.Image.Width} * flow.Image.Height * 4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !flow.Image.IsValid(); }, 10000));
  EXPECT_EQ(imageBytes(), idle);

  TRectLTRB rect;
  ASSERT_TRUE(IDocumentHistory::Of(Paper()).Undo(
      window_->FlowImage(), TPaperState::Of(Paper()).CurrentLayerIndex(), rect));
  EXPECT_EQ(LayerHash(), before);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !flow.Image.IsValid(); }, 10000));
  ASSERT_TRUE(IDocumentHistory::Of(Paper()).Redo(
      window_->FlowImage(), TPaperState::Of(Paper()).CurrentLayerIndex(), rect));
  EXPECT_EQ(LayerHash(), painted);
  EXPECT_TRUE(NothingOpen());
}

// On a large canvas, the composite's bands that a composition evened out
// wait as spares; an idle window gives them back even when its work image
// is already given back.
TEST_F(CanvasInputTest, AnIdleWindowGivesTheCompositesSpareBandsBack) {
  TDrawWindow* big = TDrawWindow::CreateNew(*form_, profile_, 2100, 2100);
  ASSERT_NE(big, nullptr);
  big->FormActivate();
  tools_->SetActiveDocument(big);
  TBandedTTC& canvas = TPaperState::Of(big->Paper()).CompositeImage();
  ASSERT_TRUE(canvas.Banded());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !big->FlowImage()->Image.IsValid(); }, 10000));
  const TRectXYWH all{0, 0, 2100, 2100};
  ASSERT_TRUE(canvas.MakeWritable(all));
  canvas.Compact(all);
  EXPECT_EQ(canvas.HeldBandCount(), 0);
  ASSERT_TRUE(canvas.HasSpareToTrim());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas.HasSpareToTrim(); }, 10000));
}

TEST_F(CanvasInputTest, TemporaryToolsAndTheLockWhilePlaying) {
  // A middle drag with the grab action goes back to freehand after it.
  profile_.mouseMBtnFunc = 0;
  QTest::mousePress(window_, Qt::MiddleButton, {}, At(10, 10));
  EXPECT_EQ(tools_->DrawingMode(), kModeGrab);
  QTest::mouseRelease(window_, Qt::MiddleButton, {}, At(12, 10));
  EXPECT_EQ(tools_->DrawingMode(), kModeFreehandStroke);
  // Space held: the left press grabs, and draws nothing.
  const uint64_t before = LayerHash();
  keys_.space = true;
  QTest::mousePress(window_, Qt::LeftButton, {}, At(10, 10));
  EXPECT_EQ(tools_->DrawingMode(), kModeGrab);
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(20, 10));
  keys_.space = false;
  EXPECT_EQ(tools_->DrawingMode(), kModeFreehandStroke);
  EXPECT_EQ(LayerHash(), before);
  // A press on a playing document beeps and draws nothing.
  window_->State().SetPlaying(true, true, true);
  const int32_t beeps = WarningBeepCount();
  Drag(Qt::LeftButton, {At(5, 5), At(30, 30)});
  EXPECT_EQ(WarningBeepCount(), beeps + 1);
  EXPECT_EQ(LayerHash(), before);
  EXPECT_TRUE(NothingOpen());
  window_->State().SetPlaying(false, false, false);
}

TEST_F(CanvasInputTest, DocumentKeysFillTheLayerAndTheSelection) {
  constexpr int kBack = 0x08, kInsert = 0x2D;
  TFlowImage* flow = window_->FlowImage();
  const int32_t layer = TPaperState::Of(Paper()).CurrentLayerIndex();
  const auto pixel = [&](int x, int y) {
    const CLayerData& l = *TPaperState::Of(Paper()).LayerAt(layer);
    TMTC image(l.BlockSize().Width, l.BlockSize().Height);
    l.DrawTo(image);
    return image.GetPixel(x, y) & 0xFFFFFFu;
  };
  tools_->Colors().SetPrimary(0xFF102030u);
  tools_->Colors().SetSecondary(0xFF405060u);
  // Insert fills with the main colour, Shift+Insert with the second.
  EXPECT_TRUE(window_->HandleDocumentKey(kInsert, false));
  EXPECT_EQ(pixel(1, 1), 0x102030u);
  keys_.modifiers = kModShift;
  EXPECT_TRUE(window_->HandleDocumentKey(kInsert, false));
  keys_.modifiers = 0;
  EXPECT_EQ(pixel(1, 1), 0x405060u);
  // Backspace with a selection fills it with the background colour.
  SetSelectionEnabled(Paper(), true);
  ASSERT_TRUE(CSelectShapeCommand::Rect(layer, {0, 0}, {8, 8}, 0).Run(Paper(), TCommandContext::Replay(flow)));
  ASSERT_TRUE(CanFillSelection(*window_));
  IDocumentBuilder::Of(Paper()).SetBackgroundColor(0xFFA0B0C0u);
  // Not while the document plays: nothing filled, nothing recorded.
  window_->State().SetPlaying(true, true, true);
  const uint32_t from = TPaperState::Of(Paper()).EventManager().WritePos();
  EXPECT_FALSE(CanFillSelection(*window_));
  EXPECT_FALSE(window_->HandleDocumentKey(kBack, false));
  EXPECT_EQ(pixel(2, 2), 0x405060u);
  EXPECT_EQ(TPaperState::Of(Paper()).EventManager().WritePos(), from);
  window_->State().SetPlaying(false, false, false);
  EXPECT_TRUE(window_->HandleDocumentKey(kBack, false));
  EXPECT_EQ(pixel(2, 2), 0xA0B0C0u);
  EXPECT_EQ(pixel(30, 30), 0x405060u);
}

TEST_F(CanvasInputTest, AbandonedStrokesLeaveNothing) {
  const uint64_t before = LayerHash();
  CEventMngr& events = TPaperState::Of(Paper()).EventManager();
  const uint32_t from = events.WritePos();
  // Escape mid-stroke.
  Drag(Qt::LeftButton, {At(5, 5), At(15, 8), At(25, 12), At(35, 20)}, false);
  ASSERT_TRUE(window_->IsEventBusy());
  EXPECT_TRUE(window_->HandleDocumentKey(0x1B, false));
  EXPECT_TRUE(NothingOpen());
  QTest::mouseRelease(window_, Qt::LeftButton, {}, At(35, 20));
  // The mouse lost mid-stroke.
  Drag(Qt::LeftButton, {At(5, 5), At(15, 8), At(25, 12)}, false);
  ASSERT_TRUE(window_->IsEventBusy());
  QEvent ungrab(QEvent::UngrabMouse);
  QCoreApplication::sendEvent(window_, &ungrab);
  EXPECT_TRUE(NothingOpen());
  EXPECT_EQ(LayerHash(), before);
  EXPECT_EQ(events.WritePos(), from);
  EXPECT_EQ(window_->InputFlags() & 0x000F, 0);
}

// The user's cursor file: read, refused when damaged (the built-in cursors
// then), ignored for the cursor set 1.
TEST_F(CanvasInputTest, ToolCursorsFromTheUsersFile) {
  // A 2 x 2 cursor of 32 bits, hot spot (1, 1).
  std::vector<uint8_t> cur(22 + 40 + 16 + 8, 0);
  const auto put = [&cur](size_t at, uint32_t v, int n) { std::memcpy(cur.data() + at, &v, n); };
  put(2, 2, 2), put(4, 1, 2), put(10, 1, 2), put(12, 1, 2), put(14, 64, 4), put(18, 22, 4);
  put(22, 40, 4), put(26, 2, 4), put(30, 4, 4), put(34, 1, 2), put(36, 32, 2);
  for (int i = 0; i < 4; ++i) put(62 + 4 * i, 0xFF000000u, 4);
  const std::string path = (dir_.path() + "/user.cur").toStdString();
  const auto write = [&path](const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  write(cur);
  profile_.CursorFile = path;
  struct Row {
    int32_t draw;
    bool damaged;
    uint8_t pencil;
  };
  for (const Row& r : {Row{0, false, 38}, Row{1, false, 34}, Row{0, true, 12}}) {
    std::vector<uint8_t> bytes = cur;
    if (r.damaged) bytes.resize(40);
    write(bytes);
    profile_.DrawToolCursor = r.draw;
    tools_->LoadToolCursors();
    EXPECT_EQ(tools_->CursorTables().brush[9], r.pencil) << r.draw << r.damaged;
  }
}

// The window shows the pencil's cursor of the tables loaded: the user's
// file's picture (its hot spot) with the cursor set 0, the program's fine
// cursor with set 1; hidden while the brush ghost stands without its centre.
TEST_F(CanvasInputTest, TheWindowShowsThePencilCursorTheSettingsChoose) {
  ASSERT_EQ(tools_->Model().CurrentTool(), kToolPencil);
  // A 2 x 2 cursor of 32 bits, hot spot (1, 1).
  std::vector<uint8_t> cur(22 + 40 + 16 + 8, 0);
  const auto put = [&cur](size_t at, uint32_t v, int n) { std::memcpy(cur.data() + at, &v, n); };
  put(2, 2, 2), put(4, 1, 2), put(10, 1, 2), put(12, 1, 2), put(14, 64, 4), put(18, 22, 4);
  put(22, 40, 4), put(26, 2, 4), put(30, 4, 4), put(34, 1, 2), put(36, 32, 2);
  for (int i = 0; i < 4; ++i) put(62 + 4 * i, 0xFF000000u, 4);
  const std::string path = (dir_.path() + "/pencil.cur").toStdString();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(cur.data(), 1, cur.size(), f);
  std::fclose(f);
  profile_.CursorFile = path;
  profile_.BrushGhost = false;

  profile_.DrawToolCursor = 0;
  tools_->LoadToolCursors();
  window_->RefreshCursor();
  EXPECT_EQ(window_->ChosenCursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(window_->ChosenCursor().hotSpot(), QPoint(1, 1));
  EXPECT_EQ(window_->ChosenCursor().pixmap().size(), QSize(2, 2));
  EXPECT_EQ(window_->cursor().hotSpot(), QPoint(1, 1));

  profile_.DrawToolCursor = 1;
  tools_->LoadToolCursors();
  window_->RefreshCursor();
  EXPECT_TRUE(window_->ChosenCursor() == ProgramCursor(34));

  profile_.BrushGhost = true;
  profile_.ShowGhostCenter = false;
  window_->RefreshCursor();
  EXPECT_EQ(window_->cursor().shape(), Qt::BlankCursor);
}

}  // namespace
}  // namespace kp
