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
// what the view made from levels made afresh shows.
#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <vector>

#include "app/tool_layer_panel.h"
#include "app/tool_navigator_panel.h"
#include "app/tool_options_panel.h"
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
#include "widgets/loupe.h"
#include "widgets/menu_runner.h"
#include "widgets/num_edit.h"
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
    const TTC& view = paper.ViewImage();
    std::vector<uint32_t> shown;
    for (int y = 0; y < view.Height; ++y)
      for (int x = 0; x < view.Width; ++x) shown.push_back(view.GetPixel(x, y));
    paper.CompositeImage().TrimSpare();
    if (paper.CompositeImage().ReducedLevelBytes() != 0) return "the idle trim kept the reduced levels";
    if (!IDocumentPicture::Of(Paper()).RebuildView()) return "the view was not rendered again";
    size_t i = 0, wrong = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < view.Height; ++y)
      for (int x = 0; x < view.Width; ++x, ++i)
        if (shown[i] != view.GetPixel(x, y) && wrong++ == 0) fx = x, fy = y;
    if (wrong == 0) return {};
    return std::to_string(wrong) + " view pixels differ from the view made from fresh levels, the first at " +
           std::to_string(fx) + "," + std::to_string(fy);
  }
  // View > zoom out (or in) until the view shows the canvas at 1 / den.
  void ZoomTo(int32_t den) {
    for (int i = 0; i < 16 && Document()->Viewport().PaperView().Zoom.den != den; ++i)
      ASSERT_TRUE(Command(Document()->Viewport().PaperView().Zoom.den < den ? "ActViewZoomO" : "ActViewZoomI"));
    ASSERT_EQ(Document()->Viewport().PaperView().Zoom.num, 1);
    ASSERT_EQ(Document()->Viewport().PaperView().Zoom.den, den);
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

}  // namespace
}  // namespace kp
