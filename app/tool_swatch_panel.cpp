#include "app/tool_swatch_panel.h"

#include <QContextMenuEvent>

#include "app/tool_color_panel.h"
#include "app/tool_form.h"
#include "app/tool_layer_panel.h"
#include "paint/swatch.h"
#include "widgets/item_list_widget.h"
#include "kit/glyphs.h"
#include "model/color_panel.h"
#include "model/preset_list_views.h"
#include "model/tool_list_menus.h"

namespace kp {

namespace {

// The list of a drag's source widget, when it is a list.
TkPListView* SourceList(QWidget* source) {
  auto* widget = qobject_cast<TItemListWidget*>(source);
  return widget ? &widget->View() : nullptr;
}

}  // namespace

TToolSwatchPanel::TToolSwatchPanel(TToolForm& tools, QWidget* parent) : QWidget(parent), tools_(tools) {
  setMinimumSize(210, 96);
  resize(210, 96);
  auto view = std::make_unique<TSwatchListView>();
  // A current item (the colour picked), dragged within the list, onto the
  // buttons and into other swatch lists; a double click edits the colour.
  view->SetOptions(lvoHasCurrent | lvoDrag | lvoAcceptDrop | lvoDoubleClickEdits);
  view->LendManager(&tools.Swatches());
  view->OnGetColor = [this](TSwatchListView&, uint32_t& colour) {
    colour = tools_.ColorPanel().Model().NewSwatchColor();
  };
  view->OnChange = [this](TkPListView& list) {
    auto& swatches = static_cast<TSwatchListView&>(list);
    if (!loading_ && swatches.IsValidIndex(swatches.GetCurrentIndex()))
      tools_.ColorPanel().Model().PickSwatchColor(swatches.GetSelectedColor());
  };
  list_ = new TItemListWidget(std::move(view), this);
  list_->setGeometry(0, 0, 210 - 16, 80);
  list_->AttachScrollBar();
  list_->dragStarted = [this] { LstSwtStartDrag(); };
  list_->dragEnded = [this] { LstSwtEndDrag(); };

  newButton_ = new TDropGlyphButton(this);
  newButton_->setGeometry(174, 80, 18, 16);
  newButton_->SetGlyphType(kgCreate);
  newButton_->OnClick = [this] { BtnSwtNewClick(); };
  newButton_->acceptsDrag = [this](QWidget* source) { return SwatchNewAccepts(ListView(), SourceList(source)); };
  newButton_->dropped = [this](QWidget* source) { SwatchNewDrop(ListView(), SourceList(source)); };

  deleteButton_ = new TDropGlyphButton(this);
  deleteButton_->setGeometry(192, 80, 18, 16);
  deleteButton_->SetGlyphType(kgDelete);
  deleteButton_->setEnabled(false);
  deleteButton_->acceptsDrag = [this](QWidget* source) {
    return SwatchDeleteAccepts(ListView(), SourceList(source));
  };
  // The button ends the list's drag after the drop.
  deleteButton_->dropped = [this](QWidget* source) { SwatchDeleteDrop(ListView(), SourceList(source)); };
}

TToolSwatchPanel::~TToolSwatchPanel() {
  // The set is the tool window's: the list gives it back.
  ListView().OnChange = nullptr;
  ListView().OnGetColor = nullptr;
  ListView().DetachManager();
}

void TToolSwatchPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The list fills the view above the buttons, which keep to its right
  // end.
  const int w = width(), h = height();
  list_->setGeometry(0, 0, w - TkPListView::kScrollBarWidth - 2, h - 16);
  list_->AttachScrollBar();
  newButton_->move(w - 36, h - 16);
  deleteButton_->move(w - 18, h - 16);
}

TSwatchListView& TToolSwatchPanel::ListView() const { return static_cast<TSwatchListView&>(list_->View()); }

void TToolSwatchPanel::BtnSwtNewClick() {
  SwatchNewButtonClick(ListView(), tools_.ColorPanel().Model().NewSwatchColor());
}

void TToolSwatchPanel::LstSwtStartDrag() {
  TSwatchListView& view = ListView();
  deleteButton_->setEnabled(view.CanDeleteItem(view.PressedIndex()));
}

void TToolSwatchPanel::LstSwtEndDrag() { deleteButton_->setEnabled(false); }

void TToolSwatchPanel::SetLoaded(bool append) {
  TSwatchListView& view = ListView();
  // Showing the new set does not pick a colour.
  loading_ = true;
  if (append) {
    view.RefreshItems(false);
  } else {
    view.SelectItem(0, true);
    view.RefreshItems(true);
  }
  loading_ = false;
}

TPopupMenuModel& TToolSwatchPanel::PopSwatch() {
  BuildSwatchListMenu(popSwatch_, ListView());
  return popSwatch_;
}

void TToolSwatchPanel::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  RunPopupMenu(PopSwatch(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

}  // namespace kp
