// The tool window's loupe panel: the bound document enlarged around the
// pointer (TLoupeControl), held where a stroke began while LoupeStroking is
// on, with its menu of magnifications, the centre line and that hold.
#pragma once

#include <QPointer>
#include <QWidget>

#include "kit/menu_entries.h"
#include "model/navigator_panel.h"

namespace kp {

class CAppProfile;
class TDrawWindow;
class TLoupeControl;

class TToolLoupePanel final : public QWidget {
  Q_OBJECT

 public:
  TToolLoupePanel(CAppProfile& profile, QWidget* parent = nullptr);

  TLoupeControl& Loupe() const { return *loupe_; }
  // The document's canvas about the pointer's canvas point (hold: a button
  // is down in the window), turned as its view.
  void UpdateLoupe(TDrawWindow& window, int32_t x, int32_t y, bool hold);
  // The picture changed under a still pointer (an undo, a menu command):
  // the face samples the window it shows again at the same place.
  void Refresh();
  // The background from the document's two background flags.
  void Bind(TDrawWindow* window);
  // The tool window binds another document, or none: the face goes empty
  // unless it shows the window bound (or one that still stands open while
  // none is bound), so that it never shows a closed or another document.
  void Follow(TDrawWindow* window);
  TPoint Position() const { return tracker_.Position(); }
  TPopupMenuModel& PopLoupe();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The window's canvas about a canvas point, as the window shows it.
  void ShowAt(TDrawWindow& window, TPoint at);

  CAppProfile& profile_;
  TLoupeControl* loupe_ = nullptr;
  TLoupeTracker tracker_;
  TPopupMenuModel menu_;
  // The window whose picture the face shows (null: the empty face).
  QPointer<TDrawWindow> shown_;
  QMetaObject::Connection shownGone_;
};

// The tool window's event log panel: the events the bound window has just
// replayed, with the menu that clears the log and sets its length
// (EventCapacity).
class TEventListView;
class TItemListWidget;

class TToolEventPanel final : public QWidget {
  Q_OBJECT

 public:
  TToolEventPanel(CAppProfile& profile, QWidget* parent = nullptr);

  TEventListView& Log() const;
  TPopupMenuModel& PopLog();
  TItemListWidget& List() const { return *list_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CAppProfile& profile_;
  TItemListWidget* list_ = nullptr;
  TPopupMenuModel menu_;
};

}  // namespace kp
