/*
 * Keeps the tool window in step with stroke playback: which tool groups stay usable, what the
 * playback menu offers, and how recorded strokes reach the paint parameters. Menu items and
 * buttons share one click routine, which checks the playing state at the moment of the click. The
 * event wait is stored as a number and shown as a menu item, with a pair of functions mapping
 * between the two. Recorded parameters are loaded into a copy and taken over only when they
 * differ, so a true result means a real change.
 */
#include "model/tool_playback.h"

#include <cstring>
#include <memory>

#include "paint/paint_param.h"
#include "paint/stroke_records.h"
#include "raster/texts.h"
#include "kit/menu_entries.h"

namespace kp {

bool ToolGroupEnabled(int32_t group, bool playback) {
  return !playback || group == kPlaybackGroupGrab || group == kPlaybackGroupZoom;
}

void TToolPlaybackMode::SetGroups(int32_t editGroup, int32_t playbackGroup) {
  groups_[0] = editGroup;
  groups_[1] = playbackGroup;
}

// Returns the group to select, or -1 when the mode stays the same and the selection should be left
// alone. Each mode keeps its own slot: 0 for editing, 1 for playback.
int32_t TToolPlaybackMode::SetMode(bool playback, int32_t currentGroup) {
  if (playback == playback_) return -1;
  // playback_ still holds the mode being left, so the current group is saved in that mode's slot
  // before the switch.
  groups_[playback_ ? 1 : 0] = currentGroup;
  playback_ = playback;
  // A remembered group that ToolGroupEnabled would refuse during playback is replaced by the grab
  // group.
  if (playback && groups_[1] != kPlaybackGroupGrab && groups_[1] != kPlaybackGroupZoom)
    groups_[1] = kPlaybackGroupGrab;
  return groups_[playback ? 1 : 0];
}

int32_t EventWaitOfItem(int32_t item) {
  static constexpr int32_t kWaits[kEventWaitItemCount] = {0, 1, 4, 8, 16, 32};
  // Items outside the table mean no wait, which covers the hidden items 6 to 9 of the menu.
  return item >= 0 && item < kEventWaitItemCount ? kWaits[item] : 0;
}

// Rounds a wait between two table entries up to the next one: 5 picks item 3, whose wait is 8.
// Above 16 the last item is picked, so 100 shows as 32.
int32_t EventWaitItem(int32_t wait) {
  if (wait <= 0) return 0;
  if (wait == 1) return 1;
  if (wait <= 4) return 2;
  if (wait <= 8) return 3;
  if (wait <= 16) return 4;
  return 5;
}

// The handlers keep the raw bound pointer, so the object has to outlive the menu's items. The
// enabled states are those at building time; PlaybackButtonClick tests again on the click.
void BuildPlaybackEventMenu(TPopupMenuModel& menu, const TPlaybackMenuHost& host) {
  menu.Entries().clear();
  IPlaybackCommands* bound = host.bound;
  const bool playing = bound && bound->IsPlaying();
  const int32_t pause = menu.Add(Text(TextId::PlaybackMenuPause), kEventMenuPause, [bound] {
    PlaybackButtonClick(bound, TPlaybackButton::kPlayPause);
  });
  // Pausing needs the new format as well, while step and stop need only a running playback.
  // playing is false for a null bound, which keeps the calls after it from being reached.
  menu.Entries()[static_cast<size_t>(pause)].Enabled = playing && bound->IsNewFormatPlayback();
  menu.Entries()[static_cast<size_t>(pause)].Checked = playing && bound->IsPlaybackPaused();
  const int32_t step = menu.Add(Text(TextId::PlaybackMenuStep), kEventMenuStep, [bound] {
    PlaybackButtonClick(bound, TPlaybackButton::kStep);
  });
  menu.Entries()[static_cast<size_t>(step)].Enabled = playing;
  // The speed items follow their heading (the kit's menus have no
  // submenus).
  menu.AddSeparator();
  const int32_t heading = menu.Add(Text(TextId::PlaybackMenuSpeed), kEventMenuSpeed);
  menu.Entries()[static_cast<size_t>(heading)].Enabled = false;
  const int32_t ticked = EventWaitItem(host.eventWait ? host.eventWait() : 0);
  // Ten items are added, but those from 6 on are hidden and never checked, since EventWaitItem
  // returns at most 5.
  for (int32_t item = 0; item < 10; ++item) {
    std::string caption =
        item == 0 ? std::string(Text(TextId::PlaybackMenuWait0)) : "&" + std::to_string(item);
    const std::function<void(int32_t)>& setWait = host.setEventWait;
    // Capturing the reference by value copies the function itself, so host need not live as long
    // as the menu.
    const int32_t index = menu.Add(std::move(caption), kEventMenuWait0 + item, [setWait, item] {
      if (setWait) setWait(EventWaitOfItem(item));
    });
    TMenuEntry& entry = menu.Entries()[static_cast<size_t>(index)];
    entry.Checked = item == ticked;
    entry.Visible = item < kEventWaitItemCount;
  }
  menu.AddSeparator();
  const int32_t stop = menu.Add(Text(TextId::PlaybackMenuStop), kEventMenuStop, [bound] {
    PlaybackButtonClick(bound, TPlaybackButton::kStop);
  });
  menu.Entries()[static_cast<size_t>(stop)].Enabled = playing;
}

// True means the click was passed on; false means nothing is bound or playing.
bool PlaybackButtonClick(IPlaybackCommands* bound, TPlaybackButton button) {
  if (!bound || !bound->IsPlaying()) return false;
  switch (button) {
    case TPlaybackButton::kPlayPause:
      bound->SetPlaybackPaused(!bound->IsPlaybackPaused());
      return true;
    case TPlaybackButton::kStop:
      bound->RequestPlaybackStop();
      return true;
    case TPlaybackButton::kStep:
      // The window's step runs from the pause and keeps it (the step
      // command of the menu does the same).
      if (!bound->IsPlaybackPaused()) bound->SetPlaybackPaused(true);
      bound->PlayStep();
      return true;
  }
  return false;
}

// Compares exactly, without tolerance, so the smallest difference in a value counts as a change.
// The plain fields come first and the nib's pixels last, as they cost the most.
bool SamePaintValues(const TPaintParam& a, const TPaintParam& b) {
  const TPaintParamR &x = a.Values, &y = b.Values;
  if (a.Kind != b.Kind || a.Flags != b.Flags || a.MapKind != b.MapKind) return false;
  if (x.Name != y.Name || x.Opacity != y.Opacity || x.Spacing != y.Spacing ||
      x.Effect1 != y.Effect1 || x.Effect2 != y.Effect2 || x.Effect3 != y.Effect3 ||
      x.Gamma != y.Gamma || x.PressureOpacity != y.PressureOpacity ||
      x.PressureSize != y.PressureSize || x.UseGradation != y.UseGradation ||
      x.UseTone != y.UseTone || x.Width != y.Width || x.MinSize != y.MinSize ||
      x.Extra1 != y.Extra1 || x.Extra2 != y.Extra2 || x.Aspect != y.Aspect ||
      x.Rotation != y.Rotation || x.Curve != y.Curve || x.Hardness != y.Hardness ||
      x.MinDensity != y.MinDensity || x.BitmapScale != y.BitmapScale || x.Edge != y.Edge ||
      x.NoAntiAlias != y.NoAntiAlias)
    return false;
  if (a.HoldsBitmapNib() != b.HoldsBitmapNib()) return false;
  if (!a.HoldsBitmapNib()) return true;
  // Equal sizes are required before the memcmp, which reads the same number of bytes, one per
  // pixel, from both nibs.
  if (x.BitmapWidth != y.BitmapWidth || x.BitmapHeight != y.BitmapHeight) return false;
  const size_t bytes = static_cast<size_t>(x.BitmapWidth) * static_cast<size_t>(x.BitmapHeight);
  return std::memcmp(x.BitmapBytes.get(), y.BitmapBytes.get(), bytes) == 0;
}

namespace {

// Loads a copy; the parameters take it only when it differs.
template <typename Load>
bool LoadPlaybackParam(TPaintParam& param, Load load) {
  bool ok = false;
  std::unique_ptr<TPaintParam> loaded = TPaintParam::CreateCopy(param, ok);
  // The order matters: the copy is checked before the load uses it, and compared only after a
  // successful load. False covers both a failure and equal values, and param is untouched in
  // either case.
  if (!loaded || !ok || !load(*loaded) || SamePaintValues(*loaded, param)) return false;
  return param.Assign(*loaded);
}

}  // namespace

bool LoadPlaybackParamFromStroke(TPaintParam& param, const TStroke& stroke) {
  return LoadPlaybackParam(param, [&](TPaintParam& p) { return p.FromStroke(&stroke); });
}

bool LoadPlaybackParamFromPens(TPaintParam& param, const CGradeMapObj& gradeMap,
                               const CPenShapeObj* nib, const uint8_t* drawingRecord,
                               const uint8_t* strokeParams, bool useGradation, bool useTone) {
  if (!drawingRecord || !strokeParams) return false;
  TPenMethodKind kindRecord;
  TStrokeParams params;
  // Copying the bytes avoids reading the structures through pointers that may not be aligned for
  // them. Each buffer must hold at least the full size of its structure.
  std::memcpy(&kindRecord, drawingRecord, sizeof kindRecord);
  std::memcpy(&params, strokeParams, sizeof params);
  return LoadPlaybackParam(param, [&](TPaintParam& p) {
    if (!p.FromStrokeParams(gradeMap, nib, params, kindRecord)) return false;
    // Gradation and tone come from the arguments and are set on the copy, so a difference in them
    // alone also counts as a change.
    p.SetUseGradation(useGradation);
    p.SetUseTone(useTone);
    return true;
  });
}

// Cycles 0, 1, 2 and back to 0; a mode above 2 also restarts at 0.
uint8_t NextProgressDisplayMode(uint8_t mode) { return mode >= 2 ? 0 : static_cast<uint8_t>(mode + 1); }

std::string PlaybackDisplayCaption(bool paused) {
  return FormatText("%s - %s", {Text(TextId::PlaybackCaptionEvent),
                                Text(paused ? TextId::PlaybackCaptionPaused : TextId::PlaybackCaptionPlay)});
}

}  // namespace kp
