// Popup menus as data: the entries a model offers and the runner that shows
// them. Models of the kit and of model open menus through the installed
// runner (the Qt one in widgets/menu_runner.h); the tests install their own and
// pick an entry without a loop.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "raster/geometry.h"
#include "kit/popup_place.h"

namespace kp {

// One entry. A caption "-" is a separator; "&" marks the access key ("&&" a
// plain ampersand).
struct TMenuEntry {
  std::string Caption;
  int32_t Id = 0;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  // Runs when the entry is chosen (after the menu has closed).
  std::function<void()> OnClick;

  bool IsSeparator() const { return Caption == "-"; }
};

class TPopupMenuModel {
 public:
  // Appends an entry and returns its index.
  int32_t Add(std::string caption, int32_t id, std::function<void()> onClick = {});
  int32_t AddSeparator();
  std::vector<TMenuEntry>& Entries() { return entries_; }
  const std::vector<TMenuEntry>& Entries() const { return entries_; }
  // The entry with that id, or null.
  TMenuEntry* Find(int32_t id);
  // Whether any entry can be chosen (visible, enabled, not a separator).
  bool HasChoosable() const;
  // Chooses the entry at index as a click would: nothing for a hidden,
  // disabled or separator entry, or an index out of range. True when it ran.
  bool Choose(int32_t index);

 private:
  std::vector<TMenuEntry> entries_;
};

// Shows a menu at a point of the screen, keeping a rectangle of the screen
// clear (the button that opened it), and returns when it has closed: the
// index of the chosen entry, or -1. Whoever runs the menu calls Choose.
class IMenuRunner {
 public:
  virtual ~IMenuRunner() = default;
  virtual int32_t Run(TPopupMenuModel& menu, TPoint at, const TRectLTRB& keepClear) = 0;
};
// Installs a runner (nullptr: the default, which shows nothing and chooses
// nothing) and returns the previous one (nullptr for the default).
IMenuRunner* InstallMenuRunner(IMenuRunner* runner);
IMenuRunner& MenuRunner();
// Runs the menu with the installed runner and carries out the choice.
int32_t RunPopupMenu(TPopupMenuModel& menu, TPoint at, const TRectLTRB& keepClear);

// The menu's top-left corner for a menu of size at the point, inside the work
// area of the monitor nearest the point, keeping keepClear free vertically:
// below the rectangle when it fits there, else above it, else where the work
// area ends (overlapping). Horizontally from at.x, moved left to fit.
TPoint PlaceMenu(std::span<const TMonitorArea> monitors, TRasterSize size, TPoint at,
                 const TRectLTRB& keepClear);

}  // namespace kp
