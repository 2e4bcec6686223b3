/*
 * Lists the masks of the bound document and turns clicks, drops and menu choices into named
 * commands, which Run hands to the tool form's executeCommand hook. The panel changes no mask
 * itself: after a command it calls RefreshMaskPanel, which binds the list to the current window
 * and paper and sets the enabled states anew. Editable guards the buttons and drops, and a true
 * result also means that Window is not null. The list view observes the document window, so it has
 * to be detached before the panel goes.
 */
#include "app/tool_mask_panel.h"

#include <QContextMenuEvent>
#include <algorithm>

#include "app/draw_window.h"
#include "app/tool_form.h"
#include "app/tool_layer_panel.h"
#include "document/document_session.h"
#include "document/paper_state.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/item_list_widget.h"
#include "kit/glyphs.h"
#include "model/layer_mask_lists.h"
#include "model/tool_panels.h"

namespace kp {

namespace {
QString MaskText(TextId id) { return QString::fromUtf8(Text(id)); }
}  // namespace

TToolMaskPanel::TToolMaskPanel(TToolForm& tools, QWidget* parent) : QWidget(parent), tools_(tools) {
  // As wide as the view, as tall as it is (the list takes the rest).
  setMinimumSize(210, 98);
  setMaximumWidth(210);
  resize(210, 98);
  list_ = new TItemListWidget(std::make_unique<TMaskListView>(), this);
  // A current item, dragged within the list and onto the buttons, edited
  // on a double click.
  list_->View().SetOptions(lvoHasCurrent | lvoDrag | lvoAcceptDrop | lvoDoubleClickEdits);
  // The list is 194 wide, which leaves a strip of 16 on the right. AttachScrollBar follows each
  // change of this geometry, here and in resizeEvent.
  list_->setGeometry(0, 1, 210 - 16, 78);
  list_->AttachScrollBar();

  newButton_ = new TDropGlyphButton(this);
  newButton_->setGeometry(174, 80, 18, 16);
  newButton_->SetGlyphType(kgCreate);
  newButton_->SetHint(MaskText(TextId::ToolPanelMaskNewHint));
  newButton_->OnClick = [this] { BtnMskNewClick(); };
  // Only a drag from this panel's own list is taken, and the dragged mask is the list's current
  // item. A drop here duplicates that mask, whereas a click on the button makes a new one.
  newButton_->acceptsDrag = [this](QWidget* source) {
    TMaskListView& view = ListView();
    return source == list_ && Editable() &&
           view.CanAddFrom(&view, view.GetCurrentIndex());
  };
  newButton_->dropped = [this](QWidget*) {
    Run("ActMaskDup");
    RefreshMaskPanel();
  };

  deleteButton_ = new TDropGlyphButton(this);
  deleteButton_->setGeometry(192, 80, 18, 16);
  deleteButton_->SetGlyphType(kgDelete);
  deleteButton_->SetHint(MaskText(TextId::ToolPanelMaskDeleteHint));
  deleteButton_->OnClick = [this] { BtnMskDelClick((Keys().ModifierState() & kModAlt) != 0); };
  deleteButton_->acceptsDrag = [this](QWidget* source) {
    TMaskListView& view = ListView();
    return source == list_ && Editable() && view.CanDeleteItem(view.GetCurrentIndex());
  };
  // A drop deletes without asking, unlike a plain click. What may be deleted was settled in
  // acceptsDrag.
  deleteButton_->dropped = [this](QWidget*) {
    Run("ActMaskDel");
    RefreshMaskPanel();
  };
  RefreshMaskPanel();
}

// The child widgets still exist in this body, as QWidget deletes them later, so the view can be
// reached to end its tie to the window.
TToolMaskPanel::~TToolMaskPanel() { ListView().DetachDocumentWindow(); }

TMaskListView& TToolMaskPanel::ListView() const { return static_cast<TMaskListView&>(list_->View()); }

TDrawWindow* TToolMaskPanel::Window() const { return tools_.BoundWindow(); }

bool TToolMaskPanel::Editable() const {
  TDrawWindow* window = Window();
  return window && window->CanEditDocument(false, false, false);
}

// False if no hook is installed or if the hook itself returns false.
bool TToolMaskPanel::Run(std::string_view command) {
  return tools_.executeCommand && tools_.executeCommand(command);
}

void TToolMaskPanel::BindList() {
  TMaskListView& view = ListView();
  TDrawWindow* window = Window();
  TPaper* paper = window ? &window->Paper() : nullptr;
  // Both window and paper are compared, since one window may come to hold another paper. The cast
  // turns the window into the observer pointer the view stores, and null stays null. An unchanged
  // pair returns early, so refreshing often does not rebind.
  if (view.DocumentWindow() == static_cast<IDocumentObserver*>(window) && view.Document() == paper) return;
  view.SetDocumentWindow(
      {window, paper ? IDocumentSession::Of(*paper).Services() : TDocumentServices{}}, paper);
}

// Binding comes first, so that the rows drawn below belong to the current document. With one mask
// left the delete button is off: a count of 1 fails the test, 2 passes. The rows are refreshed
// even when editing is barred.
void TToolMaskPanel::RefreshMaskPanel() {
  BindList();
  const bool editable = Editable();
  newButton_->setEnabled(editable);
  list_->setEnabled(editable);
  if (editable) {
    deleteButton_->setEnabled(TPaperState::Of(Window()->Paper()).MaskCount() > 1);
    ListView().Redraw();
  } else {
    deleteButton_->setEnabled(false);
  }
  ListView().RefreshItems(false);
}

void TToolMaskPanel::RedrawMaskList() {
  if (Window()) ListView().RefreshItems(true);
}

TPopupMenuModel& TToolMaskPanel::PopMask() {
  TListMenuHooks hooks;
  hooks.snapshot = tools_.commandSnapshot;
  hooks.run = [this](std::string_view command) {
    const bool ran = Run(command);
    RefreshMaskPanel();
    return ran;
  };
  hooks.setDisplayMode = [this](uint8_t mode) { ListView().SetDisplayMode(mode); };
  // The items bound to the main window's actions (BindLayerMenuItems).
  hooks.boundAction = tools_.boundMenuAction;
  // Items that run a bound action do not pass through the run hook above, so the panel is
  // refreshed from here for them.
  hooks.afterAction = [this] { RefreshMaskPanel(); };
  BuildMaskListMenu(popMask_, hooks, ListView().DisplayMode());
  return popMask_;
}

void TToolMaskPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize may arrive before the constructor has made all three children.
  if (!list_ || !newButton_ || !deleteButton_) return;
  const int h = std::max(height(), minimumHeight());
  // At height 98 this gives a list of 78 and buttons at 80, the constructor's layout. At 200 the
  // list is 180 high and the buttons sit at 182.
  list_->setGeometry(0, 1, 210 - 16, h - 20);
  list_->AttachScrollBar();
  newButton_->move(174, h - 18);
  deleteButton_->move(192, h - 18);
}

void TToolMaskPanel::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  RunPopupMenu(PopMask(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

void TToolMaskPanel::BtnMskNewClick() {
  if (Editable()) Run("ActMaskNew");
  RefreshMaskPanel();
}

// Holding Alt skips the question, as the condition stops at its first true part. The mask count is
// tested again here because the handler is public and can be called without the button, whose
// disabled state would not stop it.
void TToolMaskPanel::BtnMskDelClick(bool alt) {
  if (Editable() && TPaperState::Of(Window()->Paper()).MaskCount() > 1) {
    if (alt || AskConfirm(FormatText(TextId::PresetDeleteQuestion, {Text(TextId::WordMask)}),
                          kButtonYes | kButtonNo) == kResultYes)
      Run("ActMaskDel");
  }
  RefreshMaskPanel();
}

}  // namespace kp
