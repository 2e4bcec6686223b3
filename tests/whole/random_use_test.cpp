// The program used at random as a person uses it: each run starts the
// program on fresh settings, makes a small document and gives it a seeded
// list of actions drawn from a table (tool buttons and their variant menus,
// canvas drags with either button, colour and size typed into the panels,
// filters and layer commands with their dialogs answered at random, the
// layer panel's buttons, list and popup menu, undo and redo keys, save and
// reopen).
// After every action the document's layers and masks are kept under the
// record's end; the run then saves the document through Save As, and its
// record, played by the player on a fresh document, must give the kept
// state after every step it plays. A failing run is shrunk to the
// smallest action list that still fails and printed with its seed.
//
// The bounded run here is a few short runs; a longer one:
//   KP_RANDOM_USE=SEEDS:RUNS:ACTIONS whole_tests --gtest_filter='RandomUse*'
// e.g. KP_RANDOM_USE=1,2,3:200:60. KP_RANDOM_USE_RUN=SEED:RUN:ACTIONS
// repeats one run of a series.
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "app/tool_color_panel.h"
#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "app/tool_options_panel.h"
#include "dialogs/new_document_dialog.h"
#include "document/paper_state.h"
#include "kit/item_list_view.h"
#include "model/layer_mask_lists.h"
#include "model/tool_model.h"
#include "model/tool_options.h"
#include "testing/document/document_state.h"
#include "testing/playback/play_fixture.h"
#include "testing/raster/randomised.h"
#include "tests/whole/program_fixture.h"
#include "widgets/base_form.h"
#include "widgets/item_list_widget.h"
#include "widgets/menu_runner.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {
namespace {

// splitmix64, as the engine's randomised replay draws.
using UseRng = testing::SeededRng;

uint64_t UseRunSeed(uint64_t seriesSeed, int32_t index) {
  UseRng r(seriesSeed * 0x100000001B3ull + uint64_t(index));
  return r.Next();
}

// The tool family of the text tools.
constexpr uint8_t kUseTextFamily = 9;

// The canvas every run paints on.
constexpr int32_t kUseCanvasWidth = 96, kUseCanvasHeight = 72;

// The filters a run may pick from the menu (most of them with a dialog).
constexpr const char* kUseFilters[] = {
    "actFilterContrast4", "actFilterHLS4",   "actFilterPoster4", "actFilterGauss",
    "actFilterMosaic4",   "actFilterBlurMove4", "actFilterNega",  "actFilterMono",
    "actFilterBlur",      "actFilterFlipLR", "actFilterMedian4", "actFilterEmboss4",
    "actFilterLevels4",   "actFilterGamma4", "actFilterNoise4",  "actFilterRotate4",
    "actFilterWave",      "actFilterCloud",  "actFilterSharp4",  "actFilterZoom4",
};

// The layer commands of the menus.
constexpr const char* kUseLayerCommands[] = {"ActLyrNew", "ActLyrDup", "ActLyrDel", "ActLyrMergeD", "ActLyrOpt"};

enum UseKind : int32_t {
  kUseToolButton,   // group
  kUseToolVariant,  // group, entry
  kUseCanvasDrag,   // right button, points (x, y)...
  kUseColourEdit,   // edit, value (per mille of its range)
  kUseSizeEdit,     // value (per mille of its range)
  kUseFilter,       // filter, answer seed
  kUseLayerCommand, // command, answer seed
  kUseUndoKey,
  kUseRedoKey,
  kUseLayerNewButton,
  kUseLayerDeleteButton,
  kUseLayerSelect,      // row
  kUseLayerVisibility,  // row
  kUseLayerReorder,     // from row, to row
  kUseSaveAndReopen,
  kUseLayerPopup,  // row, entry, answer seed
  kUseMaskPopup,   // row, entry, answer seed
  kUseKindCount
};

struct UseKindInfo {
  const char* name;
  int32_t weight;
};
constexpr UseKindInfo kUseKinds[kUseKindCount] = {
    {"tool button", 8}, {"tool variant", 5}, {"canvas drag", 30}, {"colour", 6},
    {"size", 5},        {"filter", 8},       {"layer command", 8}, {"Ctrl+Z", 8},
    {"Ctrl+Y", 5},      {"layer new button", 3}, {"layer delete button", 2}, {"layer select", 5},
    {"layer visibility", 3},
    {"layer reorder", 3}, {"save and reopen", 2},
    {"layer popup", 8}, {"mask popup", 4},
};

struct UseAction {
  int32_t kind = 0;
  std::vector<int32_t> values;
};

UseAction DrawAction(UseRng& r) {
  int32_t total = 0;
  for (const UseKindInfo& k : kUseKinds) total += k.weight;
  int32_t pick = r.In(0, total - 1);
  int32_t kind = 0;
  while (pick >= kUseKinds[kind].weight) pick -= kUseKinds[kind++].weight;
  UseAction a{kind, {}};
  switch (kind) {
    case kUseToolButton: a.values = {r.In(0, kToolGroupCount - 1)}; break;
    case kUseToolVariant: a.values = {r.In(0, kToolGroupCount - 1), r.In(0, 15)}; break;
    case kUseCanvasDrag: {
      a.values = {r.In(0, 3) == 0 ? 1 : 0};
      const int32_t points = r.In(2, 5);
      for (int32_t i = 0; i < points; ++i) {
        a.values.push_back(r.In(0, kUseCanvasWidth - 1));
        a.values.push_back(r.In(0, kUseCanvasHeight - 1));
      }
      break;
    }
    case kUseColourEdit: a.values = {r.In(0, 2), r.In(0, 1000)}; break;
    case kUseSizeEdit: a.values = {r.In(0, 1000)}; break;
    case kUseFilter: a.values = {r.In(0, int32_t(std::size(kUseFilters)) - 1), r.In(0, 1 << 30)}; break;
    case kUseLayerCommand: a.values = {r.In(0, int32_t(std::size(kUseLayerCommands)) - 1), r.In(0, 1 << 30)}; break;
    case kUseLayerSelect:
    case kUseLayerVisibility: a.values = {r.In(0, 7)}; break;
    case kUseLayerReorder: a.values = {r.In(0, 7), r.In(0, 7)}; break;
    case kUseMaskPopup:
    case kUseLayerPopup: a.values = {r.In(0, 7), r.In(0, 63), r.In(0, 1 << 30)}; break;
    default: break;
  }
  return a;
}

std::string DescribeAction(const UseAction& a) {
  std::ostringstream out;
  out << kUseKinds[a.kind].name;
  if (a.kind == kUseFilter && !a.values.empty()) out << " " << kUseFilters[a.values[0]] << " answer " << a.values[1];
  else if (a.kind == kUseLayerCommand && !a.values.empty())
    out << " " << kUseLayerCommands[a.values[0]] << " answer " << a.values[1];
  else if (a.kind == kUseCanvasDrag) {
    out << (a.values[0] ? " right" : " left");
    for (size_t i = 1; i + 1 < a.values.size(); i += 2) out << " (" << a.values[i] << "," << a.values[i + 1] << ")";
  } else
    for (int32_t v : a.values) out << " " << v;
  return out.str();
}

std::string DescribeActions(const std::vector<UseAction>& actions) {
  std::string text;
  for (size_t i = 0; i < actions.size(); ++i)
    text += "  " + std::to_string(i + 1) + ". " + DescribeAction(actions[i]) + "\n";
  return text;
}

// "" when two states agree in what a replay must give: the canvas, every
// layer's attributes and pixels, every mask's content (a mask without
// content has no place).
std::string StateDifference(const testing::DocumentState& e, const testing::DocumentState& g) {
  std::ostringstream out;
  if (!(e.canvas == g.canvas)) {
    out << "canvas " << g.canvas.Width << "x" << g.canvas.Height << ", expected " << e.canvas.Width << "x"
        << e.canvas.Height;
    return out.str();
  }
  if (e.layers.size() != g.layers.size()) {
    out << g.layers.size() << " layers, expected " << e.layers.size();
    return out.str();
  }
  for (size_t i = 0; i < e.layers.size(); ++i) {
    testing::LayerState x = e.layers[i], y = g.layers[i];
    if (x == y) continue;
    out << "layer " << i << ": ";
    if (x.pixels != y.pixels) {
      int64_t count = 0;
      size_t first = 0;
      for (size_t k = 0; k < std::min(x.pixels.size(), y.pixels.size()); ++k)
        if (x.pixels[k] != y.pixels[k] && count++ == 0) first = k;
      out << count << " pixels differ (" << y.pixels.size() << " of " << x.pixels.size() << "), first "
          << first << ": " << std::hex << y.pixels[std::min(first, y.pixels.size() - 1)] << " expected "
          << x.pixels[std::min(first, x.pixels.size() - 1)] << std::dec << "; ";
    }
    x.pixels = y.pixels = {};
    if (!(x == y)) {
      std::ostringstream a, b;
      testing::DocumentState sx, sy;
      sx.layers = {x};
      sy.layers = {y};
      a << sx;
      b << sy;
      out << "attributes" << b.str().substr(b.str().find('\n')) << ", expected" << a.str().substr(a.str().find('\n'));
    }
    return out.str();
  }
  if (e.masks.size() != g.masks.size()) {
    out << g.masks.size() << " masks, expected " << e.masks.size();
    return out.str();
  }
  for (size_t i = 0; i < e.masks.size(); ++i) {
    const testing::MaskState &x = e.masks[i], &y = g.masks[i];
    if (x.name != y.name || x.values != y.values ||
        (!x.values.empty() && (!(x.channel == y.channel) || !(x.offset == y.offset)))) {
      out << "mask " << i << " differs";
      return out.str();
    }
  }
  return {};
}

struct UseRunResult {
  bool failed = false;
  std::string check, message;
  size_t at = 0;  // the action (1-based) after which the check failed; 0: at the end
  double seconds = 0;
};

class RandomUseTest : public testing::ProgramTest {
 protected:
  // One run of the list on a program started on fresh settings.
  UseRunResult Run(const std::vector<UseAction>& actions) {
    const auto start = std::chrono::steady_clock::now();
    result_ = {};
    states_.clear();
    answers.clear();
    shown.clear();
    {
      testing::ScopedConfigHome settings;
      Start();
      Execute(actions);
      answers.clear();
      menuRunner_.reset();
      if (!Quit()) Fail(0, "quit", "the main window stayed open");
    }
    if (!result_.failed) Replay();
    result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result_;
  }

  // The smallest list that fails the same check (delta debugging, as the
  // engine's randomised replay shrinks).
  std::vector<UseAction> Shrink(std::vector<UseAction> list, const std::string& check) {
    auto fails = [&](const std::vector<UseAction>& candidate) {
      const UseRunResult r = Run(candidate);
      return r.failed && r.check == check;
    };
    return testing::ShrinkFailingList(std::move(list), fails);
  }

  static std::vector<UseAction> Draw(uint64_t runSeed, int32_t count) {
    UseRng r(runSeed);
    std::vector<UseAction> actions;
    for (int32_t i = 0; i < count; ++i) actions.push_back(DrawAction(r));
    return actions;
  }

  // A run of the series; on failure the shrunk list is printed. True when
  // it passed.
  bool RunSeries(uint64_t seed, int32_t index, int32_t count) {
    const uint64_t runSeed = UseRunSeed(seed, index);
    const std::vector<UseAction> actions = Draw(runSeed, count);
    const UseRunResult result = Run(actions);
    if (!result.failed) return true;
    const std::vector<UseAction> small = Shrink(actions, result.check);
    const UseRunResult again = Run(small);
    ADD_FAILURE() << "seed " << seed << " run " << index << " (" << count << " actions): " << result.check
                  << " after action " << result.at << ": " << result.message << "\nsmallest failing list ("
                  << small.size() << " actions), " << again.check << " after action " << again.at << ": "
                  << again.message << "\n"
                  << DescribeActions(small);
    return false;
  }

 private:
  TPaper& Paper() { return Document()->Paper(); }
  // The windows closed go, as the event loop deletes them once it runs
  // again.
  static void DeleteClosed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
  }
  uint32_t RecordEnd() { return TPaperState::Of(Paper()).EventManager().CommittedEnd(); }
  testing::DocumentState State() { return testing::StateOf(Paper()); }

  bool Fail(size_t at, const std::string& check, const std::string& message) {
    if (!result_.failed) result_ = {true, check, message, at, 0};
    return false;
  }

  // A dialog answered with random values through its controls, then OK; a
  // message box with its affirmative button.
  static TAnswer Agree(uint64_t seed) {
    return [seed](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        for (const auto button : {QMessageBox::Yes, QMessageBox::Ok})
          if (box->button(button)) {
            box->button(button)->click();
            return;
          }
        box->reject();
        return;
      }
      UseRng r(seed);
      for (TGraphicTrackbar* track : dialog.findChildren<TGraphicTrackbar*>()) {
        if (!track->isVisible() || !track->isEnabled() || r.In(0, 2) == 0) continue;
        const bool vertical = track->height() > track->width();
        const QPoint at = vertical ? QPoint(track->width() / 2, r.In(0, std::max(track->height() - 1, 0)))
                                   : QPoint(r.In(0, std::max(track->width() - 1, 0)), track->height() / 2);
        QTest::mousePress(track, Qt::LeftButton, {}, at);
        QTest::mouseRelease(track, Qt::LeftButton, {}, at);
      }
      for (QCheckBox* check : dialog.findChildren<QCheckBox*>())
        if (check->isVisible() && check->isEnabled() && r.In(0, 3) == 0) check->click();
      for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        if (combo->isVisible() && combo->isEnabled() && combo->count() > 0 && r.In(0, 2) == 0)
          combo->setCurrentIndex(r.In(0, combo->count() - 1));
      Settle();
      if (auto* form = qobject_cast<TDialogBaseForm*>(&dialog); form && form->ButtonOK()) {
        form->ButtonOK()->click();
      } else {
        dialog.accept();
      }
      if (dialog.isVisible()) dialog.reject();
    };
  }

  // Text typed into a number edit as a person types it (the old text
  // selected first), then the focus given back to the document.
  void TypeInto(TNumEdit& edit, int32_t perMille) {
    TNumMngr* number = edit.Associate();
    if (!number || !edit.isEnabled() || edit.isReadOnly()) return;
    const float low = number->ValueMin(), high = number->ValueMax();
    const int32_t value = int32_t(std::lround(low + (high - low) * float(perMille) / 1000.0f));
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, QString::number(value));
    QTest::keyClick(&edit, Qt::Key_Tab);
    Settle();
  }

  // A point of a list over a row (null: none shown); the layer list's
  // rows are found at x.
  static QPoint RowPoint(TItemListWidget& list, int32_t row, int32_t x = -1) {
    TkPListView& view = list.View();
    view.MakeVisible(row);
    Settle();
    for (int32_t left = x < 0 ? 2 : x; left < (x < 0 ? list.width() : x + 1); left += 4)
      for (int32_t y = 0; y < list.height(); ++y)
        if (view.ItemAtPos(left, y) == row) {
          int32_t bottom = y;
          while (bottom + 1 < list.height() && view.ItemAtPos(left, bottom + 1) == row) ++bottom;
          return QPoint(left, (y + bottom) / 2);
        }
    return {};
  }
  QPoint LayerRowPoint(int32_t row, int32_t x) { return RowPoint(Tools().LayerPanel().List(), row, x); }

  void Act(const UseAction& a, size_t index) {
    const std::vector<int32_t>& v = a.values;
    switch (a.kind) {
      case kUseToolButton: {
        TkPGlyphButton& button = Tools().GroupButton(v[0]);
        Click(button, QPoint((button.width() - 9) / 2, button.height() / 2));
        break;
      }
      case kUseToolVariant: {
        if (!Tools().GroupMenu(v[0])) break;
        TkPGlyphButton& button = Tools().GroupButton(v[0]);
        const int32_t pick = v[1];
        menuRunner_->Pick = [pick](QMenu& menu, QPoint) -> QAction* {
          std::vector<QAction*> choosable;
          for (QAction* action : menu.actions())
            if (action->isEnabled() && action->isVisible() && !action->isSeparator()) choosable.push_back(action);
          return choosable.empty() ? nullptr : choosable[size_t(pick) % choosable.size()];
        };
        Click(button, QPoint(button.width() - 4, button.height() / 2));
        menuRunner_->Pick = [](QMenu&, QPoint) -> QAction* { return nullptr; };
        break;
      }
      case kUseCanvasDrag: {
        // Left out: a press of the text tools opens the text window, whose
        // own loop the scripted dialogs cannot answer (it waits for keys;
        // the text window's keys are being mended apart).
        if (FamilyOfMode(Tools().DrawingMode()) == kUseTextFamily) break;
        const Qt::MouseButton button = v[0] ? Qt::RightButton : Qt::LeftButton;
        QWidget& canvas = Canvas();
        QTest::mousePress(&canvas, button, {}, CanvasPoint(v[1], v[2]));
        for (size_t i = 3; i + 1 < v.size(); i += 2) QTest::mouseMove(&canvas, CanvasPoint(v[i], v[i + 1]));
        QTest::mouseRelease(&canvas, button, {}, CanvasPoint(v[v.size() - 2], v[v.size() - 1]));
        Settle();
        break;
      }
      case kUseColourEdit: TypeInto(Tools().ColorPanel().Edit(v[0]), v[1]); break;
      case kUseSizeEdit:
        if (auto* edit = qobject_cast<TNumEdit*>(Tools().OptionsPanel().Control(TOptionControl::NibRadius));
            edit && edit->isVisible())
          TypeInto(*edit, v[0]);
        break;
      case kUseFilter:
        answers.push_back(Agree(uint64_t(v[1])));
        Command(kUseFilters[v[0]]);
        break;
      case kUseLayerCommand:
        answers.push_back(Agree(uint64_t(v[1])));
        Command(kUseLayerCommands[v[0]]);
        break;
      case kUseUndoKey:
      case kUseRedoKey:
        Activate(Main());
        Document()->setFocus();
        Keys(QKeySequence(Qt::CTRL | (a.kind == kUseUndoKey ? Qt::Key_Z : Qt::Key_Y)));
        break;
      case kUseLayerNewButton:
        answers.push_back(Agree(index));
        Click(Tools().LayerPanel().NewButton());
        break;
      case kUseLayerDeleteButton:
        answers.push_back(Agree(index));
        Click(Tools().LayerPanel().DeleteButton());
        break;
      case kUseLayerSelect:
      case kUseLayerVisibility: {
        const int32_t row = v[0] % TPaperState::Of(Paper()).LayerCount();
        const QPoint at = LayerRowPoint(row, a.kind == kUseLayerVisibility ? 8 : 60);
        if (!at.isNull()) Click(Tools().LayerPanel().List(), at);
        break;
      }
      case kUseLayerReorder: {
        const int32_t count = TPaperState::Of(Paper()).LayerCount();
        if (count < 2) break;
        const int32_t from = v[0] % count, to = (from + 1 + v[1] % (count - 1)) % count;
        const QPoint a0 = LayerRowPoint(from, 60);
        const QPoint a1 = LayerRowPoint(to, 60);
        if (!a0.isNull() && !a1.isNull()) Drag(Tools().LayerPanel().List(), a0, a1);
        break;
      }
      case kUseLayerPopup:
      case kUseMaskPopup: {
        // A right click on a row of the layer or mask list, an entry of its
        // menu (the list's display entries aside), its dialog answered.
        const bool layers = a.kind == kUseLayerPopup;
        TItemListWidget& list = layers ? Tools().LayerPanel().List() : Tools().MaskPanel().List();
        const QPoint at =
            layers ? LayerRowPoint(v[0] % TPaperState::Of(Paper()).LayerCount(), 60)
                   : RowPoint(list, v[0] % std::max(TPaperState::Of(Paper()).MaskCount(), 1));
        if (at.isNull()) break;
        const int32_t pick = v[1];
        popupEntry_.clear();
        menuRunner_->Pick = [this, pick](QMenu& menu, QPoint) -> QAction* {
          std::vector<QAction*> choosable;
          for (QAction* action : menu.actions())
            if (action->isEnabled() && action->isVisible() && !action->isSeparator() && !action->isCheckable())
              choosable.push_back(action);
          if (choosable.empty()) return nullptr;
          QAction* chosen = choosable[size_t(pick) % choosable.size()];
          popupEntry_ = chosen->text().toStdString();
          return chosen;
        };
        answers.push_back(Agree(uint64_t(v[2])));
        // The right button's press and release, then the context menu
        // event the window system sends with it.
        Click(list, at, Qt::RightButton);
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, list.mapToGlobal(at));
        QApplication::sendEvent(&list, &context);
        Settle();
        menuRunner_->Pick = [](QMenu&, QPoint) -> QAction* { return nullptr; };
        break;
      }
      case kUseSaveAndReopen: {
        const QString path = FilePath(QStringLiteral("reopened.kpi"));
        answers.push_back(ChooseFile(path));
        answers.push_back(Agree(index));
        if (!Command("ActFileSaveAs")) {
          Fail(index, "save", "Save As is not there");
          break;
        }
        answers.clear();
        answers.push_back(Agree(index));
        Command("ActFileClose");
        answers.clear();
        answers.push_back(ChooseFile(path));
        Command("ActFileOpen");
        if (!Document() || Document()->FilePath() != path.toStdString())
          Fail(index, "reopen", "the saved document did not open again");
        break;
      }
      default: break;
    }
    answers.clear();
  }

  // Runs the actions, keeping the state under the record's end after each.
  void Execute(const std::vector<UseAction>& actions) {
    menuRunner_.emplace();
    menuRunner_->Pick = [](QMenu&, QPoint) -> QAction* { return nullptr; };
    scopedMenus_.emplace(&*menuRunner_);
    // The start document gives way to a small one.
    if (Document()) Command("ActFileClose");
    DeleteClosed();
    answers.push_back([](QDialog& dialog) {
      auto* form = qobject_cast<NewDocumentForm*>(&dialog);
      ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
      for (const auto& [edit, value] :
           {std::pair{form->EdtWidth, kUseCanvasWidth}, std::pair{form->EdtHeight, kUseCanvasHeight}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
      }
      form->ButtonOK()->click();
    });
    Command("ActFileNew");
    answers.clear();
    if (!Document()) {
      Fail(0, "setup", "no document");
      return;
    }
    // (The dialog may keep the paper's aspect: a small canvas is enough.)
    if (TPaperState::Of(Paper()).CanvasWidth() < kUseCanvasWidth ||
        TPaperState::Of(Paper()).CanvasWidth() > 2 * kUseCanvasWidth ||
        TPaperState::Of(Paper()).CanvasHeight() < kUseCanvasHeight ||
        TPaperState::Of(Paper()).CanvasHeight() > 2 * kUseCanvasHeight) {
      Fail(0, "setup",
           "the new document is " + std::to_string(TPaperState::Of(Paper()).CanvasWidth()) + "x" +
               std::to_string(TPaperState::Of(Paper()).CanvasHeight()));
      return;
    }
    states_[RecordEnd()] = State();
    for (size_t i = 0; i < actions.size() && !result_.failed; ++i) {
      const UseAction& a = actions[i];
      const uint32_t before = RecordEnd();
      const testing::DocumentState old = State();
      Act(a, i + 1);
      DeleteClosed();
      if (result_.failed) return;
      if (!Document()) {
        Fail(i + 1, "window", "no document window left");
        return;
      }
      const uint32_t after = RecordEnd();
      const testing::DocumentState now = State();
      if (verbose_)
        std::printf("%zu. %s%s: record %u -> %u, %zu layers, %zu masks, %zu dialogs\n", i + 1,
                    DescribeAction(a).c_str(), a.kind >= kUseLayerPopup ? (" [" + popupEntry_ + "]").c_str() : "",
                    before, after, now.layers.size(), now.masks.size(), shown.size());
      if (a.kind == kUseSaveAndReopen) {
        // The document opened again is the one saved; what could have been
        // redone is gone.
        if (std::string d = StateDifference(old, now); !d.empty()) {
          Fail(i + 1, "reopen", "the document opened again differs from the one saved: " + d);
          return;
        }
        states_.erase(states_.upper_bound(before), states_.end());
        states_[after] = now;
        continue;
      }
      if (a.kind == kUseUndoKey || a.kind == kUseRedoKey) {
        // Back or forth to a state the record had at this end.
        const auto it = states_.find(after);
        if (it != states_.end())
          if (std::string d = StateDifference(it->second, now); !d.empty()) {
            Fail(i + 1, kUseKinds[a.kind].name, "the document differs from the state at byte " + std::to_string(after) +
                                                     ": " + d);
            return;
          }
        continue;
      }
      if (after == before) {
        if (std::string d = StateDifference(old, now); !d.empty())
          Fail(i + 1, "unrecorded", "the action changed the document without a step: " + d);
        continue;
      }
      // A new step ends whatever could have been redone.
      states_.erase(states_.upper_bound(before), states_.end());
      states_[after] = now;
    }
    if (result_.failed) return;
    // Saved with its record through Save As.
    final_ = State();
    path_ = FilePath(QStringLiteral("run.kpi")).toStdString();
    states_.erase(states_.upper_bound(RecordEnd()), states_.end());
    answers.push_back(ChooseFile(QString::fromStdString(path_)));
    answers.push_back(Agree(0));
    if (!Command("ActFileSaveAs") || Document()->FilePath() != path_) Fail(0, "save", "Save As did not save");
    answers.clear();
    scopedMenus_.reset();
  }

  // The saved record played step by step on a fresh document.
  void Replay() {
    fakes::ScopedFakePaintHost host;
    std::unique_ptr<CPenRender> renderer;
    CToneMngr tones;
    std::unique_ptr<CGradObj> gradation;
    if (!testing::InstallPaintingTools(host.toolWindow, renderer, tones, gradation)) {
      Fail(0, "setup", "no painting tools");
      return;
    }
    testing::TestDocument b, c;
    const std::string events = FilePath(QStringLiteral("run.ke4")).toStdString();
    if (!b.Make() || LoadImageFile(path_, b.P()) != 0) {
      Fail(0, "load", "the saved document does not load");
      return;
    }
    if (std::string d = StateDifference(final_, testing::StateOf(b.P())); !d.empty()) {
      Fail(0, "load", "the loaded document differs: " + d);
      return;
    }
    if (!SaveEventFile(events, b.P(), false, true, -1, -1)) {
      Fail(0, "play", "its record could not be saved as an event file");
      return;
    }
    if (!c.Make()) {
      Fail(0, "play", "no document");
      return;
    }
    CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
    player.SetPointByPoint(false);
    if (const uint8_t started = player.PlayStart(events); started != kPlayStarted) {
      Fail(0, "play", "the record does not start: " + CEventPlayer::PlayStartMessage(started));
      return;
    }
    CEventMngr& played = c.Events();
    int32_t comparedSteps = 0;
    auto check = [&](uint32_t at) {
      const auto it = states_.find(at);
      if (it == states_.end()) return;
      ++comparedSteps;
      if (std::string d = StateDifference(it->second, testing::StateOf(c.P())); !d.empty())
        Fail(0, "play", "after the step ending at byte " + std::to_string(at) + ": " + d);
    };
    uint32_t compared = played.PlayStepStart();
    check(compared);
    uint8_t tick = kTickPlayed;
    for (int32_t i = 0; i < 1000000 && tick == kTickPlayed && !result_.failed; ++i) {
      tick = player.PlayTick();
      if (const uint32_t at = played.PlayStepStart(); at != compared) {
        compared = at;
        check(at);
      }
    }
    if (result_.failed) return;
    if (tick != kTickEnd) {
      Fail(0, "play", "playback stopped with " + std::to_string(int(tick)) + " at byte " +
                          std::to_string(played.PlayStepStart()));
      return;
    }
    player.PlayStop(false);
    if (verbose_) std::printf("played: %d of %zu kept states compared\n", comparedSteps, states_.size());
    if (std::string d = StateDifference(final_, testing::StateOf(c.P())); !d.empty())
      Fail(0, "play", "at the end: " + d);
  }

  const bool verbose_ = qEnvironmentVariableIsSet("KP_RANDOM_USE_VERBOSE");
  std::string popupEntry_;  // the layer popup's entry last chosen
  UseRunResult result_;
  std::map<uint32_t, testing::DocumentState> states_;
  testing::DocumentState final_;
  std::string path_;
  std::optional<TQtMenuRunner> menuRunner_;
  std::optional<ScopedMenuRunner> scopedMenus_;
};

// The bounded run of the suite, or the series the environment names.
TEST_F(RandomUseTest, SeededRunsReplayToTheWindowsDocument) {
  std::vector<uint64_t> seeds{1, 2, 3};
  int32_t runs = 4, count = 30;
  if (const QByteArray one = qgetenv("KP_RANDOM_USE_RUN"); !one.isEmpty()) {
    const QList<QByteArray> parts = one.split(':');
    ASSERT_EQ(parts.size(), 3) << "KP_RANDOM_USE_RUN=SEED:RUN:ACTIONS";
    RunSeries(parts[0].toULongLong(), parts[1].toInt(), parts[2].toInt());
    return;
  }
  if (const QByteArray series = qgetenv("KP_RANDOM_USE"); !series.isEmpty()) {
    const QList<QByteArray> parts = series.split(':');
    ASSERT_EQ(parts.size(), 3) << "KP_RANDOM_USE=SEEDS:RUNS:ACTIONS";
    seeds.clear();
    for (const QByteArray& s : parts[0].split(',')) seeds.push_back(s.toULongLong());
    runs = parts[1].toInt();
    count = parts[2].toInt();
  }
  const auto start = std::chrono::steady_clock::now();
  int32_t failed = 0;
  for (const uint64_t seed : seeds)
    for (int32_t i = 0; i < runs; ++i) failed += !RunSeries(seed, i, count);
  std::printf("%d runs of %d actions, %d failed, %.1f s\n", int(seeds.size()) * runs, count, failed,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace
}  // namespace kp
