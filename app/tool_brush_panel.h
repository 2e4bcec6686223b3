// The brush-list view of the tool window: every brush of the tool window's
// brush set in one list. Choosing a brush there makes it the set's current
// brush; the options panel's brush list (which shows the brushes of the
// tool's kind) follows when the brush is of that kind.
#pragma once

#include <QWidget>

#include "kit/menu_entries.h"

namespace kp {

class TItemListWidget;
class TPenMethodListView;
class TToolForm;

class TToolBrushPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit TToolBrushPanel(TToolForm& tools, QWidget* parent = nullptr);
  ~TToolBrushPanel() override;

  TItemListWidget& List() const { return *list_; }
  TPenMethodListView& ListView() const;
  // The brush set was loaded (or changed elsewhere): the list shows it
  // again.
  void SetLoaded();
  // The list's popup as it drops (PopBrush).
  TPopupMenuModel& PopBrush();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TToolForm& tools_;
  TItemListWidget* list_ = nullptr;
  TPopupMenuModel popBrush_;
  bool loading_ = false;
};

}  // namespace kp
