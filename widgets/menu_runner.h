// The Qt runner of the kit's popup menus (kit/menu_entries.h): a QMenu
// built from the entries, placed from its size hint in the work area of the
// screen below the rectangle to keep clear, else above it (Qt has no
// exclusion rectangle), and run with exec. Tests set Pick to choose an entry
// without a modal loop.
#pragma once

#include <QPoint>
#include <functional>
#include <memory>

#include "kit/menu_entries.h"

class QAction;
class QMenu;

namespace kp {

class TQtMenuRunner final : public IMenuRunner {
 public:
  int32_t Run(TPopupMenuModel& menu, TPoint at, const TRectLTRB& keepClear) override;

  // The menu of the entries: hidden entries left out, separators as such,
  // each action's data the entry's index.
  static std::unique_ptr<QMenu> BuildMenu(const TPopupMenuModel& menu);
  // Where the menu opens (its top-left corner).
  static QPoint Placement(const QMenu& menu, TPoint at, const TRectLTRB& keepClear);

  // Replaces exec: gets the built menu and its place, returns the chosen
  // action or null.
  std::function<QAction*(QMenu&, QPoint)> Pick;
};

// Installs a runner for the life of the object.
class ScopedMenuRunner {
 public:
  explicit ScopedMenuRunner(IMenuRunner* runner) : previous_(InstallMenuRunner(runner)) {}
  ~ScopedMenuRunner() { InstallMenuRunner(previous_); }
  ScopedMenuRunner(const ScopedMenuRunner&) = delete;
  ScopedMenuRunner& operator=(const ScopedMenuRunner&) = delete;

 private:
  IMenuRunner* previous_;
};

}  // namespace kp
