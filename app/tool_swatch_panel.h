// The swatch view of the tool window: the tool window's swatches in a list
// with the new-swatch and delete-swatch buttons. A click on a swatch makes
// it the current colour; the new button stores the current colour; a swatch
// dragged from any swatch list onto the new button is copied to the end,
// one of this list dragged onto the delete button is deleted (that button is
// enabled only while such a drag runs).
#pragma once

#include <QWidget>

#include "kit/menu_entries.h"

namespace kp {

class TDropGlyphButton;
class TItemListWidget;
class TSwatchListView;
class TToolForm;

class TToolSwatchPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit TToolSwatchPanel(TToolForm& tools, QWidget* parent = nullptr);
  ~TToolSwatchPanel() override;

  TItemListWidget& List() const { return *list_; }
  TSwatchListView& ListView() const;
  TDropGlyphButton& NewButton() const { return *newButton_; }
  TDropGlyphButton& DeleteButton() const { return *deleteButton_; }

  // ---- handlers ----
  void BtnSwtNewClick();
  void LstSwtStartDrag();
  void LstSwtEndDrag();
  // The swatch set was loaded: appended, the list keeps its current item;
  // replaced, it selects item 0.
  void SetLoaded(bool append);
  // The list's popup as it drops (PopSwatch).
  TPopupMenuModel& PopSwatch();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TToolForm& tools_;
  TItemListWidget* list_ = nullptr;
  TDropGlyphButton* newButton_ = nullptr;
  TDropGlyphButton* deleteButton_ = nullptr;
  TPopupMenuModel popSwatch_;
  bool loading_ = false;
};

}  // namespace kp
