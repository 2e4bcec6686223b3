#include "document/command_context.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_visible.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "kit/menu_entries.h"
#include "model/layer_mask_lists.h"
#include "testing/document/paper_fixture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kp {
namespace {

// The document window of the lists: the fake window that also counts the
// dialogs and refreshes the lists ask for.
class ListWindow final : public testing::FakeDrawWindow {
 public:
  int layerOptions = 0, maskOptions = 0, refreshes = 0;
  bool EditLayerOptions(TPaper&, int32_t) override {
    ++layerOptions;
    return true;
  }
  bool EditMaskOptions(TPaper&, int32_t) override {
    ++maskOptions;
    return true;
  }
  void RefreshViewAndPanels(bool, bool, int32_t) override { ++refreshes; }
};

// A runner that records the menu and chooses one entry (or none).
class PickingRunner final : public IMenuRunner {
 public:
  int32_t pick = -1;
  std::vector<std::string> shown;
  int32_t Run(TPopupMenuModel& menu, TPoint, const TRectLTRB&) override {
    shown.clear();
    for (const TMenuEntry& e : menu.Entries()) shown.push_back(e.Caption);
    return pick;
  }
};

class DocumentLists : public testing::PaperTest {
 protected:
  void SetUp() override {
    MakePaper();
    ASSERT_TRUE(paper);
    ASSERT_TRUE(IDocumentBuilder::Of(*paper).NewCanvas("/pictures/lists.kpi", flow.get(), 96, 64,
                                                       350, false, false));
    list.flow = flow.get();
  }
  // layers in all (the canvas came with one).
  void AddLayers(int32_t count) {
    while (TPaperState::Of(*paper).LayerCount() < count)
      ASSERT_TRUE(CNewLayerCommand(TPaperState::Of(*paper).LayerCount(), 96, 64, 0, 255, true).Run(*paper, TCommandContext::Replay(flow.get())));
  }
  std::vector<int32_t> Serials() const {
    std::vector<int32_t> s;
    for (int32_t i = 0; i < TPaperState::Of(*paper).LayerCount(); ++i)
      s.push_back(TPaperState::Of(*paper).LayerAt(i)->SerialId());
    return s;
  }
  // A layer list of the usual options, 4 rows of 32 (mode 4) in view.
  std::unique_ptr<TLayerListView> MakeLayerList() {
    auto v = std::make_unique<TLayerListView>();
    v->SetOptions(lvoHasCurrent | lvoDrag | lvoAcceptDrop | lvoDoubleClickEdits);
    v->SetBounds(0, 0, 218, 4 * 32 + 3);
    v->SetDocumentWindow(&list, paper.get());
    return v;
  }
  int32_t Steps() const { return TPaperState::Of(*paper).EventManager().StepCount(); }

  ListWindow list;
};

TEST_F(DocumentLists, TopLayerShowsInTheTopRowAndDragsBelowTheBottomRow) {
  AddLayers(4);
  auto v = MakeLayerList();
  const std::vector<int32_t> before = Serials();
  const TRectLTRB& l = v->ListRect();
  ASSERT_EQ(v->ItemAtPos(l.l + 40, l.t + 5), 3);
  ASSERT_EQ(v->ItemAtPos(l.l + 40, l.t + 3 * 32 + 5), 0);
  // Pressed on the top row's name, then dragged below the bottom row.
  v->MouseDown(l.l + 40, l.t + 5, 0);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 3);
  v->MouseMove(l.l + 40, l.t + 60, ssLeft);
  ASSERT_TRUE(v->Dragging());
  const int32_t steps = Steps();
  EXPECT_TRUE(v->DragOver(v.get(), l.l + 40, l.t + 4 * 32 - 2, TDragState::Move));
  EXPECT_EQ(v->DropIndex(), 0);
  v->DragDrop(v.get(), l.l + 40, l.t + 4 * 32 - 2);
  v->MouseUp(l.l + 40, l.t + 4 * 32 - 2, 0);
  EXPECT_EQ(Serials(), (std::vector<int32_t>{before[3], before[0], before[1], before[2]}));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_TRUE(v->GetModified());
}

TEST_F(DocumentLists, LinkedBlocksRefuseDropsInsideThemAndMoveWhole) {
  AddLayers(6);
  ASSERT_TRUE(
      CLayerLinkCommand(2, true).Run(*paper, TCommandContext::Replay(flow.get())));
  ASSERT_TRUE(
      CLayerLinkCommand(3, true).Run(*paper, TCommandContext::Replay(flow.get())));
  ASSERT_EQ(TPaperState::Of(*paper).LinkGroupSize(1), 3);
  auto v = MakeLayerList();
  for (int32_t target : {2, 3, 4}) EXPECT_FALSE(v->CanDropHere(target, v.get(), 1)) << target;
  const std::vector<int32_t> s = Serials();
  struct Row {
    int32_t target;
    std::vector<int32_t> order;
  } rows[] = {{0, {s[1], s[2], s[3], s[0], s[4], s[5]}}, {5, {s[0], s[4], s[1], s[2], s[3], s[5]}}};
  for (const Row& row : rows) {
    ASSERT_TRUE(v->CanDropHere(row.target, v.get(), 1)) << row.target;
    ASSERT_TRUE(v->MoveItem(row.target, 1, true)) << row.target;
    EXPECT_EQ(Serials(), row.order) << row.target;
    TRectLTRB changed;
    ASSERT_TRUE(IDocumentHistory::Of(*paper).Undo(
        flow.get(), TPaperState::Of(*paper).CurrentLayerIndex(), changed));
    EXPECT_EQ(Serials(), s);
  }
  // While the block is pressed every member shows pressed.
  IDocumentWork::Of(*paper).SelectLayer(flow.get(), 1);
  const TRectLTRB& l = v->ListRect();
  v->RefreshItems(true);
  const int32_t y = l.t + (v->GetGridItemRect(1).t) + 5;
  v->MouseDown(l.l + 40, y, 0);
  ASSERT_EQ(v->PressedIndex(), 1);
  EXPECT_EQ(v->GetItemState(3) & lisPressed, lisPressed);
  EXPECT_EQ(v->GetItemState(4) & lisPressed, 0);
}

TEST_F(DocumentLists, VisibilityBoxClicks) {
  AddLayers(3);
  auto v = MakeLayerList();
  const TRectLTRB& l = v->ListRect();
  auto rowY = [&](int32_t layer) { return l.t + v->GetGridItemRect(layer).t + 10; };
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(CLayerVisibleCommand(i, i == 1).Run(*paper, TCommandContext::Replay(nullptr)));
  IDocumentWork::Of(*paper).SelectLayer(flow.get(), 2);
  // Alt on the only visible layer: every layer shows.
  ASSERT_EQ(v->HitTest(8, rowY(1)), lhtKind);
  v->MouseDown(8, rowY(1), ssAlt);
  EXPECT_EQ(TPaperState::Of(*paper).VisibleLayerCount(), 3);
  // Alt on a visible layer among several: only it stays.
  v->MouseDown(8, rowY(0), ssAlt);
  EXPECT_EQ(TPaperState::Of(*paper).VisibleLayerCount(), 1);
  EXPECT_TRUE(TPaperState::Of(*paper).LayerAt(0)->Visible);
  // A plain click toggles; the box neither selects nor starts a drag.
  v->MouseDown(8, rowY(1), 0);
  EXPECT_TRUE(TPaperState::Of(*paper).LayerAt(1)->Visible);
  v->MouseMove(8, rowY(1) + 30, ssLeft);
  EXPECT_FALSE(v->Dragging());
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 2);
  v->MouseDown(8, rowY(1), 0);
  EXPECT_FALSE(TPaperState::Of(*paper).LayerAt(1)->Visible);
  // The next visible layer below and above, wrapping round.
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_TRUE(CLayerVisibleCommand(i, i != 1).Run(*paper, TCommandContext::Replay(nullptr)));
  IDocumentWork::Of(*paper).SelectLayer(flow.get(), 2);
  v->SelectPrevVisible();
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 0);
  v->SelectPrevVisible();
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 2);
  v->SelectNextVisible();
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), 0);
  // A double click on the name opens the options dialog.
  v->MouseDown(60, rowY(0), 0);
  v->DoubleClick(60, rowY(0), 0);
  EXPECT_EQ(list.layerOptions, 1);
}

TEST_F(DocumentLists, ThumbnailsFitTheListAndModeSixLeavesThem) {
  auto v = MakeLayerList();
  // Cells of 32 with the image margin and frame on: squares of 25, which
  // the list gave the document when it was bound.
  ASSERT_EQ(v->GetThumbnailSize(), 25);
  EXPECT_EQ(TPaperState::Of(*paper).LayerManager().ThumbWidth, 25);
  CLayerData* layer = TPaperState::Of(*paper).LayerAt(0);
  // A thumbnail of 40 × 20 is drawn 25 × 12.
  ASSERT_TRUE(layer->Thumbnail->Resize(40, 20));
  EXPECT_EQ(v->GetImageSize(0), (TRasterSize{25, 12}));
  // Mode 6 does not touch the thumbnails; back in a list mode they are made again.
  v->SetDisplayMode(lvmText);
  EXPECT_EQ(layer->Thumbnail->Width, 40);
  EXPECT_EQ(layer->Thumbnail->Height, 20);
  v->SetDisplayMode(lvmListLarge);
  EXPECT_EQ(v->GetThumbnailSize(), 41);
  EXPECT_EQ(layer->Thumbnail->Width, 41);
  EXPECT_EQ(layer->Thumbnail->Height, 41 * 64 / 96);
}

// A duplicate the document refuses stops the copy: no move of another
// layer, nothing recorded, no undo record.
TEST_F(DocumentLists, ARefusedDuplicateMovesAndRecordsNothing) {
  AddLayers(4);
  auto v = MakeLayerList();
  TPaperState::Of(*paper).LayerManager().MaxLayers = TPaperState::Of(*paper).LayerCount();
  const std::vector<int32_t> before = Serials();
  const int32_t steps = Steps();
  int changes = 0;
  v->OnChange = [&](TkPListView&) { ++changes; };
  EXPECT_FALSE(v->CopyItemTo(*v, TTargetIndex(0), TSourceIndex(2), true));
  EXPECT_EQ(Serials(), before);
  EXPECT_EQ(Steps(), steps);
  EXPECT_FALSE(IDocumentHistory::Of(*paper).CanUndo(TPaperState::Of(*paper).CurrentLayerIndex()));
  EXPECT_FALSE(v->GetModified());
  EXPECT_EQ(changes, 0);
  // Allowed again, the copy goes to the target.
  TPaperState::Of(*paper).LayerManager().MaxLayers = 24;
  EXPECT_TRUE(v->CopyItemTo(*v, TTargetIndex(0), TSourceIndex(2), true));
  EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), 5);
  EXPECT_EQ(Serials()[3], before[2]);
  // A delete the document refuses changes nothing either.
  v->SetModified(false);
  changes = 0;
  EXPECT_FALSE(v->DeleteItem(9, true));
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(v->GetModified());
  EXPECT_TRUE(v->DeleteItem(0, true));
  EXPECT_EQ(changes, 1);
}

// During playback neither list changes the document, selections included.
TEST_F(DocumentLists, NothingChangesWhileTheDocumentIsReplayed) {
  AddLayers(3);
  ASSERT_TRUE(CNewMaskCommand(0, -1).Run(*paper, TCommandContext::Replay(flow.get())));
  ASSERT_TRUE(CNewMaskCommand(0, -1).Run(*paper, TCommandContext::Replay(flow.get())));
  CSelectMaskCommand(0, 0).Run(*paper, TCommandContext::Replay(flow.get()));
  auto layers = MakeLayerList();
  TMaskListView masks;
  masks.SetOptions(lvoHasCurrent);
  masks.SetBounds(0, 200, 218, 100);
  masks.SetDocumentWindow(&list, paper.get());
  list.playback = kPlayingRecord;
  const int32_t steps = Steps();
  const int32_t currentLayer = TPaperState::Of(*paper).CurrentLayerIndex();
  const std::string name = TPaperState::Of(*paper).MaskAt(1)->Name;
  masks.SetCurrentIndex(1);
  masks.SetItemText(1, "renamed");
  masks.MouseDown(masks.ListRect().l + 40, masks.ListRect().t + 32 + 5, 0);
  layers->SetCurrentIndex(currentLayer == 0 ? 1 : 0);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentMaskIndex(), 0);
  EXPECT_EQ(TPaperState::Of(*paper).MaskAt(1)->Name, name);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentLayerIndex(), currentLayer);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(masks.GetItemFlags(1), 14);
  EXPECT_FALSE(masks.CanDeleteItem(1));
  // Afterwards the same calls go through.
  list.playback = kNotPlaying;
  masks.SetCurrentIndex(1);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentMaskIndex(), 1);
  masks.SetItemText(1, "renamed");
  EXPECT_EQ(TPaperState::Of(*paper).MaskAt(1)->Name, "renamed");
}

TEST_F(DocumentLists, MaskCombiningByKeysAndMenu) {
  // Masks with a channel (made from the layer's darkness): the source of a
  // combination needs one.
  // So does the target of an intersection.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(CNewMaskFromLayerCommand(0, -1, 0).Run(*paper, TCommandContext::Replay(flow.get())));
  if (!TPaperState::Of(*paper).MaskAt(0)->HasMask())
    ASSERT_TRUE(
        CDeleteMaskCommand(0, 0).Run(*paper, TCommandContext::Replay(flow.get())));
  CSelectMaskCommand(0, 0).Run(*paper, TCommandContext::Replay(flow.get()));
  ASSERT_TRUE(TPaperState::Of(*paper).MaskAt(0)->HasMask() &&
              TPaperState::Of(*paper).MaskAt(2)->HasMask());
  TMaskListView masks;
  masks.SetOptions(lvoHasCurrent);
  masks.SetBounds(0, 0, 218, 4 * 32 + 4);
  masks.SetDocumentWindow(&list, paper.get());
  const TRectLTRB& l = masks.ListRect();
  const int32_t y2 = l.t + 2 * 32 + 5;
  // Shift+Alt on mask 2 intersects it into mask 0 (the packet's mode 3).
  const int32_t steps = Steps();
  masks.MouseDown(l.l + 40, y2, ssShift | ssAlt);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentMaskIndex(), 0);  // the click did not select
  // No menu on the current mask; the menu on another combines with its choice.
  PickingRunner runner;
  IMenuRunner* previous = InstallMenuRunner(&runner);
  EXPECT_FALSE(masks.ShowCombineMenu(l.l + 40, l.t + 5));
  EXPECT_TRUE(runner.shown.empty());
  runner.pick = 1;
  EXPECT_TRUE(masks.ShowCombineMenu(l.l + 40, y2));
  EXPECT_EQ(runner.shown, (std::vector<std::string>{"選択範囲をコピー(&C)", "選択範囲に加える(&A)",
                                                    "選択範囲から取り除く(&R)",
                                                    "共通部分に置き換える(&E)"}));
  EXPECT_EQ(Steps(), steps + 2);
  InstallMenuRunner(previous);
  // A plain press selects (recorded).
  masks.MouseDown(l.l + 40, y2, 0);
  EXPECT_EQ(TPaperState::Of(*paper).CurrentMaskIndex(), 2);
}

}  // namespace
}  // namespace kp
