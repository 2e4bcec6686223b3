// Where the tool window's ten dock views sit: the built-in arrangement, the
// arrangement stored in the settings (section "window": FloatForms,
// FloatPanes, DockViews) rebuilt at start and written at exit, and the other
// panel state kept between runs that is a plain number (the remembered tool
// of each tool group, the colour picker's layout and space).
//
// Everything works on the kit's docking models (kit/dock_model.h): the
// manager's first window is the tool window itself, the others are the
// floating forms the views sit in. The views belong to the caller and outlive
// every form.
#pragma once

#include <array>
#include <cstdint>

#include "raster/app_profile.h"
#include "raster/geometry.h"
#include "kit/dock_model.h"

namespace kp {

// The views, numbered as their stored records (kDockViewNames).
enum TDockViewId : int32_t {
  kOptionView = 0,
  kNavigatorView,
  kLoupeView,
  kInfomationView,
  kColorView,
  kSwatchView,
  kBrushListView,
  kLayerView,
  kMaskView,
  kEventView,
};

using TDockViews = std::array<TDockViewModel*, kDockViewCount>;

// The order in which the stored records are searched and loose views are
// docked alone.
inline constexpr std::array<int32_t, kDockViewCount> kDockViewSearchOrder = {
    kOptionView, kNavigatorView, kInfomationView, kColorView, kSwatchView,
    kBrushListView, kLayerView, kMaskView, kEventView, kLoupeView};

// The view of a panel command's argument (1 options .. 9 masks, 10 loupe), or
// -1.
int32_t DockViewOfCommand(int32_t argument);

// A view's record is usable: every index ≥ 0 and both sizes > 0.
bool DockRecordValid(const TDockViewRecord& record);
// The stored layout can be rebuilt: at least one floating form and ten
// usable view records.
bool StoredLayoutUsable(const CAppProfile& profile);
// The first view, in search order, whose record names the place; -1 when
// none does.
int32_t FindViewByLayout(const CAppProfile& profile, int32_t form, int32_t pane, int32_t position);

// A view's own layout.
void ApplyViewLayout(TDockViewModel& view, const TDockViewRecord& record);
TDockViewRecord StoreViewLayout(const TDockViewModel& view);
// The smallest size the view allows, its left and top kept.
void ResetViewSize(TDockViewModel& view);

class TDockLayout {
 public:
  // manager: its first window is the tool window (registered by the
  // caller); views: all ten, never null.
  TDockLayout(TDockFloatManager& manager, const TDockViews& views);

  // The built-in arrangement over the document area (screen coordinates):
  // the tool window at its top left; a column of four forms at its right edge
  // (navigator, information and event log; options; colour, swatches and
  // brushes; layers and masks down to the bottom) and the loupe left of it.
  // Where the layer view would be shorter than layerViewHeight at the
  // column's foot, the navigator's form stands below the loupe instead.
  void ResetPosition(const TRectLTRB& area);
  // The layer view's height at which its list shows a useful number of
  // rows (0: its smallest is enough).
  int32_t layerViewHeight = 0;
  // The stored arrangement, or the built-in one when it is unusable or names
  // a place no view claims; views left loose are docked alone. True when
  // the stored arrangement was used whole.
  bool RestoreLayout(const CAppProfile& profile, const TRectLTRB& area);
  // Writes the arrangement (forms, panes, the tool window, the ten views).
  void StoreLayout(CAppProfile& profile) const;
  // The view's form when it sits in one; else a new form holding it alone
  // (null when no form can be made).
  TDockFloatFormModel* DockView(TDockViewModel& view);

  // Places a form at (x, y) with a width that fits its views and its own
  // height, or the given height within its limits.
  static void PlaceForm(TDockFloatFormModel& form, int32_t x, int32_t y, int32_t height = -1);

 private:
  TDockFloatFormModel* ToolWindow() const { return manager_.GetForm(0); }
  TDockFloatFormModel* NewForm(std::initializer_list<int32_t> views);

  TDockFloatManager& manager_;
  TDockViews views_;
};

// ToolSubMode: the remembered tool of each tool group as bits (tools of the
// groups 0..8, 10 and 11; a group's default tool has no bit).
int32_t EncodeToolSubMode(const std::array<uint8_t, 16>& groupTools);
// The remembered tool a stored value gives a group (the lowest set bit of
// the group wins), or -1 when none of its bits is set.
int32_t DecodeToolSubMode(int32_t stored, int32_t group);

// ColorSampler: the picker layout (0 area and slider, 1 sliders, 2 hue
// circle and area, 3 hue circle and slider) in bits 16..23, the colour space
// in the low byte.
int32_t EncodeColorSampler(int32_t layout, int32_t space);
void DecodeColorSampler(int32_t stored, int32_t& layout, int32_t& space);

}  // namespace kp
