/*
 * Holds the window-free logic of the density, colour, readout and list-menu panels: each part
 * turns plain values into what a panel shows or into calls on a host. The density drag is the one
 * part with timing: Start notes the layer's density, Change restarts a quiet period, Tick applies
 * the rested value unrecorded, and End settles on one recorded change or none. The colour
 * functions switch on the family of a space, so ranges, shown values and edited components agree
 * with each other. The menu builders refill a caller's menu from the command table, from bound
 * actions and from the list's display mode.
 */
#include "model/tool_panels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/geometry.h"
#include "raster/texts.h"
#include "kit/color_pickers.h"
#include "kit/num_mngr.h"

namespace kp {

// ---- layer density -------------------------------------------------------------------------

uint8_t DensityPercentToByte(float percent) {
  // NaN is the one value that differs from itself. It has to leave here, because clamp would pass
  // it through and converting it to an integer is undefined.
  if (!(percent == percent)) return 0;
  // Adding 0.5 before truncating rounds to the nearest byte: 50 gives 127.5 + 0.5 = 128. The clamp
  // stays ahead of the cast, so 120 (306 here) ends as 255 instead of wrapping.
  const double v = std::trunc(static_cast<double>(percent) * 255.0 / 100.0 + 0.5);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Several bytes share a percent: 127 (49.8) and 128 (50.2) both give 50. Turning a byte into a
// percent and back may therefore change it, while a whole percent from 0 to 100 survives the trip
// through the byte.
int32_t DensityByteToPercent(int32_t density) {
  const double v = std::trunc(static_cast<double>(density) * 100.0 / 255.0 + 0.5);
  return static_cast<int32_t>(std::clamp(v, 0.0, 100.0));
}

// A refused start leaves active_ false, so the matching End returns at once and does not restore a
// display setting that was never switched off.
void TLayerDensityDrag::Start() {
  if (!host_.CanEditDensity()) return;
  active_ = true;
  host_.DisplayAntiOff();
  startDensity_ = host_.LayerDensity();
}

// Each change overwrites the time, so the quiet period starts again. With changes at 1000 and
// 1300, a tick at 1500 sees 200 ms and waits, and one at 1800 sees 500 ms and applies the value.
void TLayerDensityDrag::Change(uint32_t now) {
  if (host_.PlaybackMode() || !host_.CanEditDensity()) return;
  changedAt_ = now;
  host_.SetDensityTimer(true);
}

// Applies the value once it has rested. The unsigned subtraction holds across the clock's wrap: a
// change at 0xFFFFFF00 and a tick at 0x100 are 0x200 = 512 ms apart. When editing is impossible or
// no drag runs, the tick switches the timer off itself.
void TLayerDensityDrag::Tick(uint32_t now, float percent) {
  if (host_.PlaybackMode() || !host_.CanEditDensity() || !active_) {
    host_.SetDensityTimer(false);
    return;
  }
  // The clock wraps like a 32-bit counter: the difference does not.
  if (static_cast<uint32_t>(now - changedAt_) < kDensityTimerInterval) return;
  host_.SetWaitCursor(true);
  host_.SetLayerDensity(DensityPercentToByte(percent), false);
  host_.RedrawDocument(false);
  host_.RedrawLayerList();
  // One live update per rest: the timer stays off until the next Change switches it on again.
  host_.SetDensityTimer(false);
  host_.SetWaitCursor(false);
}

void TLayerDensityDrag::End(float percent) {
  if (!active_) return;
  // If the document can no longer be edited, the density is left as it is, but the drag still
  // closes and the display setting is restored below.
  if (host_.CanEditDensity()) {
    host_.SetWaitCursor(true);
    host_.SetDensityTimer(false);
    const uint8_t v = DensityPercentToByte(percent);
    if (v == startDensity_) {
      // Back at the starting value. The write is still needed, since a tick may have left another
      // density in the layer, but it makes no undo step.
      host_.SetLayerDensity(v, false);
    } else {
      // The recorded change and its undo step run from the density before
      // the drag, whatever the live changes left in the layer.
      host_.StoreLayerDensity(startDensity_);
      // With the old density stored first, the recorded step leads from the start value to v. Had
      // a drag from 200 to 100 passed a live 150, undo would otherwise return to 150.
      host_.SetLayerDensity(v, true);
    }
    host_.RedrawDocument(false);
    host_.SetWaitCursor(false);
  }
  active_ = false;
  host_.DisplayAntiRestore();
}

// ---- colour components ---------------------------------------------------------------------

namespace {

constexpr TColorComponentRanges kRgbRanges{{"R", "G", "B"}, 0, 255, false, 1, 255};
// The hue's range is much wider than a circle, while its wrap limits of 0 and 360 are set
// separately in ApplyColorComponentRanges.
constexpr TColorComponentRanges kHsvRanges{{"H", "S", "V"}, -999, 999, true, 3, 100};
constexpr TColorComponentRanges kHslRanges{{"H", "S", "L"}, -999, 999, true, 3, 100};

float Shown(double v) { return static_cast<float>(std::trunc(v + 0.5)); }

// A hue in degrees from an angle the conversions give in -pi..pi: turned
// into 0..360 first, so that negative hues round like positive ones.
float ShownHue(double radians) {
  // fmod keeps the sign of its first operand, so a negative angle needs the added turn: -pi/2
  // becomes -90 and then 270. Rounding comes last, so 359.7 shows as 360.
  double degrees = std::fmod(radians * 180.0 / std::numbers::pi, 360.0);
  if (degrees < 0) degrees += 360.0;
  return Shown(degrees);
}

}  // namespace

bool ColorComponentRanges(uint8_t space, TColorComponentRanges& ranges) {
  switch (SpaceFamily(space)) {
    case 0: ranges = kRgbRanges; return true;
    case 1: ranges = kHsvRanges; return true;
    case 2: ranges = kHslRanges; return true;
    default: return false;
  }
}

// Sets up the three edits but not their labels, which a caller takes from ColorComponentRanges. An
// unknown space returns before any edit is touched.
bool ApplyColorComponentRanges(uint8_t space, TNumMngr& first, TNumMngr& second, TNumMngr& third) {
  TColorComponentRanges ranges;
  if (!ColorComponentRanges(space, ranges)) return false;
  // Clears the wrapping a hue space may have left behind; for RGB nothing below switches it on
  // again. For a hue, both wrap limits are in place before wrapping starts.
  first.SetWrapAround(false);
  first.SetValueMin(ranges.firstMin);
  first.SetValueMax(ranges.firstMax);
  if (ranges.firstWraps) {
    first.SetWrapMin(0);
    first.SetWrapMax(360);
    first.SetWrapAround(true);
  }
  first.SetAmount(ranges.firstStep);
  for (TNumMngr* rest : {&second, &third}) {
    rest->SetWrapAround(false);
    rest->SetValueMin(0);
    rest->SetValueMax(ranges.restMax);
    rest->SetAmount(1);
  }
  return true;
}

// Rounds for display, so reading the edits back is not exact: a red of 0.5 shows as 128, which
// ComponentsFromEdits returns as about 0.502. For an unknown space, values stays unwritten.
bool ColorComponentValues(const TPickerColor& colour, uint8_t space, float values[3]) {
  switch (SpaceFamily(space)) {
    case 0:
      values[0] = Shown(colour.rgb.r * 255.0);
      values[1] = Shown(colour.rgb.g * 255.0);
      values[2] = Shown(colour.rgb.b * 255.0);
      return true;
    case 1:
      values[0] = ShownHue(colour.hsv.h);
      values[1] = Shown(colour.hsv.s * 100.0);
      values[2] = Shown(colour.hsv.v * 100.0);
      return true;
    case 2:
      values[0] = ShownHue(colour.hsl.h);
      values[1] = Shown(colour.hsl.s * 100.0);
      values[2] = Shown(colour.hsl.l * 100.0);
      return true;
    default: return false;
  }
}

bool ComponentsFromEdits(uint8_t space, const float edits[3], float components[3]) {
  const int32_t family = SpaceFamily(space);
  if (family < 0) return false;
  if (family == 0) {
    for (int32_t i = 0; i < 3; ++i) components[i] = edits[i] / 255.0f;
  } else {
    // The angle is converted as typed, neither clamped nor brought into one turn: 270 gives about
    // 4.71 and -90 about -1.57, the same direction.
    components[0] = static_cast<float>(edits[0] * std::numbers::pi / 180.0);
    components[1] = edits[1] / 100.0f;
    components[2] = edits[2] / 100.0f;
  }
  return true;
}

// ---- picker layouts and spaces -----------------------------------------------------------

std::string ColorSpaceCaption(int32_t layout, uint8_t space) {
  static constexpr const char* kSplit[9] = {"R/GB", "G/RB", "B/RG", "H/SV", "S/HV",
                                            "V/HS", "H/SL", "S/HL", "L/HS"};
  static constexpr const char* kWhole[3] = {"RGB", "HSV", "HSL"};
  // Guards both table lookups below; space is unsigned, so its upper bound is enough.
  if (space > 8 || layout < 0 || layout >= kColorLayoutCount) return {};
  if (layout == 0 || layout == 3) return kSplit[space];
  // Three consecutive spaces share a family name: space 4 reads "S/HV" in layouts 0 and 3, but 4 /
  // 3 = 1 gives "HSV" in layouts 1 and 2.
  return kWhole[space / 3];
}

uint8_t NextColorSpaceOfCycle(int32_t layout, uint8_t space) {
  switch (layout) {
    case 1:
      if (space == cpRGB) return cpHSV;
      if (space == cpHSV) return cpHSL;
      if (space == cpHSL) return cpRGB;
      return space;
    case 2:
      if (space == cpHSV) return cpHSL;
      if (space == cpHSL) return cpHSV;
      return space;
    case 3:
      if (space == cpSHV) return cpVHS;
      if (space == cpVHS) return cpSHL;
      if (space == cpSHL) return cpLHS;
      if (space == cpLHS) return cpSHV;
      return space;
    default: return space;
  }
}

// One starting space per layout, in layout order. Those of layouts 1 to 3 lie inside their own
// cycle in NextColorSpaceOfCycle, so the first Alt-click already moves on.
TColorLayoutMemory::TColorLayoutMemory() : spaces_{cpHSV, cpRGB, cpHSV, cpSHV} {}

uint8_t TColorLayoutMemory::RememberedSpace(int32_t layout) const {
  return layout >= 0 && layout < kColorLayoutCount ? spaces_[static_cast<size_t>(layout)] : static_cast<uint8_t>(cpRGB);
}

bool TColorLayoutMemory::Choose(int32_t layout, uint8_t current, uint8_t& space) {
  if (layout < 0 || layout >= kColorLayoutCount || layout == layout_) return false;
  // Must run before layout_ changes, or the space would be filed under the layout being entered.
  // layout_ serves as an index unchecked, so SetLayout has to be given 0 to 3. Leaving layout 0 in
  // HSL and returning later brings HSL back.
  spaces_[static_cast<size_t>(layout_)] = current;
  layout_ = layout;
  space = spaces_[static_cast<size_t>(layout)];
  return true;
}

// ---- information panel -------------------------------------------------------------------

bool TInfoColorReadout::Show(uint32_t colour) {
  // shown_ matters beside the colour: colour_ starts at 0, so a first colour of 0 would otherwise
  // count as already shown, as would the same colour after Clear.
  if (shown_ && colour == colour_) return false;
  colour_ = colour;
  shown_ = true;
  return true;
}

// ---- the layer and mask lists' popups --------------------------------------------------------

namespace {

enum class TItemGroup : uint8_t { Plain, Alpha, Edit };

// Appends one group of items; a null name stands for a separator. groupEnabled can only disable:
// an item also needs its own enabled state, and its check mark is kept either way.
void AddCommandItems(TPopupMenuModel& menu, const TListMenuHooks& hooks, const TCommandState& state,
                     std::initializer_list<const char*> names, bool groupEnabled) {
  for (const char* name : names) {
    if (!name) {
      menu.AddSeparator();
      continue;
    }
    const TCommandEntry* command = FindCommand(name);
    // A name the command table does not know adds no item, even if an action could be bound to it.
    if (!command) continue;
    if (TBoundMenuAction bound; hooks.boundAction && hooks.boundAction(name, bound)) {
      // The handler owns copies of trigger and afterAction, because bound is gone by the time the
      // item is clicked.
      const int32_t index = menu.Add(bound.caption, static_cast<int32_t>(menu.Entries().size()) + 1,
                                     [trigger = bound.trigger, after = hooks.afterAction] {
                                       if (trigger) trigger();
                                       if (after) after();
                                     });
      TMenuEntry& entry = menu.Entries()[static_cast<size_t>(index)];
      entry.Enabled = bound.enabled && groupEnabled;
      entry.Checked = bound.checked;
      continue;
    }
    const TCommandUpdate update = UpdateCommand(*command, state);
    const std::string commandName = name;
    const int32_t index = menu.Add(CommandCaption(*command), static_cast<int32_t>(menu.Entries().size()) + 1,
                                   [run = hooks.run, commandName] {
                                     if (run) run(commandName);
                                   });
    TMenuEntry& entry = menu.Entries()[static_cast<size_t>(index)];
    entry.Enabled = update.enabled && groupEnabled;
    entry.Checked = update.checked;
  }
}

void AddDisplayItems(TPopupMenuModel& menu, const TListMenuHooks& hooks, uint8_t current,
                     std::initializer_list<std::pair<uint8_t, TextId>> items) {
  for (const auto& [mode, caption] : items) {
    const uint8_t m = mode;
    // The id carries the mode, so mode 3 gets 1003. The offered mode equal to current gets the
    // check mark; if none matches, none is checked.
    const int32_t index = menu.Add(Text(caption), kListMenuDisplayId + mode, [set = hooks.setDisplayMode, m] {
      if (set) set(m);
    });
    menu.Entries()[static_cast<size_t>(index)].Checked = mode == current;
  }
}

}  // namespace

void BuildLayerListMenu(TPopupMenuModel& menu, const TListMenuHooks& hooks, uint8_t mode,
                        bool alphaItems, bool editItems) {
  menu.Entries().clear();
  // One snapshot serves the whole menu, so its items are judged against the same state. Without
  // the hook a default state is used.
  const TCommandState state = hooks.snapshot ? hooks.snapshot() : TCommandState{};
  AddCommandItems(menu, hooks, state,
                  {"ActLyrNew", "ActLyrDup", "ActLyrDel", nullptr, "ActLyrSelDup", "ActLyrSelNew", nullptr,
                   "ActLyrGroupI", "ActLyrGroupO", "ActLyrGroupDel", nullptr},
                  true);
  AddCommandItems(menu, hooks, state,
                  {"ActLyrClearA", "ActLyrFillA", "ActLyrInvertA", "ActLyrSel2A", "ActLyrProtectA", nullptr},
                  alphaItems);
  AddCommandItems(menu, hooks, state, {"ActLyrMergeD", "ActLyrMergeG", "ActLyrMergeV", "ActLyrMergeV2", nullptr},
                  true);
  AddCommandItems(menu, hooks, state,
                  {"actLyrFlipLR", "actLyrFlipTB", "ActLyrRot90", "ActLyrRot270", "actLyrRot180", "ActLyrRot",
                   "ActLyrScale", nullptr, "ActViewCurLyr", "ActViewAllLyr", "ActViewNoLyr", "ActViewFlipLyr",
                   nullptr},
                  editItems);
  AddCommandItems(menu, hooks, state, {"ActLyrTrimOut", "ActLyrOpt", nullptr}, true);
  // Offers modes 3 to 6; with a current mode of 0 to 2 no item here is checked.
  AddDisplayItems(menu, hooks, mode,
                  {{6, TextId::PresetMenuDispText},
                   {3, TextId::ToolPanelLayerDispListS},
                   {4, TextId::ToolPanelLayerDispListM},
                   {5, TextId::ToolPanelLayerDispListL}});
}

void BuildMaskListMenu(TPopupMenuModel& menu, const TListMenuHooks& hooks, uint8_t mode) {
  menu.Entries().clear();
  const TCommandState state = hooks.snapshot ? hooks.snapshot() : TCommandState{};
  AddCommandItems(menu, hooks, state,
                  {"ActMaskNew", "ActMaskNewFromLyrD", "ActMaskNewFromLyrA", "ActMaskDup", "ActMaskDel",
                   nullptr, "ActMaskTrimOut", "ActMaskOption", nullptr},
                  true);
  AddDisplayItems(menu, hooks, mode,
                  {{6, TextId::PresetMenuDispText},
                   {0, TextId::PresetMenuDispIconS},
                   {1, TextId::PresetMenuDispIconM},
                   {2, TextId::PresetMenuDispIconL},
                   {3, TextId::PresetMenuDispListS},
                   {4, TextId::PresetMenuDispListM},
                   {5, TextId::PresetMenuDispListL}});
}

}  // namespace kp
