// The layer and mask panels of the tool window on a document window:
// the density drag, the blend mode, the buttons with their question and
// the drops onto them, and the lock while the document plays.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "raster/blendmodes.h"
#include "testing/raster/fake_host.h"
#include "widgets/glyph_label.h"
#include "widgets/item_list_widget.h"
#include "model/command_table.h"
#include "model/layer_mask_lists.h"
#include "model/tool_panels.h"
#include "widgets/num_popup_button.h"
#include "widgets/option_editors.h"

namespace kp {
namespace {

class ToolLayerPanelTest : public testing::DocumentWindowTest {
 protected:
  void SetUp() override {
    DocumentWindowTest::SetUp();
    HostServices services = CurrentHost();
    services.clock = &clock_;
    services.messages = &messages_;
    InstallHost(services);
    tools_->executeCommand = [this](std::string_view name) { return form_->Commands().Execute(name); };
    tools_->commandSnapshot = [this] { return form_->Commands().Snapshot(); };
    tools_->RefreshLayerPanel();
    tools_->RefreshMaskPanel();
  }
  TToolLayerPanel& Layers() { return tools_->LayerPanel(); }
  TToolMaskPanel& Masks() { return tools_->MaskPanel(); }
  uint32_t Written() { return State().EventManager().WritePos(); }
  uint8_t Density() { return State().CurrentLayer()->Density; }

  fakes::FakeClock clock_;
  fakes::FakeMessages messages_;
};

TEST_F(ToolLayerPanelTest, DensityDragRecordsOnlyTheFinalValue) {
  TToolLayerPanel& panel = Layers();
  ASSERT_EQ(panel.Density().GetValue(), 100);
  const uint32_t start = Written();
  // 100 → 40 → 100 before the release: live changes, nothing recorded.
  panel.LayerDensityStart();
  ASSERT_TRUE(panel.DensityDrag().Active());
  clock_.now = 1000;
  panel.Density().SetValue(40);
  EXPECT_TRUE(panel.DensityTimer().isActive());
  clock_.now = 1600;
  panel.TimerLyrDensTimer();
  EXPECT_EQ(Density(), 102);
  EXPECT_EQ(panel.Density().GetValue(), 40) << "refreshes leave the dragged value";
  clock_.now = 2000;
  panel.Density().SetValue(100);
  panel.LayerDensityEnd();
  EXPECT_FALSE(panel.DensityTimer().isActive());
  EXPECT_EQ(Density(), 255);
  EXPECT_EQ(Written(), start);

  // Released at 40: one recorded change that one undo takes back.
  panel.LayerDensityStart();
  clock_.now = 3000;
  panel.Density().SetValue(40);
  clock_.now = 3600;
  panel.TimerLyrDensTimer();
  panel.LayerDensityEnd();
  EXPECT_EQ(Density(), 102);
  EXPECT_NE(Written(), start);
  ASSERT_TRUE(form_->Commands().Execute("ActEditUndo"));
  EXPECT_EQ(Density(), 255);
  tools_->RefreshLayerPanel();
  EXPECT_EQ(panel.Density().GetValue(), 100);
}

TEST_F(ToolLayerPanelTest, BlendModeAndProtection) {
  TToolLayerPanel& panel = Layers();
  const uint32_t start = Written();
  const TBlendMode current = panel.BlendDropDown().BlendMode();
  // The mode the layer already has records nothing.
  panel.BlendDropDown().SetBlendMode(current);
  panel.BlendModeChange();
  EXPECT_EQ(Written(), start);
  panel.BlendDropDown().SetBlendMode(TBlendMode::bmScreen);
  EXPECT_EQ(BlendModeFromRow(State().CurrentLayer()->BlendRow()), TBlendMode::bmScreen);
  EXPECT_NE(Written(), start);
  // The protect button follows to the layer and back.
  panel.ProtectButton().Model().SetDown(true);
  EXPECT_NE(State().CurrentLayer()->ProtectAlpha, 0);
  panel.ProtectButton().Model().SetDown(false);
  EXPECT_EQ(State().CurrentLayer()->ProtectAlpha, 0);
}

TEST_F(ToolLayerPanelTest, ButtonsAskUnlessAltIsHeld) {
  TToolLayerPanel& panel = Layers();
  ASSERT_EQ(State().LayerCount(), 1);
  EXPECT_FALSE(panel.DeleteButton().isEnabled());
  panel.BtnLyrNewClick(false);
  ASSERT_EQ(State().LayerCount(), 2);
  EXPECT_TRUE(panel.DeleteButton().isEnabled());
  // No to the question keeps the layer; Alt deletes without asking.
  messages_.confirmAnswer = kResultNo;
  panel.BtnLyrDelClick(false);
  EXPECT_EQ(messages_.confirmations.size(), 1u);
  EXPECT_EQ(State().LayerCount(), 2);
  panel.BtnLyrDelClick(true);
  EXPECT_EQ(messages_.confirmations.size(), 1u);
  EXPECT_EQ(State().LayerCount(), 1);
  EXPECT_FALSE(panel.DeleteButton().isEnabled());
  // With one layer the delete does nothing, Alt or not.
  panel.BtnLyrDelClick(true);
  EXPECT_EQ(State().LayerCount(), 1);

  TToolMaskPanel& masks = Masks();
  const int32_t maskCount = State().MaskCount();
  EXPECT_EQ(masks.DeleteButton().isEnabled(), maskCount > 1);
  masks.BtnMskNewClick();
  ASSERT_EQ(State().MaskCount(), maskCount + 1);
  EXPECT_TRUE(masks.DeleteButton().isEnabled());
  messages_.confirmAnswer = kResultYes;
  masks.BtnMskDelClick(false);
  EXPECT_EQ(messages_.confirmations.size(), 2u);
  EXPECT_EQ(State().MaskCount(), maskCount);
}

TEST_F(ToolLayerPanelTest, DropsOntoTheButtons) {
  TToolLayerPanel& panel = Layers();
  QRect outline;
  // A layer dropped on the new button is duplicated, on the delete button
  // deleted; another source is refused.
  EXPECT_FALSE(panel.NewButton().DragOver(&Masks().List(), {}, outline));
  ASSERT_TRUE(panel.NewButton().DragOver(&panel.List(), {}, outline));
  EXPECT_FALSE(outline.isEmpty());
  panel.NewButton().DragDrop(&panel.List(), {});
  ASSERT_EQ(State().LayerCount(), 2);
  ASSERT_TRUE(panel.DeleteButton().DragOver(&panel.List(), {}, outline));
  panel.DeleteButton().DragDrop(&panel.List(), {});
  EXPECT_EQ(State().LayerCount(), 1);
  EXPECT_FALSE(panel.DeleteButton().DragOver(&panel.List(), {}, outline)) << "the last layer";

  // A mask of its own, with something selected, dropped on the mask buttons.
  TToolMaskPanel& masks = Masks();
  masks.BtnMskNewClick();
  ASSERT_TRUE(form_->Commands().Execute("ActSelAll"));
  const int32_t maskCount = State().MaskCount();
  EXPECT_FALSE(masks.NewButton().DragOver(&panel.List(), {}, outline));
  ASSERT_TRUE(masks.NewButton().DragOver(&masks.List(), {}, outline));
  masks.NewButton().DragDrop(&masks.List(), {});
  EXPECT_EQ(State().MaskCount(), maskCount + 1);
  ASSERT_TRUE(masks.DeleteButton().DragOver(&masks.List(), {}, outline));
  masks.DeleteButton().DragDrop(&masks.List(), {});
  EXPECT_EQ(State().MaskCount(), maskCount);
}

// The entry of a command in a popup, chosen as a click would.
bool ChooseCommand(TPopupMenuModel& menu, const char* command) {
  auto& entries = menu.Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Caption == CommandCaption(*FindCommand(command)))
      return menu.Choose(static_cast<int32_t>(i));
  return false;
}

TEST_F(ToolLayerPanelTest, PopupsRunTheCommandsAndSetTheDisplayMode) {
  TToolLayerPanel& panel = Layers();
  ASSERT_TRUE(ChooseCommand(panel.PopLayer(), "ActLyrDup"));
  EXPECT_EQ(State().LayerCount(), 2);
  EXPECT_TRUE(panel.DeleteButton().isEnabled()) << "the panel follows";
  // With one layer left the delete item is disabled.
  ASSERT_TRUE(ChooseCommand(panel.PopLayer(), "ActLyrDel"));
  EXPECT_FALSE(ChooseCommand(panel.PopLayer(), "ActLyrDel"));
  EXPECT_EQ(State().LayerCount(), 1);
  panel.PopLayer().Find(kListMenuDisplayId + 3)->OnClick();
  EXPECT_EQ(panel.ListView().DisplayMode(), 3);
  EXPECT_TRUE(panel.PopLayer().Find(kListMenuDisplayId + 3)->Checked);

  TToolMaskPanel& masks = Masks();
  const int32_t count = State().MaskCount();
  ASSERT_TRUE(ChooseCommand(masks.PopMask(), "ActMaskNew"));
  EXPECT_EQ(State().MaskCount(), count + 1);
  EXPECT_TRUE(masks.DeleteButton().isEnabled());
}

TEST_F(ToolLayerPanelTest, InPlaybackTheControlsChangeNothing) {
  TToolLayerPanel& panel = Layers();
  window_->State().SetPlaying(true, true, false);
  tools_->SetActiveDocument(window_);
  ASSERT_TRUE(tools_->PlaybackMode());
  const uint32_t start = Written();
  const CLayerData& layer = *State().CurrentLayer();
  const uint8_t density = layer.Density, protect = layer.ProtectAlpha;
  const TBlendRow row = layer.BlendRow();
  panel.BlendDropDown().SetBlendMode(TBlendMode::bmScreen);
  panel.LayerDensityStart();
  panel.Density().SetValue(30);
  clock_.now = 5000;
  panel.TimerLyrDensTimer();
  panel.LayerDensityEnd();
  panel.ProtectButton().Model().SetDown(true);
  panel.BtnLyrNewClick(true);
  EXPECT_EQ(Written(), start);
  const CLayerData& after = *State().CurrentLayer();
  EXPECT_EQ(after.Density, density);
  EXPECT_EQ(after.ProtectAlpha, protect);
  EXPECT_EQ(after.BlendRow(), row);
  EXPECT_EQ(State().LayerCount(), 1);
  // The controls show the layer again.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel.BlendDropDown().BlendMode(), BlendModeFromRow(row));
  EXPECT_EQ(panel.Density().GetValue(), 100);
  EXPECT_FALSE(panel.ProtectButton().Model().Down());
  EXPECT_FALSE(panel.NewButton().isEnabled());
  window_->State().SetPlaying(false, true, false);
}

// The layer and mask lists bound to the document window ask it whether they
// may change the document: while a stroke holds the window they refuse (a
// rename through the list changes nothing), after it they edit again.
TEST_F(ToolLayerPanelTest, TheListsAskTheDocumentWindowBeforeAnEdit) {
  TLayerListView& layers = Layers().ListView();
  TMaskListView& masks = Masks().ListView();
  ASSERT_EQ(layers.Document(), &Paper());
  ASSERT_EQ(masks.Document(), &Paper());
  EXPECT_TRUE(layers.Editable());
  EXPECT_TRUE(masks.Editable());
  const std::string name = State().CurrentLayer()->Name;
  window_->SetStrokeState(true, 1);
  EXPECT_FALSE(layers.Editable());
  EXPECT_FALSE(masks.Editable());
  layers.SetItemText(State().CurrentLayerIndex(), "renamed");
  EXPECT_EQ(State().CurrentLayer()->Name, name);
  window_->SetStrokeState(false, 0);
  EXPECT_TRUE(layers.Editable());
  EXPECT_TRUE(masks.Editable());
  layers.SetItemText(State().CurrentLayerIndex(), "renamed");
  EXPECT_EQ(State().CurrentLayer()->Name, "renamed");
}

// While the tool window shows a replay the layer's controls are read only
// (a drag of the density label moves nothing); editable again after it.
TEST_F(ToolLayerPanelTest, InPlaybackTheControlsAreReadOnly) {
  TToolLayerPanel& panel = Layers();
  profile_.EnableLabelDrag = true;
  const auto readOnly = [&] {
    return std::vector<bool>{panel.BlendDropDown().Model().ReadOnly(),
                             static_cast<TkPGlyphLabel&>(panel.DensityLabel()).Model().ReadOnly(),
                             panel.DensityEdit().ReadOnly(), panel.ProtectButton().Model().ReadOnly()};
  };
  EXPECT_EQ(readOnly(), std::vector<bool>(4, false));
  window_->State().SetPlaying(true, true, false);
  tools_->SetActiveDocument(window_);
  ASSERT_TRUE(tools_->PlaybackMode());
  EXPECT_EQ(readOnly(), std::vector<bool>(4, true));
  QTest::mousePress(&panel.DensityLabel(), Qt::LeftButton, {}, QPoint(8, 8));
  QTest::mouseMove(&panel.DensityLabel(), QPoint(-22, 8));
  QTest::mouseRelease(&panel.DensityLabel(), Qt::LeftButton, {}, QPoint(-22, 8));
  EXPECT_EQ(panel.Density().GetValue(), 100);
  window_->State().SetPlaying(false, true, false);
  tools_->SetActiveDocument(window_);
  ASSERT_FALSE(tools_->PlaybackMode());
  EXPECT_EQ(readOnly(), std::vector<bool>(4, false));
}

}  // namespace
}  // namespace kp
