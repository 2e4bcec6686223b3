/*
 * Shows a popup menu model as a QMenu and reports the chosen entry by its index in the model, or
 * -1 for none. Run builds the menu, measures and places it, then waits for the choice.
 */
#include "widgets/menu_runner.h"

#include <QAction>
#include <QMenu>

#include "widgets/base_form.h"
#include "widgets/popup_base_form.h"

namespace kp {

std::unique_ptr<QMenu> TQtMenuRunner::BuildMenu(const TPopupMenuModel& menu) {
  auto qmenu = std::make_unique<QMenu>();
  // The program's popups all draw in the interface font (a parentless menu
  // would take the platform's).
  qmenu->setFont(InterfaceFormFont());
  const std::vector<TMenuEntry>& entries = menu.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const TMenuEntry& entry = entries[i];
    if (!entry.Visible) continue;
    if (entry.IsSeparator()) {
      qmenu->addSeparator();
      continue;
    }
    QAction* action = qmenu->addAction(QString::fromStdString(entry.Caption));
    // The index counts hidden entries and separators too: with entry 1 hidden, the third entry
    // still carries 2, so the result fits the model's list.
    action->setData(static_cast<int>(i));
    action->setEnabled(entry.Enabled);
    if (entry.Checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
  return qmenu;
}

QPoint TQtMenuRunner::Placement(const QMenu& menu, TPoint at, const TRectLTRB& keepClear) {
  const QSize size = menu.sizeHint();
  const TPoint place = PlaceMenu(ScreenMonitors(), {size.width(), size.height()}, at, keepClear);
  return {place.x, place.y};
}

int32_t TQtMenuRunner::Run(TPopupMenuModel& menu, TPoint at, const TRectLTRB& keepClear) {
  std::unique_ptr<QMenu> qmenu = BuildMenu(menu);
  const QPoint place = Placement(*qmenu, at, keepClear);
  QAction* chosen = Pick ? Pick(*qmenu, place) : qmenu->exec(place);
  if (!chosen || !chosen->isEnabled()) return -1;
  // An action whose data is no number gives -1, not the 0 toInt returns on failure, which would
  // mean the first entry.
  bool ok = false;
  const int index = chosen->data().toInt(&ok);
  return ok ? index : -1;
}

}  // namespace kp
