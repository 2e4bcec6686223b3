// The tool window and the panel windows: where a first start puts them,
// that a quit and a start again keep them as they were, and that they
// show what a command a person gives changed.
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>

#include <algorithm>

#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "app/tool_navigator_panel.h"
#include "dialogs/layer_dialogs.h"
#include "dialogs/size_dialogs.h"
#include "dialogs/text_window.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "raster/dib.h"
#include "widgets/loupe.h"
#include "widgets/num_edit.h"
#include "widgets/num_popup_button.h"
#include "widgets/option_editors.h"
#include "tests/whole/program_fixture.h"
#include "model/layer_mask_lists.h"
#include "widgets/item_list_widget.h"

namespace kp {
namespace {

class PanelsTest : public testing::ProgramTest {
 protected:
  // The text tools: drawn text, text taken as the selection.
  static constexpr int32_t kToolTextDraw = 31;
  static constexpr int32_t kToolTextSelect = 32;
  // A widget's rectangle on the screen (a window's with its frame).
  static QRect OnScreen(const QWidget& widget) {
    if (widget.isWindow()) return widget.frameGeometry();
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  }
  struct Placed {
    bool visible;
    QRect place;
  };
  // A point on an item of a list, x pixels from the item's left (the
  // middle of the item when x is negative).
  static QPoint RowPoint(TItemListWidget& list, int32_t row, int32_t x) {
    TkPListView& view = list.View();
    view.MakeVisible(row);
    Settle();
    QRect item;
    for (int32_t y = 0; y < list.height(); ++y)
      for (int32_t across = 0; across < list.width(); ++across)
        if (view.ItemAtPos(across, y) == row) item |= QRect(across, y, 1, 1);
    if (item.isEmpty()) return {};
    return QPoint(x < 0 ? item.center().x() : item.left() + x, item.center().y());
  }
  std::vector<Placed> Placement() {
    std::vector<Placed> placed;
    for (QWidget* window : FloatingWindows()) placed.push_back({window->isVisible(), window->frameGeometry()});
    return placed;
  }
};

// On a first start no floating window covers the menu bar or the document
// window, on a large and on a small screen, and the layer list has room.
class FirstStartTest : public PanelsTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(FirstStartTest, LeavesTheMenusAndTheDocumentUncovered) {
  const QSize screen = GetParam();
  if (!testing::OnScreenOfSize(screen.width(), screen.height())) return;
  Start();
  const QRect menus = OnScreen(*Main().menuBar());
  ASSERT_NE(Document(), nullptr);
  const QRect document = OnScreen(*Document()->SubWindow());
  EXPECT_TRUE(Main().frameGeometry().contains(document));
  const std::vector<QWidget*> windows = FloatingWindows();
  EXPECT_GE(windows.size(), 2u);
  for (QWidget* window : windows) {
    if (!window->isVisible()) continue;
    const QRect panel = window->frameGeometry();
    EXPECT_FALSE(panel.intersects(menus)) << window->metaObject()->className() << " at " << panel.x() << ","
                                          << panel.y() << " over the menus";
    EXPECT_FALSE(panel.intersects(document)) << window->metaObject()->className() << " at " << panel.x() << ","
                                             << panel.y() << " " << panel.width() << "x" << panel.height()
                                             << " over the document at " << document.x() << "," << document.y()
                                             << " " << document.width() << "x" << document.height();
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(panel));
  }
  // The layer list shows at least three whole rows.
  const TLayerListView& layers = Tools().LayerPanel().ListView();
  EXPECT_TRUE(Tools().LayerPanel().isVisible());
  EXPECT_GE(layers.ListHeight(), 3 * layers.GetCellHeight()) << "the layer list is " << layers.ListHeight() << " px";
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstStartTest, ::testing::Values(QSize(1600, 1000), QSize(1280, 720)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The built-in arrangement follows the frame to its final size, though the
// window manager moved a floating window of it on its own (as window
// managers place new windows); once a person presses on one, it stays.
TEST_F(PanelsTest, TheBuiltInArrangementFollowsTheFrameUntilAPersonTakesIt) {
  Start();
  // The arrangement may make its windows anew: each look asks again.
  const auto rightmost = [this]() -> QWidget& {
    const std::vector<QWidget*> windows = FloatingWindows();
    return **std::max_element(windows.begin(), windows.end(), [](QWidget* a, QWidget* b) {
      return a->frameGeometry().right() < b->frameGeometry().right();
    });
  };
  ASSERT_GE(FloatingWindows().size(), 2u);
  QWidget& tools = *FloatingWindows()[0];
  tools.move(tools.pos() + QPoint(0, 22));  // the window manager's own move
  Settle();
  Main().resize(Main().width() - 120, Main().height() - 60);
  Settle();
  EXPECT_FALSE(rightmost().frameGeometry().intersects(OnScreen(*Main().menuBar())));
  EXPECT_LE(rightmost().frameGeometry().right(), Main().frameGeometry().right())
      << "the right column stayed where the larger frame had its edge";
  // A person's press on a panel window: the arrangement is theirs now.
  Click(rightmost(), QPoint(rightmost().width() / 2, 4));
  const QRect taken = rightmost().frameGeometry();
  Main().resize(Main().width() + 120, Main().height() + 60);
  Settle();
  EXPECT_EQ(rightmost().frameGeometry(), taken);
}

// Documents made or opened later stand beside the panels too, not under the
// tool window at the area's edge.
TEST_F(PanelsTest, LaterDocumentsOpenBesideThePanels) {
  if (!testing::OnScreenOfSize(1600, 1000)) return;
  Start();
  for (int i = 0; i < 3; ++i) {
    answers.push_back([](QDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_NE(Document(), nullptr);
    const QRect document = OnScreen(*Document()->SubWindow());
    for (QWidget* window : FloatingWindows())
      if (window->isVisible())
        EXPECT_FALSE(window->frameGeometry().intersects(document))
            << "document " << i + 2 << " at " << document.x() << "," << document.y() << " under "
            << window->metaObject()->className();
  }
}

// The navigator's frame stands where the document window's view is after
// every change of the view: zoomed in, moved with the navigator's picture
// and fitted with F8, the navigator's centre and scale are the view's.
TEST_F(PanelsTest, TheNavigatorFrameFollowsTheView) {
  Start();
  ASSERT_TRUE(Command("ActViewZoomI"));
  ASSERT_TRUE(Command("ActViewZoomI"));
  TPreviewControl& picture = Tools().NavigatorPanel().Picture();
  const auto expectFrameOnView = [&](const char* after) {
    SCOPED_TRACE(after);
    TDrawWindow& window = *Document();
    TPoint centre;
    window.Viewport().PaperView().ViewCenter(window.width(), window.height(), centre.x, centre.y);
    const TPoint shown = picture.Model().Center();
    EXPECT_NEAR(shown.x, centre.x, 1);
    EXPECT_NEAR(shown.y, centre.y, 1);
    EXPECT_FLOAT_EQ(picture.Model().Zoom(), window.Viewport().ZoomRatio());
  };
  expectFrameOnView("zoomed in");
  const TRectLTRB image = picture.Model().GetImageRect();
  Activate(picture);
  Drag(picture, QPoint((image.l + image.r) / 2, (image.t + image.b) / 2), QPoint(image.l + 4, image.t + 4));
  expectFrameOnView("moved with the navigator");
  Activate(Main());
  Document()->setFocus();
  Keys(QKeySequence(Qt::Key_F8));
  expectFrameOnView("fitted with F8");
}

// What the panels and the view of the current document show: the layer
// panel's controls, the mask panel's, the window's title and the pictures
// of the navigator, both lists and the view.
struct ShownDocument {
  std::string controls;
  QImage navigator, layers, masks, view;
};

// Every command a person gives through the window leaves the view and the
// panels as a whole refresh leaves them: a command of each kind of change
// (the layer list, the current layer, the layers' pixels, the image, the
// current mask, the canvas's size), from the menus and the keys.
TEST_F(PanelsTest, EveryCommandLeavesThePanelsAndTheViewAsAWholeRefresh) {
  Start();
  ASSERT_NE(Document(), nullptr);
  TToolLayerPanel& layers = Tools().LayerPanel();
  TToolMaskPanel& masks = Tools().MaskPanel();
  // What is shown, taken at once (the selection's outline moves between
  // turns of the event loop).
  const auto shown = [&] {
    ShownDocument now;
    const CLayerData* layer = TPaperState::Of(Document()->Paper()).CurrentLayer();
    now.controls = "blend " + std::to_string(static_cast<int>(layers.BlendDropDown().BlendMode())) +
                   " opacity " + std::to_string(layers.Density().GetValue()) + " protect " +
                   std::to_string(layers.ProtectButton().Model().Down()) + " layer delete " +
                   std::to_string(layers.DeleteButton().isEnabled()) + " mask delete " +
                   std::to_string(masks.DeleteButton().isEnabled()) + " title " +
                   Document()->windowTitle().toStdString() + " (layer " + (layer ? layer->Name : "none") + ")";
    now.navigator = Tools().NavigatorPanel().Picture().grab().toImage();
    now.layers = layers.List().grab().toImage();
    now.masks = masks.List().grab().toImage();
    // The view's own picture as the window paints it now.
    Document()->repaint();
    const TTC& view = TPaperState::Of(Document()->Paper()).ViewImage();
    now.view = QImage(view.Width, view.Height, QImage::Format_RGB32);
    for (int32_t y = 0; y < view.Height; ++y)
      for (int32_t x = 0; x < view.Width; ++x) now.view.setPixel(x, y, view.GetPixel(x, y));
    return now;
  };
  // The reference: the canvas composed and the view and the navigator's
  // picture made again from it, then the view and every panel refreshed.
  const auto refreshed = [&] {
    TPaper& paper = Document()->Paper();
    const TMTC& small = TPaperState::Of(paper).NavigatorImage();
    IDocumentPicture::Of(paper).CompositeAll(true);
    EXPECT_TRUE(IDocumentPicture::Of(paper).RebuildView());
    if (small.IsValid()) IDocumentPicture::Of(paper).UpdateNavigatorRect(0, 0, small.Width, small.Height);
    Document()->RefreshViewAndPanels(false, true, 1);
    Document()->UpdateTitle(false);
    return shown();
  };
  const auto menu = [&](const char* name) {
    return [this, name] { ASSERT_TRUE(Command(name)) << name; };
  };
  const auto accepted = [&](const char* name) {
    return [this, name] {
      answers.push_back([](QDialog& dialog) { dialog.accept(); });
      ASSERT_TRUE(Command(name)) << name;
      ASSERT_TRUE(answers.empty());
    };
  };
  // A click on the current layer's row of the layer list, x pixels in.
  const auto clickLayer = [&](int32_t x, Qt::KeyboardModifiers keys) {
    const int32_t row = TPaperState::Of(Document()->Paper()).CurrentLayerIndex();
    const QPoint at = RowPoint(layers.List(), row, x);
    ASSERT_FALSE(at.isNull()) << "no row of layer " << row;
    Click(layers.List(), at, Qt::LeftButton, keys);
  };
  // A click on a row of the mask list.
  const auto clickMask = [&](int32_t row, Qt::KeyboardModifiers keys) {
    const QPoint at = RowPoint(masks.List(), row, -1);
    ASSERT_FALSE(at.isNull()) << "no row of mask " << row;
    Click(masks.List(), at, Qt::LeftButton, keys);
  };
  // An item of a list dragged from its row to the middle of the next.
  const auto dragRow = [&](TItemListWidget& list, int32_t from, int32_t to) {
    const QPoint a = RowPoint(list, from, -1), b = RowPoint(list, to, -1);
    ASSERT_FALSE(a.isNull() || b.isNull());
    QTest::mousePress(&list, Qt::LeftButton, {}, a);
    for (int i = 1; i <= 6; ++i) QTest::mouseMove(&list, a + (b - a) * i / 6);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, b);
    Settle();
  };
  // A command whose dialog opens with its field taking the keys: a value
  // typed and Enter.
  const auto typedInto = [&](const char* name, const char* typed) {
    answers.push_back([typed](QDialog& dialog) {
      Activate(dialog);
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_TRUE(edit && dialog.isAncestorOf(edit)) << "no field has the keys";
      QTest::keyClicks(edit, QString::fromLatin1(typed));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(Command(name)) << name;
    ASSERT_TRUE(answers.empty());
  };
  // The text tool (drawing, or the selection's): a click on the canvas
  // opens its window, "Kp" typed and OK.
  const auto drawText = [&](bool asSelection) {
    const int32_t tool = asSelection ? kToolTextSelect : kToolTextDraw;
    Activate(Main());
    Canvas().setFocus();
    for (int i = 0; i < 6 && Tools().Model().CurrentTool() != tool; ++i) Keys(QKeySequence('T'));
    ASSERT_EQ(Tools().Model().CurrentTool(), tool);
    ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
        [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(60, 60)); },
        [&](TextWindowForm& text) {
          QTest::keyClicks(text.MemoText(), QStringLiteral("Kp"));
          Settle();
          QTest::mouseClick(text.ButtonOK(), Qt::LeftButton);
        }));
  };
  struct Row {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Row> rows = {
      {"Image > canvas colour", [&] {
         const uint32_t before = TPaperState::Of(Document()->Paper()).BackgroundColor();
         ASSERT_TRUE(Command("ActImgCanvasCol"));
         ASSERT_NE(TPaperState::Of(Document()->Paper()).BackgroundColor(), before);
       }},
      {"Edit > fill", menu("ActEditFill")},
      {"Selection > all on the only layer", menu("ActSelAll")},
      {"Layer > new from the selection on the only layer", menu("ActLyrSelNew")},
      {"Layer > new (its dialog)", accepted("ActLyrNew")},
      {"Edit > fill on the new layer", menu("ActEditFill")},
      {"Filter > negative", menu("actFilterNega")},
      {"Filter > blur", menu("actFilterBlur")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Filter > negative", menu("actFilterNega")},
      {"Filter > repeat", menu("ActFilterRepeat")},
      {"Layer > duplicate", menu("ActLyrDup")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Edit > copy layer", menu("ActEditCopyLayer")},
      {"Edit > paste as a new layer", menu("ActEditPasteNew")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > paste into the layer", menu("actLayerPaste")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > protect transparency", menu("ActLyrProtectA")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > protect transparency off", menu("ActLyrProtectA")},
      {"Layer > link", menu("ActLyrGroupI")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > unlink", menu("ActLyrGroupO")},
      {"opacity typed into the layer panel", [&] {
         const TLabelEditPopupLayout& layout = layers.DensityEdit().Layout();
         Activate(Tools());
         Click(layers.DensityEdit(),
               QPoint((layout.text.l + layout.text.r) / 2, (layout.text.t + layout.text.b) / 2));
         QWidget* editor = QApplication::focusWidget();
         ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr) << "no editor over the field";
         QTest::keyClicks(editor, QStringLiteral("40"));
         QTest::keyClick(editor, Qt::Key_Return);
       }},
      {"opacity typed into Layer > properties", [&] {
         answers.push_back([&](QDialog& dialog) {
           auto* form = qobject_cast<LayerOptionForm*>(&dialog);
           ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
           TypeNumber(*form->EdtOpaque, 70);
           form->ButtonOK()->click();
         });
         ASSERT_TRUE(Command("ActLyrOpt"));
         ASSERT_TRUE(answers.empty());
       }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"name, place and trim typed into Layer > properties", [&] {
         answers.push_back([&](QDialog& dialog) {
           auto* form = qobject_cast<LayerOptionForm*>(&dialog);
           ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
           form->EdtLayerName->selectAll();
           QTest::keyClicks(form->EdtLayerName, QStringLiteral("moved"));
           TypeNumber(*form->EdtX, 30);
           form->ChkCrop->click();
           form->ButtonOK()->click();
         });
         ASSERT_TRUE(Command("ActLyrOpt"));
         ASSERT_TRUE(answers.empty());
       }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"View > no layers", menu("ActViewNoLyr")},
      {"View > all layers", menu("ActViewAllLyr")},
      {"Layer > flip", menu("actLyrFlipLR")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Image > invert colours", menu("ActImgInvert")},
      {"Selection > all", menu("ActSelAll")},
      {"Selection > invert", menu("ActSelInvert")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Selection > cancel", menu("ActSelCancel")},
      {"Mask > new", menu("ActMaskNew")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Selection > all on the new mask", menu("ActSelAll")},
      {"name and place typed into Mask > properties", [&] {
         answers.push_back([&](QDialog& dialog) {
           auto* form = qobject_cast<LayerOptionForm*>(&dialog);
           ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
           form->EdtLayerName->selectAll();
           QTest::keyClicks(form->EdtLayerName, QStringLiteral("moved"));
           TypeNumber(*form->EdtX, 12);
           form->ButtonOK()->click();
         });
         ASSERT_TRUE(Command("ActMaskOption"));
         ASSERT_TRUE(answers.empty());
       }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > alpha from the selection", menu("ActLyrSel2A")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > new from the selection", menu("ActLyrSelNew")},
      {"Mask > delete", menu("ActMaskDel")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > clear transparency", menu("ActLyrClearA")},
      {"Delete key", [&] {
         Activate(Main());
         Document()->setFocus();
         Keys(QKeySequence(Qt::Key_Delete));
       }},
      {"Layer > merge down", menu("ActLyrMergeD")},
      {"Image > turn right", menu("ActImgRot90")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Image > canvas size", [&] {
         AnswerSize<ImageSizeForm>(TPaperState::Of(Document()->Paper()).CanvasWidth() + 40,
                                   TPaperState::Of(Document()->Paper()).CanvasHeight() - 20);
         ASSERT_TRUE(Command("ActImgSize"));
       }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Layer > merge visible", menu("ActLyrMergeV")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Layer > new (its dialog), once", accepted("ActLyrNew")},
      {"Layer > new (its dialog), twice", accepted("ActLyrNew")},
      {"a layer hidden with its eye in the layer list", [&] { clickLayer(8, {}); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"the layer shown again with its eye", [&] { clickLayer(8, {}); }},
      {"Alt and a click on a layer's eye: that layer alone shown", [&] { clickLayer(8, Qt::AltModifier); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Alt and a click on the eye again: every layer shown", [&] { clickLayer(8, Qt::AltModifier); }},
      {"Selection > all before the masks of the list", menu("ActSelAll")},
      {"Ctrl and a click on a layer: a mask from it", [&] { clickLayer(60, Qt::ControlModifier); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Shift and a click on another mask: added to the current one", [&] { clickMask(0, Qt::ShiftModifier); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"a mask dragged to another row of the mask list", [&] { dragRow(masks.List(), 0, 1); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"a layer dragged to another row of the layer list", [&] { dragRow(layers.List(), 0, 2); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Selection > shrink, 3 typed into its dialog", [&] { typedInto("ActSelCol2", "3"); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Selection > expand, 2 typed into its dialog", [&] { typedInto("ActSelExp", "2"); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"Filter > mono", menu("actFilterMono")},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"text typed into the text tool's window and drawn with OK", [&] { drawText(false); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"text typed into the text tool's window and taken as the selection", [&] { drawText(true); }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
      {"a stroke of the pencil on the canvas", [&] {
         ToolKey(Qt::Key_A, kToolPencil);
         if (HasFatalFailure()) return;
         DragCanvas({30, 30}, {120, 90});
       }},
      {"Edit > undo", menu("ActEditUndo")},
      {"Edit > redo", menu("ActEditRedo")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.act();
    if (HasFatalFailure()) return;
    Settle();
    const ShownDocument after = shown();
    const ShownDocument whole = refreshed();
    EXPECT_EQ(after.controls, whole.controls);
    EXPECT_TRUE(after.navigator == whole.navigator) << "the navigator";
    EXPECT_TRUE(after.layers == whole.layers) << "the layer list";
    EXPECT_TRUE(after.masks == whole.masks) << "the mask list";
    EXPECT_TRUE(after.view == whole.view) << "the view";
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

// Every panel window and the tool window come back where and as they were.
TEST_F(PanelsTest, AQuitAndAStartAgainKeepEveryPanelWindow) {
  Start();
  std::vector<Placed> before = Placement();
  ASSERT_GE(before.size(), 2u);
  for (const Placed& window : before) EXPECT_TRUE(window.visible);
  // One panel window moved and one hidden by the person, through their windows.
  FloatingWindows()[1]->move(FloatingWindows()[1]->pos() - QPoint(30, 0));
  FloatingWindows().back()->hide();
  Settle();
  before = Placement();
  Restart();
  const std::vector<Placed> after = Placement();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].visible, before[i].visible);
    EXPECT_EQ(after[i].place, before[i].place);
  }
  // The tool window hidden and shown again from the menu comes back in its place.
  ASSERT_TRUE(Command("actShowToolBox"));
  EXPECT_FALSE(Tools().isVisible());
  ASSERT_TRUE(Command("actShowToolBox"));
  EXPECT_TRUE(Tools().isVisible());
  EXPECT_EQ(Tools().frameGeometry(), before[0].place);
}

}  // namespace
}  // namespace kp
