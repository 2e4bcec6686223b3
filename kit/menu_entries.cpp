/*
 * Keeps a popup menu as a list of entries and runs it through a replaceable runner. RunPopupMenu
 * hands the model to the runner, takes back an index and passes it to Choose, which runs the
 * entry's handler. PlaceMenu is separate arithmetic that a runner can use to find the corner of
 * the menu.
 */
#include "kit/menu_entries.h"

#include <algorithm>

namespace kp {

int32_t TPopupMenuModel::Add(std::string caption, int32_t id, std::function<void()> onClick) {
  TMenuEntry entry;
  entry.Caption = std::move(caption);
  entry.Id = id;
  entry.OnClick = std::move(onClick);
  entries_.push_back(std::move(entry));
  return static_cast<int32_t>(entries_.size()) - 1;
}

int32_t TPopupMenuModel::AddSeparator() { return Add("-", 0); }

// Separators are skipped because AddSeparator gives them id 0, which a real entry may also have.
// The pointer leads into the vector, so a later Add can invalidate it.
TMenuEntry* TPopupMenuModel::Find(int32_t id) {
  for (TMenuEntry& entry : entries_)
    if (!entry.IsSeparator() && entry.Id == id) return &entry;
  return nullptr;
}

bool TPopupMenuModel::HasChoosable() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const TMenuEntry& e) {
    return e.Visible && e.Enabled && !e.IsSeparator();
  });
}

bool TPopupMenuModel::Choose(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
  const TMenuEntry& entry = entries_[static_cast<size_t>(index)];
  if (!entry.Visible || !entry.Enabled || entry.IsSeparator()) return false;
  // A copy: the handler may change the menu.
  std::function<void()> onClick = entry.OnClick;
  // An entry without a handler still counts as chosen.
  if (onClick) onClick();
  return true;
}

namespace {

class TQuietMenuRunner final : public IMenuRunner {
 public:
  int32_t Run(TPopupMenuModel&, TPoint, const TRectLTRB&) override { return -1; }
};

TQuietMenuRunner quietMenuRunner;
IMenuRunner* installedMenuRunner = nullptr;

}  // namespace

// The runner is not owned: it must outlive its installation, and the returned pointer lets the
// caller put the previous one back.
IMenuRunner* InstallMenuRunner(IMenuRunner* runner) {
  IMenuRunner* previous = installedMenuRunner;
  installedMenuRunner = runner;
  return previous;
}

IMenuRunner& MenuRunner() {
  return installedMenuRunner ? *installedMenuRunner : quietMenuRunner;
}

int32_t RunPopupMenu(TPopupMenuModel& menu, TPoint at, const TRectLTRB& keepClear) {
  const int32_t chosen = MenuRunner().Run(menu, at, keepClear);
  if (chosen >= 0) menu.Choose(chosen);
  return chosen;
}

TPoint PlaceMenu(std::span<const TMonitorArea> monitors, TRasterSize size, TPoint at,
                 const TRectLTRB& keepClear) {
  TPoint place = at;
  const int32_t m = NearestMonitor(monitors, at);
  if (m < 0) return place;
  const TRectLTRB& work = monitors[static_cast<size_t>(m)].work;
  // Horizontally: from the point, moved left (never past the left edge).
  if (static_cast<int64_t>(place.x) + size.Width > work.r) place.x = work.r - size.Width;
  if (place.x < work.l) place.x = work.l;
  // Vertically: below the clear rectangle (or the point), else above it.
  const int32_t below = std::max(at.y, keepClear.b);
  const int32_t aboveBottom = std::min(at.y, keepClear.t);
  // With keepClear 500..520, a work area of 0..600 and height 150, below would end at 670, so the
  // menu goes above, at 350.
  if (static_cast<int64_t>(below) + size.Height <= work.b) {
    place.y = below;
  } else if (static_cast<int64_t>(aboveBottom) - size.Height >= work.t) {
    place.y = aboveBottom - size.Height;
  } else {
    // Neither fits: as much as the work area allows, from its bottom.
    place.y = std::max(work.t, work.b - size.Height);
  }
  return place;
}

}  // namespace kp
