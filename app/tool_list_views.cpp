// The tool window's swatch and brush-list views, what follows a load of
// their sets, and the preset editors that the lists' new and edit entries
// open.

#include "app/dock_views.h"
#include "app/draw_window.h"
#include "app/tool_brush_panel.h"
#include "app/tool_form.h"
#include "app/tool_options_panel.h"
#include "app/tool_swatch_panel.h"
#include "dialogs/tone_grad_editor_dialogs.h"
#include "paint/gradset.h"
#include "paint/toneset.h"
#include "widgets/color_picker_form.h"
#include "kit/color_manager.h"
#include "model/brush_list_view.h"
#include "model/dock_layout.h"
#include "model/preset_list_views.h"

namespace kp {

namespace {

// The editors of the four sets and the colour picker dialog of the swatch
// lists.
class TToolEditorLaunchers final : public TPresetEditorLaunchers {
 public:
  using TPresetEditorLaunchers::TPresetEditorLaunchers;
  // InstallEditorLaunchers sets this to reach EditorItemApplied. While it is empty, ItemApplied
  // does nothing.
  std::function<void(TPresetKind)> applied;
  void ItemApplied(TPresetKind kind) override {
    if (applied) applied(kind);
  }
  bool PickColor(uint32_t& colour) override {
    // The lists' colour carries no alpha, so the top byte is set for the dialog and masked off
    // again on the way back: 0x00336699 goes in as 0xFF336699 and an unchanged pick returns
    // 0x00336699. A cancelled dialog returns false before the assignment, which leaves the
    // caller's colour as it was.
    TPickerColor picked = ARGBToPickerColor(colour | 0xFF000000u);
    if (!ShowColorPickerDialog(picked)) return false;
    colour = PickerColorToARGB(picked, 0xFF) & 0x00FFFFFFu;
    return true;
  }
};

}  // namespace

// Creates both panels before wiring their popups, because the wiring dereferences them. The
// options panel must exist already: options_ is used here without a test, unlike in the methods
// below.
void TToolForm::BuildListViews() {
  swatchPanel_ = new TToolSwatchPanel(*this);
  brushPanel_ = new TToolBrushPanel(*this);
  SetDockViewContent(kSwatchView, swatchPanel_);
  SetDockViewContent(kBrushListView, brushPanel_);
  // The views' popups are built as they drop.
  TkPDockView& swatches = DockViewOf(kSwatchView);
  // The view is handed the menu's address once, and OnPopup ignores what PopSwatch returns.
  // Rebuilt entries therefore reach the view only as long as each call refills that same model.
  // The brush view is wired the same way.
  swatches.SetPopupMenu(&swatchPanel_->PopSwatch());
  swatches.Model().OnPopup = [this] { swatchPanel_->PopSwatch(); };
  TkPDockView& options = DockViewOf(kOptionView);
  options.SetPopupMenu(&options_->PopOption().Menu());
  options.Model().OnPopup = [this] { options_->PopOption().Popup(); };
  TkPDockView& brushes = DockViewOf(kBrushListView);
  brushes.SetPopupMenu(&brushPanel_->PopBrush());
  brushes.Model().OnPopup = [this] { brushPanel_->PopBrush(); };
}

// The null tests let a set be loaded before the panels are built. The append flag is treated
// differently by kind: the swatch panel takes it as it is, the gradation list takes its inverse,
// and the brush and tone cases ignore it.
void TToolForm::ListViewsSetLoaded(TPresetKind kind, bool append) {
  switch (kind) {
    case TPresetKind::Swatch:
      if (swatchPanel_) swatchPanel_->SetLoaded(append);
      break;
    case TPresetKind::Brush:
      if (options_) {
        TPenMethodListView& list = options_->BrushList();
        list.RefreshItems(true);
        // The index stays the same, but the item behind it may be a different one after the load,
        // so it is selected again.
        list.SelectItem(list.GetCurrentIndex(), true);
      }
      if (brushPanel_) brushPanel_->SetLoaded();
      break;
    case TPresetKind::Gradation:
      if (options_) options_->GradationList().RefreshItems(!append);
      break;
    case TPresetKind::Tone:
      // The set chose its tone 0, appending too.
      if (options_) options_->ToneList().SelectItem(0, true);
      break;
    default: break;
  }
}

// Nib shares the brush case because a nib is shown through the brush that uses it. Selecting the
// index the list already has is deliberate: a refresh alone redraws the rows, while the selection
// carries the edited values on. Kinds without a case, such as Swatch, change nothing here.
void TToolForm::EditorItemApplied(TPresetKind kind) {
  if (!options_) return;
  // The options panel shows the applied item at once: the brush (its nib
  // too) with its values, the gradation's icon and preview.
  switch (kind) {
    case TPresetKind::Brush:
    case TPresetKind::Nib: {
      TPenMethodListView& list = options_->BrushList();
      list.RefreshItems(true);
      list.SelectItem(list.GetCurrentIndex(), true);
      break;
    }
    case TPresetKind::Gradation: {
      TGradientListView& list = options_->GradationList();
      list.RefreshItems(true);
      list.SelectItem(list.GetCurrentIndex(), true);
      break;
    }
    case TPresetKind::Tone: {
      TToneListView& list = options_->ToneList();
      list.RefreshItems(true);
      list.SelectItem(list.GetCurrentIndex(), true);
      break;
    }
    default: break;
  }
}

void TToolForm::InstallEditorLaunchers(bool install) {
  if (!install) {
    // Uninstalls only if the launchers in place are this form's own, so that another owner's
    // launchers installed since then stay. The object itself remains held by editorLaunchers_.
    if (editorLaunchers_ && &PresetEditors() == editorLaunchers_.get()) InstallPresetEditors(nullptr);
    return;
  }
  // Gives null when no window is bound, so the brush and tone contexts can carry a null document.
  const auto document = [this]() -> TPaper* {
    TDrawWindow* window = BoundWindow();
    return window ? &window->Paper() : nullptr;
  };
  // The contexts are built by lambdas, not here, so each call picks up the sets, the bound
  // document and the two colours of that moment. The lambdas capture this and must not run after
  // the form is gone.
  auto launchers = std::make_unique<TToolEditorLaunchers>(
      [this, document] {
        return TBrushEditorContext{brushSet_.get(), nibSet_.get(), paintParam_.get(), document()};
      },
      [this, document] { return TToneEditorContext{tones_.get(), document()}; },
      [this] {
        TGradEditorContext context;
        context.GradSet = gradations_.get();
        context.Foreground = ARGBToPickerColor(colors_.Primary());
        context.Background = ARGBToPickerColor(colors_.Secondary());
        return context;
      });
  launchers->applied = [this](TPresetKind kind) { EditorItemApplied(kind); };
  editorLaunchers_ = std::move(launchers);
  // Only a bare pointer is registered; ownership stays with the member. The registration has to be
  // ended with install false before the form goes away.
  InstallPresetEditors(editorLaunchers_.get());
}

}  // namespace kp
