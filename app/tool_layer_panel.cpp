/*
 * Builds the layer controls (blend mode, density, alpha protection, the list and its buttons) and
 * keeps them in step with the current layer of the window bound to the tool form.
 * RefreshLayerPanel copies the document into the controls with their handlers held off; user
 * changes travel the other way, as named commands through Run or as command objects run on the
 * paper. Density edits pass through drag_, which is started, fed, ticked by a timer and ended, and
 * the small density and display methods at the end carry out single steps on the document and
 * view. The handlers check Editable before changing anything, and a refused change is undone by
 * refreshing.
 */
#include "app/tool_layer_panel.h"
#include "app/draw_window.h"
#include "app/tool_form.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/document_session.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "kit/glyphs.h"
#include "model/layer_mask_lists.h"
#include "model/tool_options.h"
#include "raster/blendmodes.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/glyph_label.h"
#include "widgets/item_list_widget.h"
#include "widgets/num_popup_button.h"
#include "widgets/option_editors.h"
#include <algorithm>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>

namespace kp {

// ---- the drop buttons ------------------------------------------------------------------------

bool TDropGlyphButton::DragOver(QWidget* source, QPoint, QRect& outline) {
  if (!isEnabledTo(nullptr) && !acceptsDrag) return false;
  if (!acceptsDrag || !acceptsDrag(source)) return false;
  // The outline is handed back in global screen coordinates, not in those of the button.
  outline = QRect(mapToGlobal(QPoint(0, 0)), size());
  return true;
}

void TDropGlyphButton::DragDrop(QWidget* source, QPoint) {
  // The predicate is asked again at the drop, because the document or the current layer may have
  // changed since the last DragOver.
  if (acceptsDrag && acceptsDrag(source) && dropped) dropped(source);
  // The list the item came from lets go of it (else it would go on
  // dragging and scrolling after the drop).
  if (auto* list = qobject_cast<TItemListWidget*>(source)) list->EndDrag();
}

// ---- the panel -------------------------------------------------------------------------------

namespace {

QString Q(TextId id) { return QString::fromUtf8(Text(id)); }

bool AltHeld() { return (Keys().ModifierState() & kModAlt) != 0; }

// A drag of the density label starts and ends the density's edit.
class TLayerDensityLabelHost final : public ILabelDragHost {
 public:
  // Keeps a reference to the panel, so the panel must outlive the host; the constructor stores the
  // host in the panel's labelHost_.
  explicit TLayerDensityLabelHost(TToolLayerPanel& panel) : panel_(panel) {}
  void LayerDensityStart() override { panel_.LayerDensityStart(); }
  void LayerDensityEnd() override { panel_.LayerDensityEnd(); }

 private:
  TToolLayerPanel& panel_;
};

}  // namespace

TToolLayerPanel::TToolLayerPanel(TToolForm& tools, QWidget* parent)
    : QWidget(parent), tools_(tools) {
  // As wide as the view, as tall as it is (the list takes the rest).
  setMinimumSize(210, 98);
  setMaximumWidth(210);
  resize(210, 98);
  blend_ = new TBlendModeDropDown(this);
  blend_->setGeometry(2, 2, 115, 16);
  blend_->SetHint(Q(TextId::ToolPanelLayerBlendHint));
  // Also runs when code sets the mode, which is why RefreshLayerPanel raises blendGuard_ around
  // SetBlendMode.
  blend_->Model().OnChange = [this](TItemPickerModel&) { BlendModeChange(); };

  auto* glyph = new TkPGlyphLabel(this);
  glyph->setGeometry(123, 2, 16, 16);
  glyph->SetGlyphType(kgDensity);
  densityLabel_ = glyph;
  density_.SetRange(100, RangeMin(0), RangeMax(100));
  density_.SetValueDefault(100);
  density_.SetAmount(1);
  densityEdit_ = new TNumLabelEditPopup(this);
  densityEdit_->setGeometry(141, 1, 37, 17);
  densityEdit_->SetFormatString("%1.0f");
  densityEdit_->SetAssociate(&density_);
  densityEdit_->SetHint(Q(TextId::ToolPanelLayerDensityHint));
  // Typing in the field and opening its popup share one start and end pair, so either way of
  // editing counts as a single density change.
  densityEdit_->OnEditEnter = [this] { LayerDensityStart(); };
  densityEdit_->OnPopupOpen = [this] { LayerDensityStart(); };
  densityEdit_->OnEditExit = [this] { LayerDensityEnd(); };
  densityEdit_->OnPopupClose = [this] { LayerDensityEnd(); };
  // Attached after the range and default are set, so the set-up above does not reach
  // LayerDensityChange while the panel is half built.
  density_.OnChange = [this](TNumMngr&) { LayerDensityChange(); };
  // The glyph label drags the density between the same start and end as
  // the edit.
  labelHost_ = std::make_unique<TLayerDensityLabelHost>(*this);
  densityDrag_ = std::make_unique<TLabelDrag>(tools_.Profile(), TLabelTarget::LyrDens, density_,
                                              labelHost_.get());
  {
    // The callbacks hold a raw pointer to the drag object, which is why the destructor empties
    // them.
    TLabelDrag* drag = densityDrag_.get();
    TGlyphLabelModel& m = glyph->Model();
    m.OnBeginDrag = [drag](float& position) { drag->BeginDrag(position); };
    m.OnDrag = [drag](float position) { drag->Drag(position); };
    m.OnEndDrag = [drag](float) { drag->EndDrag(); };
    m.OnDblClick = [drag] { drag->DblClick(); };
  }
  auto* percent = new QLabel(QStringLiteral("%"), this);
  percent->setGeometry(180, 4, 11, 13);
  percentLabel_ = percent;

  protect_ = new TkPGlyphButton(this);
  protect_->setGeometry(192, 2, 18, 16);
  protect_->SetGlyphType(kgProtectAlpha);
  protect_->SetHint(Q(TextId::ToolPanelLayerProtectHint));
  protect_->Model().SetGroupIndex(1);
  // With no other button in its group, allowing all to be up lets a click both press and release
  // it, like a check box.
  protect_->Model().SetAllowAllUp(true);
  protect_->Model().OnGroupClick = [this](TItemPickerModel&) { ProtectLayerAlphaChange(); };

  list_ = new TItemListWidget(std::make_unique<TLayerListView>(), this);
  // A current item, dragged within the list and onto the buttons, edited
  // on a double click.
  list_->View().SetOptions(lvoHasCurrent | lvoDrag | lvoAcceptDrop | lvoDoubleClickEdits);
  // The list stops 16 pixels short of the panel's right edge.
  list_->setGeometry(0, 20, 210 - 16, 59);
  list_->AttachScrollBar();

  newButton_ = new TDropGlyphButton(this);
  newButton_->setGeometry(174, 80, 18, 16);
  newButton_->SetGlyphType(kgCreate);
  newButton_->SetHint(Q(TextId::ToolPanelLayerNewHint));
  newButton_->OnClick = [this] { BtnLyrNewClick(AltHeld()); };
  // Takes a drag from this panel's own list, and only when the view allows an item to be added
  // from its current one; the drop then duplicates that layer.
  newButton_->acceptsDrag = [this](QWidget* source) {
    TLayerListView& view = ListView();
    return source == list_ && Editable() &&
           view.CanAddFrom(&view, view.GetCurrentIndex());
  };
  newButton_->dropped = [this](QWidget*) {
    Run("ActLyrDup");
    RefreshLayerPanel();
  };

  deleteButton_ = new TDropGlyphButton(this);
  deleteButton_->setGeometry(192, 80, 18, 16);
  deleteButton_->SetGlyphType(kgDelete);
  deleteButton_->SetHint(Q(TextId::ToolPanelLayerDeleteHint));
  deleteButton_->OnClick = [this] { BtnLyrDelClick(AltHeld()); };
  deleteButton_->acceptsDrag = [this](QWidget* source) {
    TLayerListView& view = ListView();
    return source == list_ && Editable() && view.CanDeleteItem(view.GetCurrentIndex());
  };
  // Dropping a layer here deletes it without the question that BtnLyrDelClick asks.
  deleteButton_->dropped = [this](QWidget*) {
    Run("ActLyrDel");
    RefreshLayerPanel();
  };

  // Sets the interval without starting the timer; SetDensityTimer turns it on and off.
  timer_.setInterval(static_cast<int>(kDensityTimerInterval));
  connect(&timer_, &QTimer::timeout, this, [this] { TimerLyrDensTimer(); });
  // Comes last because it touches the controls created above.
  RefreshLayerPanel();
}

// Child widgets are deleted by the QWidget base destructor, after the members of this class are
// gone. The callbacks are emptied first so that a late event from a child cannot reach a destroyed
// drag object or density_.
TToolLayerPanel::~TToolLayerPanel() {
  TGlyphLabelModel& label = static_cast<TkPGlyphLabel*>(densityLabel_)->Model();
  label.OnBeginDrag = nullptr;
  label.OnDrag = nullptr;
  label.OnEndDrag = nullptr;
  label.OnDblClick = nullptr;
  // The list forgets the document before the widgets go.
  ListView().DetachDocumentWindow();
  density_.OnChange = nullptr;
}

TLayerListView& TToolLayerPanel::ListView() const {
  // The cast holds because the constructor gave the list a TLayerListView.
  return static_cast<TLayerListView&>(list_->View());
}

TDrawWindow* TToolLayerPanel::Window() const { return tools_.BoundWindow(); }

bool TToolLayerPanel::Editable() const {
  TDrawWindow* window = Window();
  // A true result also means there is a bound window, so handlers that have checked this use
  // Window() without another null test.
  return window && window->CanEditDocument(false, false, false);
}

bool TToolLayerPanel::Playing() const {
  TDrawWindow* window = Window();
  return tools_.PlaybackMode() || (window && window->State().IsPlaying());
}

bool TToolLayerPanel::Run(std::string_view command) {
  // Gives false when no executeCommand hook is set, as well as when the hook itself reports false.
  return tools_.executeCommand && tools_.executeCommand(command);
}

void TToolLayerPanel::BindList() {
  TLayerListView& view = ListView();
  TDrawWindow* window = Window();
  // Both window and paper are compared, so a window that now shows another paper is bound again,
  // while an unchanged pair leaves the view alone.
  if (view.DocumentWindow() == static_cast<IDocumentObserver*>(window) &&
      view.Document() == (window ? &window->Paper() : nullptr))
    return;
  TPaper* paper = window ? &window->Paper() : nullptr;
  view.SetDocumentWindow(
      {window, paper ? IDocumentSession::Of(*paper).Services() : TDocumentServices{}}, paper);
}

void TToolLayerPanel::SetPlaybackDisplay(bool playing) {
  // Playback makes the controls read-only and leaves their enabled state to RefreshLayerPanel.
  blend_->SetReadOnly(playing);
  static_cast<TkPGlyphLabel*>(densityLabel_)->SetReadOnly(playing);
  densityEdit_->SetReadOnly(playing);
  protect_->SetReadOnly(playing);
}

void TToolLayerPanel::RefreshLayerPanel() {
  // During a density drag a refresh would overwrite the value under the user's hand, so it is
  // skipped. refreshing_ stops nested calls and also keeps ProtectLayerAlphaChange from acting on
  // the SetDown below.
  if (drag_.Active() || refreshing_) return;
  refreshing_ = true;
  BindList();
  TDrawWindow* window = Window();
  const bool bound = window != nullptr;
  const bool editable = Editable();
  blend_->setEnabled(bound);
  densityLabel_->setEnabled(bound);
  densityEdit_->setEnabled(bound);
  percentLabel_->setEnabled(bound);
  protect_->setEnabled(bound);
  newButton_->setEnabled(editable);
  list_->setEnabled(editable);
  // The controls show the layer without running their handlers.
  blendGuard_ = true;
  const auto onChange = std::move(density_.OnChange);
  // Moving from the handler need not leave it empty, so it is set to null explicitly; otherwise
  // SetValue could start a density change on the document.
  density_.OnChange = nullptr;
  if (bound) {
    TPaper& paper = window->Paper();
    const CLayerData* layer = TPaperState::Of(paper).CurrentLayer();
    blend_->SetBlendMode(layer ? BlendModeFromRow(layer->BlendRow()) : TBlendMode::bmStandard);
    // Without a current layer the density byte is taken as 255, the same fallback as in
    // LayerDensity.
    density_.SetValue(static_cast<float>(DensityByteToPercent(layer ? layer->Density : 255)));
    const bool protectedAlpha = layer && layer->ProtectAlpha != 0;
    if (protect_->Model().Down() != protectedAlpha) protect_->Model().SetDown(protectedAlpha);
    deleteButton_->setEnabled(editable && TPaperState::Of(paper).CanDeleteLayer());
    ListView().Redraw();
  } else {
    blend_->SetBlendMode(TBlendMode::bmStandard);
    density_.ResetToDefault();
    if (protect_->Model().Down()) protect_->Model().SetDown(false);
    deleteButton_->setEnabled(false);
  }
  density_.OnChange = onChange;
  blendGuard_ = false;
  // The handlers are back in place here but refreshing_ is still set, so a refresh requested from
  // within this call returns at once.
  ListView().RefreshItems(false);
  refreshing_ = false;
}

void TToolLayerPanel::RedrawLayerList() {
  if (!Window()) return;
  ListView().RefreshItems(true);
}

// ---- the popup -------------------------------------------------------------------------------

TPopupMenuModel& TToolLayerPanel::PopLayer() {
  TDrawWindow* window = Window();
  const bool editItems = Editable();
  const bool alphaItems = window && window->CanEditDocument(true, false, false) &&
                          TPaperState::Of(window->Paper()).UsesAlphaLayers();
  TListMenuHooks hooks;
  hooks.snapshot = tools_.commandSnapshot;
  // The result is kept before the refresh, so the menu learns whether the command itself ran.
  hooks.run = [this](std::string_view command) {
    const bool ran = Run(command);
    RefreshLayerPanel();
    return ran;
  };
  hooks.setDisplayMode = [this](uint8_t mode) { ListView().SetDisplayMode(mode); };
  // The items bound to the main window's actions (BindLayerMenuItems).
  hooks.boundAction = tools_.boundMenuAction;
  hooks.afterAction = [this] { RefreshLayerPanel(); };
  // The menu is rebuilt into the same member at each call, so a reference from an earlier call
  // shows the new contents.
  BuildLayerListMenu(popLayer_, hooks, ListView().DisplayMode(), alphaItems, editItems);
  return popLayer_;
}

int TToolLayerPanel::HeightForRows(int rows) const {
  TLayerListView& view = ListView();
  // Takes the list's present height out and puts the rows in. With a panel of 98, a list of 59 and
  // cells of 20, three rows need 98 - 59 + 60 = 99.
  return height() - view.ListHeight() + rows * view.GetCellHeight();
}

void TToolLayerPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize that arrives before the list and both buttons exist has nothing to lay out.
  if (!list_ || !newButton_ || !deleteButton_) return;
  const int h = std::max(height(), minimumHeight());
  // These offsets repeat the constructor's layout: at a height of 98 the list is 59 tall and the
  // buttons sit at 80.
  list_->setGeometry(0, 20, 210 - 16, h - 39);
  list_->AttachScrollBar();
  newButton_->move(174, h - 18);
  deleteButton_->move(192, h - 18);
}

void TToolLayerPanel::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  RunPopupMenu(PopLayer(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

// ---- buttons ---------------------------------------------------------------------------------

void TToolLayerPanel::BtnLyrNewClick(bool alt) {
  // Alt chooses a different creation command. The refresh follows even when nothing ran, so the
  // panel matches the document either way.
  if (Editable()) Run(alt ? "ActLyrNew" : "actLyrNewStd");
  RefreshLayerPanel();
}

void TToolLayerPanel::BtnLyrDelClick(bool alt) {
  TDrawWindow* window = Window();
  // Editable is tested first because it rules out a null window before the window is used.
  if (!Editable() || !TPaperState::Of(window->Paper()).CanDeleteLayer()) return;
  // Holding Alt skips the question; any answer other than yes leaves the layer in place.
  if (!alt && AskConfirm(FormatText(TextId::PresetDeleteQuestion, {Text(TextId::WordLayer)}),
                         kButtonYes | kButtonNo) != kResultYes) {
    RefreshLayerPanel();
    return;
  }
  Run("ActLyrDel");
  RefreshLayerPanel();
}

void TToolLayerPanel::ProtectLayerAlphaChange() {
  if (refreshing_) return;
  if (Playing() || !Editable()) {
    // The button shows the layer again once its own click has finished.
    QMetaObject::invokeMethod(this, [this] { RefreshLayerPanel(); }, Qt::QueuedConnection);
    return;
  }
  const CLayerData* layer = TPaperState::Of(Window()->Paper()).CurrentLayer();
  // The command is given no target value, so it runs only when button and layer disagree. A button
  // that is down over a layer with ProtectAlpha 0 runs it; if they already agree, nothing happens.
  if (!layer || protect_->Model().Down() == (layer->ProtectAlpha != 0)) return;
  Run("ActLyrProtectA");
  RedrawLayerList();
}

void TToolLayerPanel::BlendModeChange() {
  // Set while RefreshLayerPanel fills the control and while the change below is being applied, so
  // neither leads to a second command.
  if (blendGuard_) return;
  if (Playing() || !Editable()) {
    // Puts the layer's own mode back into the control after a refused change.
    RefreshLayerPanel();
    return;
  }
  blendGuard_ = true;
  TDrawWindow* window = Window();
  TPaper& paper = window->Paper();
  const TBlendRow row = BlendModeRow(blend_->BlendMode());
  // Picking the mode the layer already has runs no command.
  if (row != TPaperState::Of(paper).LayerBlendRow(TPaperState::Of(paper).CurrentLayerIndex())) {
    CLayerBlendModeCommand blend(TPaperState::Of(paper).CurrentLayerIndex(),
                                 static_cast<uint32_t>(RowIndex(row)));
    // The window is redrawn from the command's own list of changes, and only if the command
    // succeeded.
    if (blend.Run(paper, TCommandContext::Interactive(nullptr)))
      window->RefreshAfterCommand(blend.Changes());
    RedrawLayerList();
  }
  blendGuard_ = false;
}

// ---- the density drag ------------------------------------------------------------------------

void TToolLayerPanel::LayerDensityStart() { drag_.Start(); }

// Called for each new value of density_, whether dragged, typed or stepped. RefreshLayerPanel
// detaches it, so values loaded from the layer do not arrive here.
void TToolLayerPanel::LayerDensityChange() {
  if (Playing() || !Editable()) {
    // Outside a drag the value goes back to the layer's.
    if (!drag_.Active()) RefreshLayerPanel();
    return;
  }
  // The change is passed on with its time but without the value; the value is read from density_
  // in the tick or at the end.
  drag_.Change(Clock().Milliseconds());
  // A value typed or stepped outside a drag is one change of its own.
  if (!drag_.Active()) {
    drag_.Start();
    drag_.End(density_.GetValue());
  }
}

// Passes the current time and value to drag_ while the timer runs, so the document can follow a
// drag before it ends.
void TToolLayerPanel::TimerLyrDensTimer() { drag_.Tick(Clock().Milliseconds(), density_.GetValue()); }

void TToolLayerPanel::LayerDensityEnd() {
  // The end must come before the refresh, because RefreshLayerPanel does nothing while drag_ is
  // active.
  drag_.End(density_.GetValue());
  RefreshLayerPanel();
}

uint8_t TToolLayerPanel::LayerDensity() {
  // Needs a bound window, as do SetLayerDensity and StoreLayerDensity.
  const CLayerData* layer = TPaperState::Of(Window()->Paper()).CurrentLayer();
  return layer ? layer->Density : 255;
}

void TToolLayerPanel::SetLayerDensity(uint8_t density, bool record) {
  TPaper& paper = Window()->Paper();
  // Sets the density through a command on the current layer; record is passed on in the command's
  // context.
  CLayerDensityCommand(TPaperState::Of(paper).CurrentLayerIndex(), density)
      .Run(paper, TCommandContext{nullptr, record});
}

void TToolLayerPanel::StoreLayerDensity(uint8_t density) {
  TPaper& paper = Window()->Paper();
  // Writes the byte straight into the layer, with no command and no redraw; RedrawDocument is the
  // separate step that shows it.
  if (CLayerData* layer = TPaperState::Of(paper).CurrentLayer()) layer->Density = density;
}

void TToolLayerPanel::RedrawDocument(bool layerListChanged) {
  if (TDrawWindow* window = Window()) window->RefreshViewAndPanels(false, layerListChanged, 1);
}

void TToolLayerPanel::SetDensityTimer(bool enabled) {
  if (enabled)
    timer_.start();
  else
    timer_.stop();
}

void TToolLayerPanel::DisplayAntiOff() {
  // Paired with DisplayAntiRestore. Both look the window up anew and do nothing when none is
  // bound.
  if (TDrawWindow* window = Window()) window->Viewport().SuspendAntialias();
}

void TToolLayerPanel::DisplayAntiRestore() {
  if (TDrawWindow* window = Window()) window->Viewport().ResumeAntialias();
}

void TToolLayerPanel::SetWaitCursor(bool wait) {
  // Qt keeps override cursors on a stack, so each call with true needs one with false, or the wait
  // cursor stays.
  if (wait)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace kp
