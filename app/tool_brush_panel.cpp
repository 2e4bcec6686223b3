/*
 * Keeps an unfiltered brush list in step with the filtered one in the options panel. A change in
 * this list is passed on as a position in the other, and the loading_ flag silences that path
 * while the items are refreshed. The list widget owns the view, while the brush set stays with the
 * tool window.
 */
#include "app/tool_brush_panel.h"

#include <QContextMenuEvent>

#include "app/tool_form.h"
#include "app/tool_options_panel.h"
#include "paint/paint_param.h"
#include "paint/penmethod.h"
#include "widgets/item_list_widget.h"
#include "model/brush_list_view.h"
#include "model/tool_list_menus.h"

namespace kp {

TToolBrushPanel::TToolBrushPanel(TToolForm& tools, QWidget* parent) : QWidget(parent), tools_(tools) {
  setMinimumSize(210, 96);
  resize(210, 96);
  auto view = std::make_unique<TPenMethodListView>();
  view->SetOptions(lvoHasCurrent | lvoDrag | lvoAcceptDrop | lvoDoubleClickEdits);
  view->SetManager(&tools.BrushSet(), nullptr, nullptr);
  view->SetShowAll(true);
  view->OnChange = [this](TkPListView&) {
    // list_ is still null while the widget is being built around the view, and ListView() would
    // dereference it.
    if (loading_ || !list_) return;
    // A brush of the kind the options panel's list shows: that list takes
    // it (and the tool its parameters). A brush of another kind leaves that
    // list on the brush of its own kind.
    TPenMethodListView& view = ListView();
    TPenMethodListView& options = tools_.OptionsPanel().BrushList();
    const int32_t chosen = view.GetCurrentIndex();
    const CPenMethodObj* brush = view.GetPenMethod(chosen);
    // The two lists count differently: chosen is an index in the whole set, so FilteredPosition
    // turns it into a row of the filtered list.
    if (brush && options.BrushSetMode() && GetPenMethodIndex(*brush) == options.KindFilter())
      options.SelectItem(options.FilteredPosition(chosen), true);
  };
  list_ = new TItemListWidget(std::move(view), this);
  list_->setGeometry(0, 0, 210 - 16, 80);
  list_->AttachScrollBar();
}

TToolBrushPanel::~TToolBrushPanel() {
  // The base class deletes the list widget after this body, so the view first lets go of the panel
  // and the brush set.
  ListView().OnChange = nullptr;
  ListView().DetachManager();
}

void TToolBrushPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  list_->setGeometry(0, 0, width() - TkPListView::kScrollBarWidth - 2, height());
  list_->AttachScrollBar();
}

TPenMethodListView& TToolBrushPanel::ListView() const {
  return static_cast<TPenMethodListView&>(list_->View());
}

void TToolBrushPanel::SetLoaded() {
  loading_ = true;
  ListView().RefreshItems(true);
  loading_ = false;
}

TPopupMenuModel& TToolBrushPanel::PopBrush() {
  BuildBrushListMenu(popBrush_, ListView());
  return popBrush_;
}

void TToolBrushPanel::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  RunPopupMenu(PopBrush(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

}  // namespace kp
