// The mask panel of the tool window: the document's masks in a list with
// the new and delete buttons (which also take a mask dropped from the
// list). The buttons run the main window's mask commands.
#pragma once

#include <QWidget>
#include <string_view>

#include "kit/menu_entries.h"

namespace kp {

class TDrawWindow;
class TDropGlyphButton;
class TItemListWidget;
class TMaskListView;
class TToolForm;

class TToolMaskPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit TToolMaskPanel(TToolForm& tools, QWidget* parent = nullptr);
  ~TToolMaskPanel() override;

  // The buttons and the list from the bound document; the list re-rendered.
  void RefreshMaskPanel();
  // With a bound document: the list re-rendered with its current item in
  // view.
  void RedrawMaskList();

  // ---- handlers (alt: the Alt key held) ----
  void BtnMskNewClick();
  void BtnMskDelClick(bool alt);

  TDropGlyphButton& NewButton() const { return *newButton_; }
  TDropGlyphButton& DeleteButton() const { return *deleteButton_; }
  TItemListWidget& List() const { return *list_; }
  TMaskListView& ListView() const;
  // The list's popup as it drops (PopMask).
  TPopupMenuModel& PopMask();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The list takes the height the view gives; the buttons stay under it.
  void resizeEvent(QResizeEvent* event) override;

 private:
  TDrawWindow* Window() const;
  bool Editable() const;
  bool Run(std::string_view command);
  void BindList();

  TToolForm& tools_;
  TItemListWidget* list_ = nullptr;
  TDropGlyphButton* newButton_ = nullptr;
  TDropGlyphButton* deleteButton_ = nullptr;
  TPopupMenuModel popMask_;
};

}  // namespace kp
