/*
 * Arranges the dock views by driving the manager's floating forms and their pane groups, and turns
 * the result into stored records and back. RestoreLayout checks the records and rebuilds form by
 * form and pane by pane; when something does not fit it drops the attempt for ResetPosition, and
 * views still without a form are then docked alone. StoreLayout writes the records in the order
 * RestoreLayout reads them. Stored form numbers start at the first floating form, one less than
 * the manager's index, whose 0 is the tool window. The last functions pack tool and colour picker
 * choices into single integers.
 */
#include "model/dock_layout.h"

#include <algorithm>

namespace kp {

namespace {

// The command arguments 1..10 name these views.
constexpr int32_t kViewOfCommand[kDockViewCount] = {
    kOptionView, kNavigatorView, kInfomationView, kEventView, kColorView,
    kSwatchView, kBrushListView, kLayerView,      kMaskView,  kLoupeView};

// The order in which the built-in arrangement takes the views out.
constexpr int32_t kUndockOrder[kDockViewCount] = {
    kLoupeView, kEventView, kMaskView,   kLayerView,      kBrushListView,
    kSwatchView, kColorView, kOptionView, kInfomationView, kNavigatorView};

// An entry's place in the table below is its bit number in the stored integer, so a new entry must
// go at the end, or values stored earlier decode to other tools. A group may own several bits:
// group 1 has tool 4 on bit 1 and tool 3 on bit 2.
struct TSubModeBit {
  uint8_t group, tool;
};
// Bit n of ToolSubMode: the group and its remembered tool.
constexpr TSubModeBit kSubModeBits[] = {
    {0, 1},   {1, 4},   {1, 3},   {2, 6},   {3, 8},   {4, 10},  {4, 11},
    {4, 12},  {4, 13},  {5, 15},  {5, 16},  {5, 17},  {6, 19},  {6, 20},
    {6, 21},  {7, 23},  {8, 25},  {8, 26},  {8, 27},  {10, 30}, {11, 32}};

int32_t DlWidth(const TRectLTRB& r) { return r.r - r.l; }
int32_t DlHeight(const TRectLTRB& r) { return r.b - r.t; }

}  // namespace

int32_t DockViewOfCommand(int32_t argument) {
  // Arguments count from 1 and follow their own order, not the view numbers: argument 10 gives
  // kLoupeView, whose number is 2.
  return argument >= 1 && argument <= kDockViewCount ? kViewOfCommand[argument - 1] : -1;
}

bool DockRecordValid(const TDockViewRecord& record) {
  // The -1 that StoreViewLayout writes for a view outside the floating forms fails here, and
  // through StoredLayoutUsable one such view rules out the whole stored layout.
  return record.ParentForm >= 0 && record.ParentPane >= 0 && record.ViewIndex >= 0 &&
         record.Width > 0 && record.Height > 0;
}

bool StoredLayoutUsable(const CAppProfile& profile) {
  if (profile.FloatFormCount <= 0) return false;
  return std::all_of(std::begin(profile.DockViews), std::end(profile.DockViews),
                     [](const TDockViewRecord& record) { return DockRecordValid(record); });
}

int32_t FindViewByLayout(const CAppProfile& profile, int32_t form, int32_t pane, int32_t position) {
  // When two records name the same place, the one earlier in the search order wins and the other
  // view is never found there.
  for (const int32_t view : kDockViewSearchOrder) {
    const TDockViewRecord& record = profile.DockViews[view];
    if (record.ParentForm == form && record.ParentPane == pane && record.ViewIndex == position)
      return view;
  }
  return -1;
}

void ApplyViewLayout(TDockViewModel& view, const TDockViewRecord& record) {
  view.Bounds.r = view.Bounds.l + record.Width;
  view.SetHeight(record.Height);
  view.SetOpened(record.Visible);
}

TDockViewRecord StoreViewLayout(const TDockViewModel& view) {
  TDockViewRecord record;
  const TDockFloatFormModel* form = view.GetFloatForm();
  const TDockFloatManager* manager = form ? form->Manager : nullptr;
  // The manager's form 1 is stored as 0. A view in the tool window itself, like one in no form,
  // gets -1.
  record.ParentForm = manager ? manager->IndexOfForm(form) - 1 : -1;
  record.ParentPane = form ? form->GroupOfView(&view) : -1;
  record.ViewIndex = view.Manager ? view.Manager->IndexOf(&view) : -1;
  record.Visible = view.Opened;
  record.Width = DlWidth(view.Bounds);
  record.Height = view.Height;
  return record;
}

void ResetViewSize(TDockViewModel& view) {
  view.Bounds.r = view.Bounds.l + view.Constraints.MinWidth;
  view.SetHeight(view.Constraints.MinHeight);
}

// ---- the arrangement ------------------------------------------------------------------------

TDockLayout::TDockLayout(TDockFloatManager& manager, const TDockViews& views)
    : manager_(manager), views_(views) {}

void TDockLayout::PlaceForm(TDockFloatFormModel& form, int32_t x, int32_t y, int32_t height) {
  const int32_t fx = form.Frame.l + form.Frame.r, fy = form.Frame.t + form.Frame.b;
  const TDockTrackSizes limits = form.TrackSizes(fx, fy, {});
  // The width only grows: a form already wider than its minimum keeps its width. Callers that
  // align a right edge must therefore measure again after the call.
  const int32_t width = std::max(DlWidth(form.WindowRect), limits.MinWidth);
  // A negative height stands for the form's present one. The maximum is applied last, and only
  // when above 0, so with limits of 100 and 300 a request for 50 gives 100 and one for 500 gives
  // 300.
  if (height < 0) height = DlHeight(form.WindowRect);
  height = std::max(height, limits.MinHeight);
  if (limits.MaxHeight > 0) height = std::min(height, limits.MaxHeight);
  form.SetWindowRect({x, y, x + width, y + height});
  if (form.Host) form.Host->PlacementChanged();
}

// All the views go into group 0, so they share one pane with the first of them active.
// ResetPosition undocks the views before it calls this.
TDockFloatFormModel* TDockLayout::NewForm(std::initializer_list<int32_t> views) {
  TDockFloatFormModel* form = manager_.CreateFloatForm();
  if (!form) return nullptr;
  form->SetVisible(true);
  for (const int32_t view : views) form->InsertView(0, views_[view]);
  if (TDockViewManager* group = form->GetGroup(0)) group->SetActiveIndex(0);
  return form;
}

void TDockLayout::ResetPosition(const TRectLTRB& area) {
  // Every view is taken out and shrunk to its minimum before the first new form is made, so the
  // sizes measured below do not depend on the earlier arrangement.
  for (const int32_t view : kUndockOrder) {
    manager_.UndockView(views_[view]);
    ResetViewSize(*views_[view]);
  }
  TDockViewModel& loupe = *views_[kLoupeView];
  // The width is the minimum just set by the reset; asking for the same height makes the loupe
  // square.
  loupe.SetHeight(DlWidth(loupe.Bounds));

  if (TDockFloatFormModel* tools = ToolWindow()) {
    // Hidden while it moves and shown afterwards, so the tool window ends visible even if it was
    // hidden before the reset.
    tools->SetVisible(false);
    const int32_t w = DlWidth(tools->WindowRect), h = DlHeight(tools->WindowRect);
    tools->WindowRect = {area.l, area.t, area.l + w, area.t + h};
    if (tools->Host) tools->Host->PlacementChanged();
    tools->SetVisible(true);
  }

  // The column at the right edge, top to bottom.
  int32_t x = area.r, y = area.t;
  TDockFloatFormModel* a = NewForm({kNavigatorView, kInfomationView, kEventView});
  if (a) {
    // The first call may widen the form, which would push its right edge past the area; the second
    // uses the settled width. With area.r at 1000 and a width of 150 raised to 200, the form first
    // spans 850 to 1050, then 800 to 1000.
    PlaceForm(*a, area.r - DlWidth(a->WindowRect), area.t);
    PlaceForm(*a, area.r - DlWidth(a->WindowRect), area.t);
    x = a->WindowRect.l;
    y = a->WindowRect.b;
  }
  // The options, then the colour with the swatches and brushes.
  std::array<TDockFloatFormModel*, 2> column{};
  size_t c = 0;
  for (const auto& views : {std::initializer_list<int32_t>{kOptionView},
                            std::initializer_list<int32_t>{kColorView, kSwatchView, kBrushListView}}) {
    if (TDockFloatFormModel* form = NewForm(views)) {
      PlaceForm(*form, x, y);
      y = form->WindowRect.b;
      column[c] = form;
    }
    // The index moves on even when no form was made; the null left in that slot is skipped when
    // the column is restacked.
    ++c;
  }
  TDockFloatFormModel* d = NewForm({kLayerView, kMaskView});
  // The layers take what is left of the column: from y 700 to a bottom of 1000 they ask for 300,
  // which PlaceForm still holds to the form's limits.
  if (d) PlaceForm(*d, x, y, area.b - y);
  // The loupe left of the column.
  TDockFloatFormModel* e = NewForm({kLoupeView});
  if (e) {
    // Placed twice for the same reason as the navigator's form, here to bring the right edge
    // against the column.
    PlaceForm(*e, x - DlWidth(e->WindowRect), area.t);
    PlaceForm(*e, x - DlWidth(e->WindowRect), area.t);
  }
  // On a short screen the layers would get no more than a strip: the
  // navigator's form goes below the loupe and the rest of the column moves
  // up.
  if (a && d && e && views_[kLayerView]->Height < layerViewHeight) {
    // Restacks from the top of the area, as the navigator's form gives up the first place. x
    // stays, so the column does not shift sideways, and the layers come last to receive the height
    // that was freed.
    int32_t top = area.t;
    for (TDockFloatFormModel* form : column) {
      if (!form) continue;
      PlaceForm(*form, x, top);
      top = form->WindowRect.b;
    }
    PlaceForm(*d, x, top, area.b - top);
    PlaceForm(*a, x - DlWidth(a->WindowRect), e->WindowRect.b);
  }
  // Has to follow the last placing of the layers' form, since that is what settles the layer
  // view's height.
  if (d) views_[kMaskView]->SetHeight(views_[kLayerView]->Height);
  if (manager_.Host) manager_.Host->FocusMainWindow();
}

TDockFloatFormModel* TDockLayout::DockView(TDockViewModel& view) {
  TDockFloatFormModel* own = view.GetFloatForm();
  // Index 0 is the tool window, so a view sitting there does not count as docked and gets a form
  // of its own.
  if (own && view.Manager && manager_.IndexOfForm(own) > 0) return own;
  manager_.UndockView(&view);
  TDockFloatFormModel* form = manager_.CreateFloatForm();
  if (!form) return nullptr;
  form->InsertView(0, &view);
  // The position is the form's own; the call is there to bring the width and height within the
  // limits now that the view is in.
  PlaceForm(*form, form->WindowRect.l, form->WindowRect.t);
  form->ShowKeepingBounds();
  return form;
}

bool TDockLayout::RestoreLayout(const CAppProfile& profile, const TRectLTRB& area) {
  bool whole = StoredLayoutUsable(profile);
  if (!whole) {
    ResetPosition(area);
  } else {
    if (TDockFloatFormModel* tools = ToolWindow()) {
      // Only the position and visibility come from the profile; the window keeps its present size.
      const int32_t w = DlWidth(tools->WindowRect), h = DlHeight(tools->WindowRect);
      tools->WindowRect = {profile.ToolFormX, profile.ToolFormY, profile.ToolFormX + w,
                           profile.ToolFormY + h};
      if (tools->Host) tools->Host->PlacementChanged();
      tools->SetVisible(profile.ToolFormVisible);
    }
    const int32_t forms = std::clamp(profile.FloatFormCount, 0, kMaxFloatForms);
    // FloatPanes is one flat list for all forms, so this index runs on across them: if the first
    // form has two panes, they use records 0 and 1 and the next form starts at 2.
    int32_t paneRecord = 0;
    for (int32_t k = 0; k < forms && whole; ++k) {
      const TFloatFormRecord& stored = profile.FloatForms[k];
      if (stored.PaneCount <= 0) continue;
      TDockFloatFormModel* form = manager_.CreateFloatForm();
      if (!form) break;
      form->SetVisible(stored.Visible);
      form->SetWindowRect({stored.X, stored.Y, stored.X + std::max(stored.Width, 0),
                           stored.Y + std::max(stored.Height, 0)});
      if (form->Host) form->Host->PlacementChanged();
      for (int32_t i = 0; i < stored.PaneCount && whole; ++i, ++paneRecord) {
        if (paneRecord >= kMaxFloatPanes) {
          whole = false;
          break;
        }
        const TFloatPaneRecord& pane = profile.FloatPanes[paneRecord];
        for (int32_t j = 0; j < pane.ViewCount; ++j) {
          const int32_t found = FindViewByLayout(profile, k, i, j);
          // Stops on a place no record claims or a view that already sits in a group, so the views
          // must be loose when the rebuild begins. Clearing the flag ends the outer loops too and
          // leads to ResetPosition, which undocks whatever was placed so far.
          if (found < 0 || views_[found]->Manager) {
            whole = false;
            break;
          }
          form->InsertView(i, views_[found]);
          form->RestackGroups();
          ApplyViewLayout(*views_[found], profile.DockViews[found]);
          // Comes after ApplyViewLayout, which has just changed the view's height and opened
          // state.
          form->UpdateClientHeight(true);
        }
        if (!whole) break;
        // Waits until all the pane's views are in, because the stored active index can only be
        // checked against the full pane.
        if (TDockViewManager* group = form->GetGroup(i)) {
          // A tab the pane does not have: its first.
          group->SetActiveIndex(group->IsValidIndex(pane.ActiveView) ? pane.ActiveView : 0);
          group->SetRolledUp(pane.Collapse);
        }
      }
      // A form left empty by a stop has already gone from the manager.
      if (manager_.IndexOfForm(form) > 0) form->SetVisible(stored.Visible);
    }
    if (!whole) ResetPosition(area);
  }
  // Runs after either arrangement and leaves the result alone: a view the stored forms did not
  // take gets its own form, yet the layout can still count as whole.
  for (const int32_t view : kDockViewSearchOrder)
    if (!views_[view]->GetFloatForm()) DockView(*views_[view]);
  return whole;
}

void TDockLayout::StoreLayout(CAppProfile& profile) const {
  // The tool window is left out of the count. A manager with no forms gives -1, which is stored as
  // 0 and skips the loop.
  const int32_t count = std::min(manager_.GetFormCount() - 1, kMaxFloatForms);
  profile.FloatFormCount = std::max(count, 0);
  int32_t pane = 0;
  for (int32_t j = 0; j < count; ++j) {
    const TDockFloatFormModel* form = manager_.GetForm(j + 1);
    TFloatFormRecord& record = profile.FloatForms[j];
    // Clipped to the room left in the flat pane list. Once that is full, later forms are stored
    // with 0 panes, and RestoreLayout passes over them.
    record.PaneCount = std::min(form->GetGroupCount(), kMaxFloatPanes - pane);
    // While the manager hides everything, Visible no longer tells what was on screen; WasVisible
    // does, so storing in that state keeps those forms marked as shown.
    record.Visible = form->Visible || (manager_.HiddenAll && form->WasVisible);
    record.X = form->WindowRect.l;
    record.Y = form->WindowRect.t;
    record.Width = DlWidth(form->WindowRect);
    record.Height = DlHeight(form->WindowRect);
    for (int32_t k = 0; k < record.PaneCount; ++k, ++pane) {
      const TDockViewManager* group = form->GetGroup(k);
      TFloatPaneRecord& stored = profile.FloatPanes[pane];
      stored.ParentForm = j;
      stored.PaneIndex = k;
      stored.ViewCount = group->GetViewCount();
      stored.ActiveView = group->ActiveIndex;
      stored.Collapse = group->IsRolledUp();
    }
  }
  if (const TDockFloatFormModel* tools = ToolWindow()) {
    profile.ToolFormVisible = tools->Visible || (manager_.HiddenAll && tools->WasVisible);
    profile.ToolFormX = tools->WindowRect.l;
    profile.ToolFormY = tools->WindowRect.t;
    profile.ToolFormWidth = DlWidth(tools->WindowRect);
    profile.ToolFormHeight = DlHeight(tools->WindowRect);
  }
  // The form number in each view record is the manager's index less one, the same as j above;
  // FindViewByLayout relies on the two agreeing.
  for (int32_t v = 0; v < kDockViewCount; ++v) profile.DockViews[v] = StoreViewLayout(*views_[v]);
}

// ---- numbers kept between runs ---------------------------------------------------------------

int32_t EncodeToolSubMode(const std::array<uint8_t, 16>& groupTools) {
  // A group whose tool is not in the table sets no bit and later decodes to -1. Tool 3 in group 1
  // sets bit 2, which adds 4 to the value.
  int32_t bits = 0;
  for (size_t bit = 0; bit < std::size(kSubModeBits); ++bit)
    if (groupTools[kSubModeBits[bit].group] == kSubModeBits[bit].tool) bits |= 1 << bit;
  return bits;
}

int32_t DecodeToolSubMode(int32_t stored, int32_t group) {
  // For a stored 4 and group 1, bit 1 is clear and bit 2 is set, so the answer is tool 3; every
  // other group gives -1.
  for (size_t bit = 0; bit < std::size(kSubModeBits); ++bit)
    if (kSubModeBits[bit].group == group && (stored & (1 << bit)) != 0)
      return kSubModeBits[bit].tool;
  return -1;
}

int32_t EncodeColorSampler(int32_t layout, int32_t space) {
  // The masks keep an oversized number from spilling into the other field. Layout 2 with space 1
  // gives 0x20001.
  return ((layout & 0xFF) << 16) | (space & 0xFF);
}

void DecodeColorSampler(int32_t stored, int32_t& layout, int32_t& space) {
  // The unsigned cast makes the shift bring in zeros for a negative stored value, and the mask
  // drops bits 24 to 31.
  layout = (static_cast<uint32_t>(stored) >> 16) & 0xFF;
  space = stored & 0xFF;
}

}  // namespace kp
