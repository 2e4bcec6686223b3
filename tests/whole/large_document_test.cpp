// A large document used through the window as a person uses it. From 16 MB
// of canvas on, the composite holds memory only for bands that differ from
// one colour and reads the others from a shared read-only row, so a writer
// that forgot to ask for writable rows stops the program here (and only
// here: small documents hold a flat composite). The drawing tools, the
// fills, selection, layer, text and filter commands, the grid, the checker
// and the turned and scrolled view each run once on a 2100 x 2100 document;
// after each, the canvas the window shows is what composing the layers
// afresh gives, and undoing everything brings back the white paper. The
// steps that write over uniform bands come while the canvas still has them.
// Zoomed out, the anti-aliased view reads the composite's reduced levels:
// strokes drawn at 1/4 and 1/8, unturned and turned, and their undo show
// what the view made from levels made afresh shows. Every other way a
// person changes what the zoomed-out view shows (the layer and mask
// panels, the layer list, Layer > properties, the navigator, the scroll
// bars and the hand) leaves the view as a whole redraw draws it.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <functional>
#include <vector>

#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "app/tool_navigator_panel.h"
#include "app/tool_options_panel.h"
#include "dialogs/layer_dialogs.h"
#include "dialogs/new_document_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/text_window.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "model/tool_model.h"
#include "model/tool_options.h"
#include "raster/banded_ttc.h"
#include "tests/whole/program_fixture.h"
#include "widgets/base_form.h"
#include "widgets/item_list_widget.h"
#include "widgets/loupe.h"
#include "widgets/menu_runner.h"
#include "widgets/num_edit.h"
#include "widgets/num_popup_button.h"
#include "widgets/option_editors.h"

namespace kp {
namespace {

constexpr int32_t kLargeSide = 2100;
constexpr int32_t kLargeGrabGroup = 14;
constexpr int32_t kLargeToolSelectRectangle = 24, kLargeToolLayerMove = 29;

class LargeDocumentTest : public testing::ProgramTest {
 protected:
  TPaper& Paper() { return Document()->Paper(); }

  // Edit > Options: the most undo steps a document keeps.
  void MostUndoSteps() {
    answers.push_back([](QDialog& dialog) {
      auto* form = qobject_cast<TFormPreference*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      TypeNumber(*form->EdtUndo, 50);
      form->ButtonOK()->click();
    });
    ASSERT_TRUE(Command("ActEditOpt"));
    ASSERT_TRUE(answers.empty());
  }
  // File > New with the size typed into its dialog.
  void NewLargeDocument() {
    answers.push_back([](QDialog& dialog) {
      auto* form = qobject_cast<NewDocumentForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      for (TNumEdit* edit : {form->EdtWidth, form->EdtHeight}) TypeNumber(*edit, kLargeSide);
      form->ButtonOK()->click();
    });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_TRUE(answers.empty());
  }
  void FocusCanvas() {
    Activate(Main());
    Canvas().setFocus(Qt::MouseFocusReason);
    Settle();
  }
  // A tool chosen by its group's key, Shift+key stepping through the group.
  void ToolKey(Qt::Key key, int32_t tool) {
    FocusCanvas();
    Keys(QKeySequence(key));
    for (int i = 0; i < 4 && Tools().CurrentTool() != tool; ++i) Keys(QKeySequence(Qt::SHIFT | key));
    ASSERT_EQ(Tools().CurrentTool(), tool) << "key " << QKeySequence(key).toString().toStdString();
  }
  void ToolGroupButton(int32_t group) {
    TkPGlyphButton& button = Tools().GroupButton(group);
    Click(button, QPoint((button.width() - 9) / 2, button.height() / 2));
  }
  // The drawing method of the options panel's drop-down, picked from its menu.
  void PickShape(int32_t method) {
    auto* drop = qobject_cast<TSubPaintDropDown*>(Tools().OptionsPanel().Control(TOptionControl::ShapeDropDown));
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(drop->isVisible());
    // The program installs its runner when it starts: this one goes over it.
    const ScopedMenuRunner scoped(&menus_);
    menus_.Pick = [method](QMenu& menu, QPoint) -> QAction* {
      // The methods in order, separators between some.
      int32_t entry = 0;
      for (QAction* action : menu.actions())
        if (!action->isSeparator() && entry++ == method) return action;
      return nullptr;
    };
    Click(*drop);
    menus_.Pick = [](QMenu&, QPoint) -> QAction* { return nullptr; };
    ASSERT_EQ(drop->Method().DrawMethod(), method);
  }
  // A drag through canvas pixels.
  void Stroke(std::vector<QPoint> points, Qt::MouseButton button = Qt::LeftButton) {
    QWidget& canvas = Canvas();
    QTest::mousePress(&canvas, button, {}, CanvasPoint(points[0].x(), points[0].y()));
    for (size_t i = 1; i < points.size(); ++i) QTest::mouseMove(&canvas, CanvasPoint(points[i].x(), points[i].y()));
    QTest::mouseRelease(&canvas, button, {}, CanvasPoint(points.back().x(), points.back().y()));
    Settle();
  }
  // A click on the canvas with the text tools; the text window that opens
  // runs its own loop: the word is typed into it and OK pressed.
  void TypeWord(QPoint at, const QString& word) {
    ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
        [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(at.x(), at.y())); },
        [&](TextWindowForm& text) {
          // The preview shows the word on the canvas while it is typed.
          if (!text.ChkBoxPreview()->isChecked()) text.ChkBoxPreview()->click();
          text.MemoText()->setFocus();
          QTest::keyClicks(text.MemoText(), word);
          Settle();
          text.ButtonOK()->click();
        }))
        << "the text window opened";
    Settle();
  }
  // The dialog of a filter confirmed with its values as they are.
  bool FilterWithDialog(std::string_view name) {
    answers.push_back([](QDialog& dialog) {
      if (auto* form = qobject_cast<TDialogBaseForm*>(&dialog); form && form->ButtonOK())
        form->ButtonOK()->click();
      else
        dialog.accept();
    });
    const bool ran = Command(name);
    answers.clear();
    return ran;
  }

  // The canvas in view as the window holds it, against the layers composed
  // afresh into it; "" when they agree.
  std::string ShownAgainstComposed() {
    TRectLTRB visible;
    if (!TPaperState::Of(Paper()).VisibleCanvasRect(TPaperState::Of(Paper()).View(), visible))
      return "nothing of the canvas in view";
    const TTC& image = TPaperState::Of(Paper()).CanvasImage();
    std::vector<uint32_t> shown;
    for (int y = visible.t; y < visible.b; ++y)
      for (int x = visible.l; x < visible.r; ++x) shown.push_back(image.GetPixel(x, y));
    IDocumentPicture::Of(Paper()).CompositeAll(true);
    size_t i = 0, wrong = 0;
    int fx = -1, fy = -1;
    for (int y = visible.t; y < visible.b; ++y)
      for (int x = visible.l; x < visible.r; ++x, ++i)
        if (shown[i] != image.GetPixel(x, y) && wrong++ == 0) fx = x, fy = y;
    if (wrong == 0) return {};
    return std::to_string(wrong) + " pixels in view differ from the composed canvas, the first at " +
           std::to_string(fx) + "," + std::to_string(fy);
  }
  // Pixels of the whole composite that are not opaque white.
  int64_t NotWhite() {
    const TTC& image = TPaperState::Of(Paper()).CanvasImage();
    int64_t count = 0;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) count += (image.GetPixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return count;
  }
  // Ctrl+Z (or Ctrl+Y) while the menu's command is there; the steps taken.
  int32_t UndoOrRedoAll(bool undo) {
    int32_t steps = 0;
    for (; steps < 200; ++steps) {
      Main().Commands().UpdateAll();
      QAction* action = Action(undo ? "ActEditUndo" : "ActEditRedo");
      if (!action || !action->isEnabled()) break;
      FocusCanvas();
      Keys(QKeySequence(Qt::CTRL | (undo ? Qt::Key_Z : Qt::Key_Y)));
      if (std::string d = ShownAgainstComposed(); !d.empty())
        ADD_FAILURE() << (undo ? "undo " : "redo ") << steps + 1 << ": " << d;
    }
    return steps;
  }

  // The view image the window shows, against the view rendered again from
  // reduced levels made afresh (the idle trim gives the kept ones back);
  // "" when they agree.
  std::string ShownAgainstFreshLevels() {
    TPaperState& paper = TPaperState::Of(Paper());
    const std::vector<uint32_t> shown = ViewPixels();
    paper.CompositeImage().TrimSpare();
    if (paper.CompositeImage().ReducedLevelBytes() != 0) return "the idle trim kept the reduced levels";
    if (!IDocumentPicture::Of(Paper()).RebuildView()) return "the view was not rendered again";
    return ViewAgainst(shown, "the view made from fresh levels");
  }
  std::vector<uint32_t> ViewPixels() {
    const TTC& view = TPaperState::Of(Paper()).ViewImage();
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(view.Width) * size_t(view.Height));
    for (int y = 0; y < view.Height; ++y)
      for (int x = 0; x < view.Width; ++x) pixels.push_back(view.GetPixel(x, y));
    return pixels;
  }
  // "" when the view image holds what was shown before; otherwise how many
  // of its pixels differ from it, and the first.
  std::string ViewAgainst(const std::vector<uint32_t>& shown, const char* made) {
    const TTC& view = TPaperState::Of(Paper()).ViewImage();
    if (shown.size() != size_t(view.Width) * size_t(view.Height)) return "the view changed its size";
    size_t i = 0, wrong = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < view.Height; ++y)
      for (int x = 0; x < view.Width; ++x, ++i)
        if (shown[i] != view.GetPixel(x, y) && wrong++ == 0) fx = x, fy = y;
    if (wrong == 0) return {};
    return std::to_string(wrong) + " view pixels differ from " + made + ", the first at " + std::to_string(fx) +
           "," + std::to_string(fy);
  }
  // View > zoom out (or in) until the view shows the canvas at 1 / den.
  void ZoomTo(int32_t den) {
    const TPaperView& view = Document()->Viewport().PaperView();
    for (int i = 0; i < 16 && (view.Zoom.num != 1 || view.Zoom.den != den); ++i)
      ASSERT_TRUE(Command(view.ZoomRatio() > 1.0f / den ? "ActViewZoomO" : "ActViewZoomI"));
    ASSERT_EQ(Document()->Viewport().PaperView().Zoom.num, 1);
    ASSERT_EQ(Document()->Viewport().PaperView().Zoom.den, den);
  }

  // The view image the window shows, against a whole redraw: the layers
  // composed afresh and the view rendered again, anti-aliased as set, from
  // reduced levels made afresh; "" when they agree.
  std::string ShownAgainstWholeRedraw() {
    if (Document()->Viewport().AntialiasInEffect() != Document()->Viewport().AntialiasSetting())
      return "the view is left drawing without its anti-aliasing";
    TPaperState& paper = TPaperState::Of(Paper());
    const std::vector<uint32_t> shown = ViewPixels();
    IDocumentPicture::Of(Paper()).CompositeAll(true);
    paper.CompositeImage().TrimSpare();
    if (!IDocumentPicture::Of(Paper()).RebuildView()) return "the view was not rendered again";
    return ViewAgainst(shown, "a whole redraw");
  }
  // A click on a label field's text opens its editor there; the value is
  // typed and Enter pressed.
  void TypeIntoField(TNumLabelEditPopup& field, const QString& value) {
    const TLabelEditPopupLayout& layout = field.Layout();
    Activate(field);
    Click(field, QPoint((layout.text.l + layout.text.r) / 2, (layout.text.t + layout.text.b) / 2));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr) << "no editor over the field";
    QTest::keyClicks(editor, value);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
  }
  // A click on a control that drops a menu, the menu's entry (separators
  // aside) chosen.
  void ClickAndPick(QWidget& control, int32_t entry) {
    const ScopedMenuRunner scoped(&menus_);
    menus_.Pick = [entry](QMenu& menu, QPoint) -> QAction* {
      int32_t i = 0;
      for (QAction* action : menu.actions())
        if (!action->isSeparator() && i++ == entry) return action;
      return nullptr;
    };
    Click(control);
    menus_.Pick = [](QMenu&, QPoint) -> QAction* { return nullptr; };
  }
  // A point of a list over a row, found at x (null: none shown).
  static QPoint RowPoint(TItemListWidget& list, int32_t row, int32_t x) {
    TkPListView& view = list.View();
    view.MakeVisible(row);
    Settle();
    for (int32_t y = 0; y < list.height(); ++y)
      if (view.ItemAtPos(x, y) == row) {
        int32_t bottom = y;
        while (bottom + 1 < list.height() && view.ItemAtPos(x, bottom + 1) == row) ++bottom;
        return QPoint(x, (y + bottom) / 2);
      }
    return {};
  }
  // The thumb of a scroll bar dragged by some pixels along it.
  static void DragThumb(QScrollBar& bar, int by) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    const QRect thumb = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    ASSERT_FALSE(thumb.isEmpty()) << "the bar shows no thumb";
    const QPoint from = thumb.center();
    const QPoint to = from + (bar.orientation() == Qt::Horizontal ? QPoint(by, 0) : QPoint(0, by));
    const int value = bar.value();
    Drag(bar, from, to);
    ASSERT_NE(bar.value(), value) << "the thumb did not move";
  }

  TQtMenuRunner menus_;
};

TEST_F(LargeDocumentTest, EveryToolAndCommandKeepsTheBandedCanvasAsComposingGivesIt) {
  Start();
  MostUndoSteps();
  NewLargeDocument();
  ASSERT_NE(Document(), nullptr);
  ASSERT_EQ(TPaperState::Of(Paper()).CanvasWidth(), kLargeSide);
  ASSERT_EQ(TPaperState::Of(Paper()).CanvasHeight(), kLargeSide);
  ASSERT_TRUE(TPaperState::Of(Paper()).CompositeImage().Banded())
      << "the composite of a large document holds bands";
  EXPECT_EQ(TPaperState::Of(Paper()).CompositeImage().HeldBandCount(), 0)
      << "the white paper holds no pixels";
  constexpr int s = kLargeSide;
  auto at = [](double fx, double fy) { return QPoint(int(fx * s), int(fy * s)); };

  struct Step {
    const char* name;
    bool records;  // the document's record grows (the step did its work)
    std::function<void()> act;
  };
  // The painting first, while most bands are one colour (the grid and the
  // checker put something on every band), the bucket fill late.
  const std::vector<Step> steps = {
      {"grid shown on the one-colour canvas, then hidden", false,
       [&] {
         ASSERT_TRUE(Command("ActViewGrid"));
         ASSERT_TRUE(TPaperState::Of(Paper()).GridVisible());
         ASSERT_TRUE(Command("ActViewGrid"));
       }},
      {"text, previewed", true, [&] { ToolKey(Qt::Key_T, 31); TypeWord(at(.45, .45), QStringLiteral("word")); }},
      {"pencil stroke", true, [&] { ToolKey(Qt::Key_A, kToolPencil); Stroke({at(.1, .1), at(.5, .3), at(.9, .15)}); }},
      {"brush stroke", true, [&] { ToolKey(Qt::Key_D, 5); Stroke({at(.1, .4), at(.5, .45), at(.9, .9)}); }},
      {"eraser stroke", true, [&] { ToolKey(Qt::Key_S, 2); Stroke({at(.3, .05), at(.35, .5), at(.4, .95)}); }},
      {"rectangle figure", true,
       [&] {
         ToolKey(Qt::Key_A, kToolPencil);
         PickShape(3);
         Stroke({at(.2, .6), at(.5, .7), at(.7, .8)});
         PickShape(0);
       }},
      {"figure fill", true, [&] { ToolKey(Qt::Key_P, 18); Stroke({at(.6, .05), at(.7, .1), at(.8, .3)}); }},
      {"rectangle selection, Edit > Fill", true,
       [&] {
         ToolKey(Qt::Key_M, kLargeToolSelectRectangle);
         Stroke({at(.25, .25), at(.4, .4), at(.55, .5)});
         ASSERT_TRUE(TPaperState::Of(Paper()).HasSelection());
         ASSERT_TRUE(Command("ActEditFill"));
       }},
      {"selection moved", true, [&] { Stroke({at(.4, .4), at(.45, .45), at(.6, .55)}); }},
      {"Edit > Delete", true, [&] { ASSERT_TRUE(Command("ActEditDelete")); }},
      {"selection cancelled", true, [&] { ASSERT_TRUE(Command("ActSelCancel")); }},
      {"new layer with a stroke", true,
       [&] {
         Click(Tools().LayerPanel().NewButton());
         ASSERT_EQ(TPaperState::Of(Paper()).LayerCount(), 2);
         ToolKey(Qt::Key_A, kToolPencil);
         Stroke({at(.15, .85), at(.5, .5), at(.85, .2)});
       }},
      {"layer opacity", true,
       [&] {
         QWidget& label = Tools().LayerPanel().DensityLabel();
         QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(8, 8));
         QTest::mouseMove(&label, QPoint(-22, 8));
         QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(-22, 8));
         Settle();
       }},
      {"layer move abandoned, then made", true,
       [&] {
         ToolKey(Qt::Key_V, kLargeToolLayerMove);
         const QPoint from = CanvasPoint(s / 2, s / 2), to = CanvasPoint(s / 2 + 150, s / 2 + 90);
         QTest::mousePress(&Canvas(), Qt::LeftButton, {}, from);
         QTest::mouseMove(&Canvas(), (from + to) / 2);
         QTest::mouseMove(&Canvas(), to);
         Settle();
         Keys(QKeySequence(Qt::Key_Escape));
         QTest::mouseRelease(&Canvas(), Qt::LeftButton, {}, to);
         Settle();
         Drag(Canvas(), from, to);
       }},
      {"Gaussian blur", true, [&] { ASSERT_TRUE(FilterWithDialog("actFilterGauss")); }},
      {"bucket fill", true,
       [&] {
         ToolKey(Qt::Key_K, kToolSeedFill);
         Click(Canvas(), CanvasPoint(s / 20, s * 19 / 20));
       }},
      {"gradation", true, [&] { ToolKey(Qt::Key_K, kToolGradation); Stroke({at(.05, .5), at(.5, .55), at(.95, .6)}); }},
      {"navigator picture dragged", false,
       [&] {
         TPreviewControl& picture = Tools().NavigatorPanel().Picture();
         ASSERT_TRUE(picture.isVisible());
         const TRectLTRB image = picture.Model().GetImageRect();
         const QPoint middle((image.l + image.r) / 2, (image.t + image.b) / 2);
         Activate(picture);
         Drag(picture, middle, QPoint(image.l + 2, image.t + 2));
       }},
      {"view rotated", false,
       [&] {
         ToolGroupButton(kLargeGrabGroup);
         const QPoint centre = Canvas().rect().center();
         Drag(Canvas(), centre + QPoint(60, 0), centre + QPoint(40, 45), Qt::RightButton);
         ASSERT_TRUE(TPaperState::Of(Paper()).View().IsRotated());
       }},
      {"view scrolled", false, [&] {
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(Command("ActViewZoomI"));
         const QPoint centre = Canvas().rect().center();
         Drag(Canvas(), centre, centre + QPoint(-120, -70));
       }},
      {"grid shown", false, [&] { ASSERT_TRUE(Command("ActViewGrid")); }},
      {"background colour hidden", false, [&] { ASSERT_TRUE(Command("ActViewCanvasCol")); }},
      {"checker pattern", false, [&] { ASSERT_TRUE(Command("ActViewBGPat")); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint32_t recorded = TPaperState::Of(Paper()).EventManager().CommittedEnd();
    step.act();
    if (step.records)
      EXPECT_GT(TPaperState::Of(Paper()).EventManager().CommittedEnd(), recorded)
          << "nothing recorded";
    if (HasFatalFailure()) return;
    if (std::string d = ShownAgainstComposed(); !d.empty()) ADD_FAILURE() << d;
  }
  // The display toggles put back; what the steps made stays.
  for (const char* toggle : {"ActViewBGPat", "ActViewCanvasCol", "ActViewGrid"}) ASSERT_TRUE(Command(toggle)) << toggle;
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  const int64_t painted = NotWhite();
  EXPECT_GT(painted, 0);

  // Everything undone: the white paper; everything redone: the picture again.
  const int32_t undone = UndoOrRedoAll(true);
  EXPECT_GE(undone, 12);
  EXPECT_EQ(TPaperState::Of(Paper()).LayerCount(), 1);
  EXPECT_EQ(NotWhite(), 0) << "after " << undone << " undos";
  EXPECT_EQ(UndoOrRedoAll(false), undone);
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  EXPECT_EQ(NotWhite(), painted);
  EXPECT_EQ(UndoOrRedoAll(true), undone);
  EXPECT_EQ(NotWhite(), 0);
}

// Zoomed out with the anti-aliased view, a stroke repaints the view from the
// composite's reduced levels: at 1/4 and at 1/8, unturned and turned, each
// stroke and its undo leave the view as levels made afresh show it, and
// the levels hold less than a third of the composite.
TEST_F(LargeDocumentTest, ZoomedOutStrokesShowWhatFreshReducedLevelsShow) {
  Start();
  NewLargeDocument();
  ASSERT_NE(Document(), nullptr);
  ASSERT_GT(TPaperState::Of(Paper()).CompositeImage().ReducedLevels(), 0);
  if (!Document()->Viewport().AntialiasSetting()) ASSERT_TRUE(Command("ActViewAA"));
  ASSERT_TRUE(Document()->Viewport().AntialiasInEffect());
  constexpr int s = kLargeSide;
  auto at = [](double fx, double fy) { return QPoint(int(fx * s), int(fy * s)); };
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Step> steps = {
      {"zoomed out to 1/4", [&] { ZoomTo(4); }},
      {"brush stroke at 1/4",
       [&] { ToolKey(Qt::Key_D, 5); Stroke({at(.2, .3), at(.4, .35), at(.6, .3), at(.8, .4)}); }},
      {"pencil stroke at 1/4", [&] { ToolKey(Qt::Key_A, kToolPencil); Stroke({at(.3, .7), at(.5, .5), at(.7, .6)}); }},
      {"zoomed out to 1/8", [&] { ZoomTo(8); }},
      {"brush stroke at 1/8", [&] { ToolKey(Qt::Key_D, 5); Stroke({at(.1, .1), at(.5, .6), at(.9, .8)}); }},
      {"view turned at 1/8",
       [&] {
         ToolGroupButton(kLargeGrabGroup);
         const QPoint centre = Canvas().rect().center();
         Drag(Canvas(), centre + QPoint(60, 0), centre + QPoint(40, 45), Qt::RightButton);
         ASSERT_TRUE(TPaperState::Of(Paper()).View().IsRotated());
       }},
      {"pencil stroke turned at 1/8", [&] { ToolKey(Qt::Key_A, kToolPencil); Stroke({at(.2, .8), at(.5, .2), at(.8, .5)}); }},
      {"undone turned at 1/8", [&] { FocusCanvas(); Keys(QKeySequence(Qt::CTRL | Qt::Key_Z)); }},
      {"zoomed in to 1/4, turned", [&] { ZoomTo(4); }},
      {"brush stroke turned at 1/4", [&] { ToolKey(Qt::Key_D, 5); Stroke({at(.15, .5), at(.5, .45), at(.85, .55)}); }},
      {"undone turned at 1/4", [&] { FocusCanvas(); Keys(QKeySequence(Qt::CTRL | Qt::Key_Z)); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    if (HasFatalFailure()) return;
    if (std::string d = ShownAgainstFreshLevels(); !d.empty()) ADD_FAILURE() << d;
  }
  IDocumentPicture::Of(Paper()).CompositeAll(true);
  EXPECT_GT(NotWhite(), 0) << "the strokes drew";
  const TBandedTTC& composite = TPaperState::Of(Paper()).CompositeImage();
  ASSERT_TRUE(IDocumentPicture::Of(Paper()).RebuildView());
  EXPECT_GT(composite.ReducedLevelBytes(), 0) << "the turned view at 1/4 read a level";
  EXPECT_LE(composite.ReducedLevelBytes(), composite.HeldBytes() / 3);
}

// Zoomed out to 1/2, 1/3, 1/4 and 1/8 with the anti-aliased view, every
// way a person changes what the view shows, or moves it, without drawing
// leaves it as a whole redraw draws it: the layer panel's opacity (typed
// into its field, dragged on its label), blend mode and transparency
// protection, the layer list's eye and the new and delete buttons of the
// layer and mask panels, Layer > properties, the navigator's picture, zoom
// and angle, the scroll bars' thumbs and the hand. The picture is a grid of
// pencil lines one pixel wide, which a view without its smoothing loses.
TEST_F(LargeDocumentTest, EveryRedrawOfAZoomedOutViewShowsWhatAWholeRedrawShows) {
  Start();
  NewLargeDocument();
  ASSERT_NE(Document(), nullptr);
  ASSERT_GT(TPaperState::Of(Paper()).CompositeImage().ReducedLevels(), 0);
  if (!Document()->Viewport().AntialiasSetting()) ASSERT_TRUE(Command("ActViewAA"));
  constexpr int s = kLargeSide;
  // The lines on a layer of their own, over the paper.
  Click(Tools().LayerPanel().NewButton());
  ASSERT_EQ(TPaperState::Of(Paper()).LayerCount(), 2);
  ZoomTo(8);  // the whole canvas in the window
  ToolKey(Qt::Key_A, kToolPencil);
  for (int i = 1; i < 8; ++i) {
    Stroke({QPoint(s * i / 8, s / 20), QPoint(s * i / 8 + 40, s / 2), QPoint(s * i / 8, s * 19 / 20)});
    Stroke({QPoint(s / 20, s * i / 8), QPoint(s / 2, s * i / 8 + 30), QPoint(s * 19 / 20, s * i / 8)});
  }
  TToolLayerPanel& layers = Tools().LayerPanel();
  TToolMaskPanel& masks = Tools().MaskPanel();
  TToolNavigatorPanel& navigator = Tools().NavigatorPanel();
  int turn = 0;  // alternates the values each row sets
  struct Row {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Row> rows = {
      {"opacity typed into the layer panel's field",
       [&] { TypeIntoField(layers.DensityEdit(), turn % 2 ? QStringLiteral("35") : QStringLiteral("80")); }},
      {"opacity dragged on the layer panel's label",
       [&] {
         QWidget& label = layers.DensityLabel();
         const QPoint from(8, 8), to(turn % 2 ? 30 : -14, 8);
         QTest::mousePress(&label, Qt::LeftButton, {}, from);
         QTest::mouseMove(&label, (from + to) / 2);
         QTest::mouseMove(&label, to);
         QTest::mouseRelease(&label, Qt::LeftButton, {}, to);
         Settle();
       }},
      {"opacity typed into Layer > properties",
       [&] {
         answers.push_back([&](QDialog& dialog) {
           auto* form = qobject_cast<LayerOptionForm*>(&dialog);
           ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
           TypeNumber(*form->EdtOpaque, turn % 2 ? 60 : 100);
           form->ButtonOK()->click();
         });
         ASSERT_TRUE(Command("ActLyrOpt"));
         ASSERT_TRUE(answers.empty());
       }},
      {"blend mode picked in the layer panel", [&] { ClickAndPick(layers.BlendDropDown(), turn % 2 ? 6 : 0); }},
      {"transparency protection clicked", [&] { Click(layers.ProtectButton()); }},
      {"layer hidden with its eye",
       [&] {
         const QPoint eye = RowPoint(layers.List(), 0, 8);
         ASSERT_FALSE(eye.isNull());
         Click(layers.List(), eye);
       }},
      {"layer shown with its eye", [&] { Click(layers.List(), RowPoint(layers.List(), 0, 8)); }},
      {"new layer button", [&] { Click(layers.NewButton()); }},
      {"delete layer button",
       [&] {
         answers.push_back(Press(QMessageBox::Yes));
         Click(layers.DeleteButton());
         answers.clear();
       }},
      {"new mask button", [&] { Click(masks.NewButton()); }},
      {"delete mask button",
       [&] {
         answers.push_back(Press(QMessageBox::Yes));
         Click(masks.DeleteButton());
         answers.clear();
       }},
      {"navigator picture dragged",
       [&] {
         TPreviewControl& picture = navigator.Picture();
         const TRectLTRB image = picture.Model().GetImageRect();
         const QPoint middle((image.l + image.r) / 2, (image.t + image.b) / 2);
         Activate(picture);
         Drag(picture, middle, middle + QPoint(turn % 2 ? 6 : -6, turn % 2 ? 4 : -4));
       }},
      {"zoom typed into the navigator",
       [&] {
         // As the field shows it (33.3 at 1/3: the zoom becomes 333/1000).
         const float zoom = Document()->Viewport().PaperView().ZoomRatio();
         TypeIntoField(navigator.ScaleEdit(), QString::number(100.0 * zoom, 'f', 1));
         ASSERT_NEAR(Document()->Viewport().PaperView().ZoomRatio(), zoom, 0.001);
       }},
      {"angle typed into the navigator",
       [&] {
         TypeIntoField(navigator.RotationEdit(), QStringLiteral("30"));
         ASSERT_TRUE(TPaperState::Of(Paper()).View().IsRotated());
       }},
      {"angle typed back into the navigator",
       [&] {
         TypeIntoField(navigator.RotationEdit(), QStringLiteral("0"));
         ASSERT_FALSE(TPaperState::Of(Paper()).View().IsRotated());
       }},
      {"horizontal scroll bar's thumb dragged", [&] { DragThumb(Document()->HorizontalBar(), turn % 2 ? 25 : -25); }},
      {"vertical scroll bar's thumb dragged", [&] { DragThumb(Document()->VerticalBar(), turn % 2 ? 20 : -20); }},
      {"view moved with the hand",
       [&] {
         ToolGroupButton(kLargeGrabGroup);
         const QPoint centre = Canvas().rect().center();
         Drag(Canvas(), centre, centre + QPoint(turn % 2 ? 35 : -35, turn % 2 ? 20 : -20));
       }},
  };
  for (const int den : {2, 3, 4, 8}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " at 1/" + std::to_string(den));
      ZoomTo(den);
      if (HasFatalFailure()) return;
      ++turn;
      row.act();
      if (HasFatalFailure()) return;
      if (std::string d = ShownAgainstWholeRedraw(); !d.empty()) ADD_FAILURE() << d;
    }
  }
}

}  // namespace
}  // namespace kp
