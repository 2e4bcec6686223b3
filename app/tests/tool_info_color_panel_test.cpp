// The information and colour panels of the tool window on a document
// window: the readouts by kind, the colour box painted once per colour, the
// component edits reaching the tool colours and the stroke, the layout
// buttons, and the panels' pixels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include "app/dock_views.h"
#include "app/tests/document_window_fixture.h"
#include "app/tool_color_panel.h"
#include "app/tool_info_panel.h"
#include "document/paper_state.h"
#include "paint/stroke.h"
#include "raster/ttc.h"
#include "widgets/color_picker_widget.h"
#include "widgets/item_picker.h"

namespace kp {
namespace {

class ToolInfoColorPanelTest : public testing::DocumentWindowTest {
 protected:
  std::string Text(TToolInfoPanel::TLabel label) {
    return tools_->InfoPanel().Label(label).text().toStdString();
  }
};

TEST_F(ToolInfoColorPanelTest, InformationReadoutsByKind) {
  TToolInfoPanel& info = tools_->InfoPanel();
  const uint32_t pixel = TPaperState::Of(Paper()).CanvasImage().GetPixel(3, 4) & 0xFFFFFFu;
  // Hovering the same colour twice paints the box once.
  tools_->UpdateInfoPanel(1, 3.2f, 4.4f);
  tools_->UpdateInfoPanel(1, 3.4f, 3.6f);
  EXPECT_EQ(info.ColorBoxPaints(), 1);
  EXPECT_EQ(info.Readout().Color(), pixel);
  EXPECT_EQ(Text(TToolInfoPanel::kR), std::to_string(pixel >> 16));
  EXPECT_EQ(Text(TToolInfoPanel::kX), "3.4");
  EXPECT_EQ(Text(TToolInfoPanel::kY), "3.6");
  struct Row {
    int32_t kind;
    float x, y;
    TToolInfoPanel::TLabel label;
    const char* text;
    const char* cursorX;
  };
  for (const Row& r : {Row{2, 10, 12, TToolInfoPanel::kSelY, "12.0", "10.0"},
                       Row{3, 5, 6, TToolInfoPanel::kSelW, "5.0", "8.4"},
                       Row{4, -2, 1, TToolInfoPanel::kOpt1, "-2.0", "1.4"},
                       Row{4, -2, 1, TToolInfoPanel::kCap2, "V", "1.4"}}) {
    tools_->UpdateInfoPanel(r.kind, r.x, r.y);
    EXPECT_EQ(Text(r.label), r.text) << r.kind;
    EXPECT_EQ(Text(TToolInfoPanel::kX), r.cursorX) << r.kind;
  }
  // Off the canvas no colour; leaving the canvas clears everything.
  tools_->UpdateInfoPanel(1, -5, -5);
  EXPECT_FALSE(info.Readout().Shown());
  tools_->UpdateInfoPanel(1, 3, 4);
  tools_->ClearCursorReadout();
  EXPECT_FALSE(info.Readout().Shown());
  for (auto label : {TToolInfoPanel::kX, TToolInfoPanel::kR, TToolInfoPanel::kOpt1, TToolInfoPanel::kCap1})
    EXPECT_EQ(Text(label), "");
}

TEST_F(ToolInfoColorPanelTest, ColourEditsReachTheToolColoursAndTheStroke) {
  TToolColorPanel& panel = tools_->ColorPanel();
  TColorPanelModel& model = panel.Model();
  EXPECT_EQ(panel.EditLabel(0).text().toStdString(), "H");
  model.Component(1).SetValue(100);
  model.Component(2).SetValue(100);
  model.Component(0).SetValue(400);
  EXPECT_EQ(model.Component(0).GetValue(), 40);
  EXPECT_EQ(tools_->Colors().Primary(), 0xFFFFAA00u);
  EXPECT_EQ(tools_->CurrentStroke()->Color() & 0xFFFFFFu, 0xFFAA00u);
  EXPECT_EQ(static_cast<uint32_t>(profile_.fgCol), 0xFFFFAA00u);
  // The sliders' button: a picker of that kind, labels of its space.
  panel.LayoutButton(1).OnClick();
  EXPECT_EQ(panel.Picker().GetPickerKind(), kPickerSliders);
  EXPECT_EQ(panel.EditLabel(1).text().toStdString(), "G");
  EXPECT_EQ(model.Component(1).GetValue(), 170);
  // A colour picked on the canvas shows in the panel.
  static_cast<IDocumentToolWindow&>(*tools_).SetPrimaryColor(0xFF00FF00u);
  EXPECT_EQ(model.Component(1).GetValue(), 255);
}

TEST_F(ToolInfoColorPanelTest, PanelsAsShown) {
  // The panels in their default places, the information view's tab shown.
  tools_->AttachFrame(form_.get());
  tools_->ResetPosition();
  tools_->ShowDockView(3, false);
  QWidget& window = *tools_->DockViewOf(kInfomationView).window();
  ASSERT_TRUE(window.isVisible());
  tools_->UpdateInfoPanel(1, 3, 4);
  tools_->ColorPanel().Model().PickSwatchColor(0x2080C0u);
  QCoreApplication::processEvents();
  const QImage shot = window.grab().toImage();
  if (const QByteArray dir = qgetenv("KP_SCREENSHOT_DIR"); !dir.isEmpty())
    shot.save(QString::fromUtf8(dir) + "/tool_panels.png");
  // The information panel's colour box holds the colour under the cursor.
  TToolInfoPanel& info = tools_->InfoPanel();
  const QPoint box = info.mapTo(&window, QPoint(12, 28));
  EXPECT_EQ(shot.pixel(box) & 0xFFFFFFu, info.Readout().Color());
}

}  // namespace
}  // namespace kp
