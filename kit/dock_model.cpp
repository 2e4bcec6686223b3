/*
 * Keeps panels in tab groups, stacks the groups in floating windows and snaps those windows to
 * screen edges and to one another. A change in a group goes through SetActiveIndex or SetRolledUp,
 * which have the window restack its groups, sum their heights, place them from top to bottom and
 * tell the host. A press stores a MouseMode that later moves read to start a drag or pull a
 * splitter, and a drop comes back through EndDock. Views are borrowed pointers with a link back to
 * their group, so InsertView and RemoveView must change both sides together. Collect must not run
 * while a call on a retired group or window is still on the stack.
 */
#include "kit/dock_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kit/appearance.h"
#include "kit/menu_entries.h"
#include "kit/tab_strip.h"
#include "kit/text_renderer.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// The minimum is applied last and so wins when the limits conflict: with a minimum of 96 and a
// maximum of 50, a height of 70 becomes 50 and then 96. A maximum of zero or less is skipped.
int32_t DkClampHeight(int32_t height, const TDockConstraints& c) {
  if (c.MaxHeight > 0 && height > c.MaxHeight) height = c.MaxHeight;
  if (height < c.MinHeight) height = c.MinHeight;
  return height;
}

int32_t DkClampWidth(int32_t width, const TDockConstraints& c) {
  if (c.MaxWidth > 0 && width > c.MaxWidth) width = c.MaxWidth;
  if (width < c.MinWidth) width = c.MinWidth;
  return width;
}

// The right and bottom edges are outside, so two rectangles that share an edge never both contain
// a point.
bool DkInside(const TRectLTRB& r, int32_t x, int32_t y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

}  // namespace

// ---- dock views ----------------------------------------------------------------------

TDockViewModel::TDockViewModel(IDockViewHost* host) : Host(host) {
  // Placeholder sizes. They stay only if the caption cannot be measured, and they keep both images
  // valid for a strip that reads their widths.
  CaptionImages[0].SetSize(18, 18);
  CaptionImages[1].SetSize(1, 1);
  for (TMemoryGraphic& image : CaptionImages) {
    image.BackgroundColour = 0;
    image.Clear();
  }
  SetCaption("CustomDockView");
}

TDockViewModel::~TDockViewModel() {
  // A view freed while in a group leaves it first, so the group never holds
  // a freed view.
  if (Manager) Manager->RemoveView(this);
}

void TDockViewModel::SetCaption(const std::string& text) {
  if (text == Caption) return;
  Caption = text;
  const TAppearanceManager& appearance = AppearanceManager();
  TRectLTRB rect{0, 0, 1, 1};
  // The first pass only measures and writes the needed size into rect. Both images then get that
  // same size, so a tab keeps its width when it becomes active.
  if (appearance.DrawCaptionBar(CaptionImages[0], text, rect, kDtCalcRect, false)) {
    for (int32_t i = 0; i < 2; ++i) {
      // An empty caption may measure as zero, and the image is kept at least one pixel in each
      // direction.
      CaptionImages[i].SetSize(std::max(rect.r, 1), std::max(rect.b, 1));
      CaptionImages[i].Clear();
      TRectLTRB draw{0, 0, rect.r, rect.b};
      appearance.DrawCaptionBar(CaptionImages[i], text, draw, 0, i == 1);
    }
  }
  // The new tab width moves the neighbouring tabs, so the whole strip is drawn again and not just
  // this tab.
  if (Manager) {
    Manager->Render();
    if (Manager->Host) Manager->Host->Invalidate();
  }
}

void TDockViewModel::SetPopupMenu(TPopupMenuModel* menu) {
  if (menu == PopupMenu) return;
  PopupMenu = menu;
  if (Manager) {
    // Render picks the menu button's picture by whether the active view has a menu, so the strip
    // depends on this pointer.
    Manager->Render();
    if (Manager->Host) Manager->Host->Invalidate();
  }
}

TDockFloatFormModel* TDockViewModel::GetFloatForm() const {
  return Manager ? Manager->Form : nullptr;
}

TDockFloatManager* TDockViewModel::GetFloatManager() const {
  TDockFloatFormModel* form = GetFloatForm();
  return form ? form->Manager : nullptr;
}

// The tests run from the outside in: a rolled-up view in a hidden window reports 3, not 2, and a
// rolled-up view reports 2 although its Visible is false as well.
int32_t TDockViewModel::GetViewState() const {
  const TDockFloatFormModel* form = GetFloatForm();
  if (!form || !form->Visible) return 3;
  if (RolledUp) return 2;
  if (!Visible) return 1;
  return 0;
}

void TDockViewModel::SetOpened(bool value) {
  // Set before the group is called, because OpenCount and NextOpenIndex read this flag to decide
  // what to show next.
  Opened = value;
  if (!Manager) return;
  TDockViewManager* group = Manager;
  if (value) {
    group->OpenView(this);
  } else {
    group->CloseView(this);
    // The view shown when its window or group comes back.
    const TDockViewModel* active = group->ActiveView();
    // If no open tab could take over, the flag goes back to true. Closing the last open view
    // therefore hides the window or rolls the group up, but leaves the view open for its return.
    if (!active || !active->Opened) Opened = true;
  }
}

// Changes only the view's side of the link. InsertView and RemoveView keep the group's list in
// step, and the host hears of the loss of a group but not of a new one.
void TDockViewModel::SetManager(TDockViewManager* group) {
  Manager = group;
  if (!group && Host) Host->Detached();
}

void TDockViewModel::SetActive(uint8_t value) {
  Active = value;
  if (value == 0) {
    Visible = false;
    return;
  }
  // Activating a view also shows its strip and unrolls the view, so choosing a tab in a rolled-up
  // group opens it. Opened is left alone; SetActiveIndex sees to that.
  if (Manager) Manager->Visible = true;
  RolledUp = false;
  Visible = true;
}

void TDockViewModel::SetViewRolledUp(bool value) {
  if (value == RolledUp) return;
  RolledUp = value;
  // Unrolling reaches every view of a group, but only the active, open one may appear; the others
  // share its place.
  Visible = Active != 0 && Opened && !RolledUp;
}

bool TDockViewModel::SetHeight(int32_t height) {
  const int32_t clamped = DkClampHeight(height, Constraints);
  Height = clamped;
  // Bounds follows at once, yet the strips below stay where they are until the caller lays the
  // window out again.
  Bounds.b = Bounds.t + clamped;
  return clamped == height;
}

TRectLTRB TDockViewModel::FloatOutline(TPoint screen) const {
  const int32_t width = Bounds.r - Bounds.l;
  // The 18 is the room for the strip. A view of 210 by 96 without a frame, at the point (100, 50),
  // gives the rectangle 100, 50, 310, 164.
  TRectLTRB rect{0, 0, width, Height + 18};
  const TDockFloatFormModel* form = GetFloatForm();
  if (form) {
    rect.l -= form->Frame.l;
    rect.t -= form->Frame.t;
    rect.r += form->Frame.r;
    rect.b += form->Frame.b;
  }
  // The outline's top-left corner at the point.
  const int32_t dx = screen.x - rect.l, dy = screen.y - rect.t;
  rect = {rect.l + dx, rect.t + dy, rect.r + dx, rect.b + dy};
  // No window is excluded here, so the outline can also snap to the window the view is being
  // dragged from.
  if (form && form->Manager) form->Manager->SnapRect(rect, nullptr, false);
  return rect;
}

void TDockViewModel::EndDock(TDockFloatFormModel& target, TPoint client) {
  if (Manager) Manager->MouseMode = 0;
  TDockFloatFormModel* own = GetFloatForm();
  // Dropping the only view of a window back onto that window would remove its last group and
  // retire the window itself, so this case only unrolls it.
  if (own == &target && target.GetGroupCount() == 1 && Manager->GetViewCount() == 1) {
    Manager->SetRolledUp(false);
    return;
  }
  TRectLTRB outline;
  const int32_t position = target.DropPosition(client, outline);
  // The chosen group is kept by address: removing the view from its window
  // below may take its old group out of the list and move the indexes.
  TDockViewManager* chosen = target.GetGroup(position);
  if (!chosen) {
    const int32_t count = target.GetGroupCount();
    // With two groups, position 3 means a new group in front of index 1, and -1 means a new group
    // at the end. Positions 0 and 1 name existing groups and do not get here.
    chosen = target.AddGroup(position >= count ? position - count : -1);
    if (!chosen) return;
  }
  // The view leaves its old group before it joins the new one, since InsertView does not detach
  // it. The old window may be retired by that removal, so own is not used afterwards.
  if (chosen != Manager) {
    if (own) {
      own->RemoveView(this);
    } else if (Manager) {
      Manager->RemoveView(this);
    }
    chosen->AddView(this);
    target.ShowKeepingBounds();
  } else {
    chosen->SetRolledUp(false);
  }
}

void TDockViewModel::DragCanceled() {
  if (Manager) Manager->MouseMode = 0;
}

// ---- groups --------------------------------------------------------------------------

TDockViewManager::TDockViewManager(TDockFloatFormModel* form) : Form(form) {
  HitMap.BackgroundColour = 0;
  HitMap.SetSize(200, kFirstHeight);
  HitMap.Clear();
  Image.BackgroundColour = UIColors().BtnFace;
  Image.SetSize(200, kFirstHeight);
  Image.Clear();
}

// Clears the pointers directly and not through SetManager, so the hosts get no Detached call from
// here. Views that were already handed to another group are left alone.
TDockViewManager::~TDockViewManager() {
  // The views stay alive; they only forget the group.
  for (TDockViewModel* view : Views)
    if (view && view->Manager == this) view->Manager = nullptr;
}

int32_t TDockViewManager::AddView(TDockViewModel* view) { return InsertView(-1, view); }

// An index outside the list appends. The new view becomes the active one, and its link to the
// group is set first because activation can call back into the group through the view.
int32_t TDockViewManager::InsertView(int32_t index, TDockViewModel* view) {
  if (!view) return -1;
  if (index < 0 || index > GetViewCount()) index = GetViewCount();
  Views.insert(Views.begin() + index, view);
  view->SetManager(this);
  SetActiveIndex(index);
  return index;
}

int32_t TDockViewManager::RemoveView(TDockViewModel* view) {
  const int32_t index = IndexOf(view);
  if (index < 0) return -1;
  Views.erase(Views.begin() + index);
  // The view is reset to inactive and hidden before the host is told, so Detached sees its final
  // state.
  view->Active = 0;
  view->Visible = false;
  view->SetManager(nullptr);
  if (!Views.empty()) {
    // The index is held within the shorter list: with three views and the last one active,
    // removing that one turns index 2 into 1.
    SetActiveIndex(std::min(std::max(ActiveIndex, 0), GetViewCount() - 1));
  } else {
    ActiveIndex = -1;
    // This moves the group to the window's retired list and clears Form, but the object lives on,
    // so the return below is still valid.
    if (Form) Form->RemoveGroup(this);
  }
  return index;
}

// The index is not checked. Every call lays out the window and redraws the strip, even for the tab
// already shown, and it unrolls the view it activates.
void TDockViewManager::SetActiveIndex(int32_t index) {
  // The strip's height depends on whether the group comes first in the window, so the stacking is
  // brought up to date before anything is measured.
  if (Form) Form->RestackGroups();
  for (TDockViewModel* view : Views) view->Visible = false;
  ActiveIndex = index;
  for (int32_t j = 0; j < GetViewCount(); ++j) {
    TDockViewModel* view = Views[static_cast<size_t>(j)];
    view->SetActive(j == ActiveIndex ? 1 : 0);
    // A closed view is opened here, which also shows its window and enters this method a second
    // time through OpenView and ShowGroupView. The flag is true by then, so it goes no deeper.
    if (j == ActiveIndex && !view->Opened) view->SetOpened(true);
  }
  if (Form) Form->Relayout(true);
  Render();
  Invalidate();
}

bool TDockViewManager::IsValidIndex(int32_t index) const {
  return index >= 0 && index < GetViewCount() && Views[static_cast<size_t>(index)];
}

int32_t TDockViewManager::IndexOf(const TDockViewModel* view) const {
  for (size_t i = 0; i < Views.size(); ++i)
    if (Views[i] == view) return static_cast<int32_t>(i);
  return -1;
}

TDockViewModel* TDockViewManager::GetView(int32_t index) const {
  return IsValidIndex(index) ? Views[static_cast<size_t>(index)] : nullptr;
}

bool TDockViewManager::IsRolledUp() const {
  const TDockViewModel* view = ActiveView();
  return view && view->RolledUp;
}

// All views change together, so switching tabs later finds the same state in each. The relayout
// shrinks or grows the window by the active view's height.
void TDockViewManager::SetRolledUp(bool value) {
  for (TDockViewModel* view : Views) view->SetViewRolledUp(value);
  if (Form) Form->Relayout(true);
}

bool TDockViewManager::ActiveIsOpen() const {
  const TDockViewModel* view = ActiveView();
  return view && view->Opened;
}

int32_t TDockViewManager::OpenCount() const {
  return static_cast<int32_t>(
      std::count_if(Views.begin(), Views.end(), [](const TDockViewModel* v) { return v->Opened; }));
}

// Looks to the right first, then to the left. With tabs 0 and 3 open, a search from 1 gives 3;
// with only tab 0 open it gives 0. An index of -1 starts at the first tab.
int32_t TDockViewManager::NextOpenIndex(int32_t index) const {
  for (int32_t i = std::max(index + 1, 0); i < GetViewCount(); ++i)
    if (Views[static_cast<size_t>(i)]->Opened) return i;
  for (int32_t i = std::min(index, GetViewCount()) - 1; i >= 0; --i)
    if (Views[static_cast<size_t>(i)]->Opened) return i;
  return -1;
}

void TDockViewManager::OpenView(TDockViewModel* view) {
  const int32_t index = IndexOf(view);
  if (index < 0 || !Form) return;
  Form->ShowGroupView(this, index);
}

// Expects the view's Opened to be false already, as SetOpened arranges; otherwise OpenCount would
// still count it.
void TDockViewManager::CloseView(TDockViewModel* view) {
  if (IndexOf(view) < 0) return;
  if (OpenCount() > 0) {
    // Closing a tab behind the shown one keeps the shown one; the next open
    // tab only replaces a closed active view (searching from the active
    // index alone would skip it and leave the group empty).
    SetActiveIndex(ActiveIsOpen() ? ActiveIndex : NextOpenIndex(ActiveIndex));
  } else if (Form && Form->GetGroupCount() == 1) {
    Form->SetVisible(false);
  } else {
    // With other groups in the window, the window stays up and only this group shrinks to its
    // strip.
    SetRolledUp(true);
  }
}

int32_t TDockViewManager::TabAtPos(int32_t x, int32_t y) const {
  // An invalid map has no last pixel, and clamping against a negative upper bound is undefined.
  if (!HitMap.IsValid()) return -1;
  // Points outside the strip read the nearest edge pixel, so they can still hit a tab that reaches
  // the edge.
  x = std::clamp(x, 0, HitMap.Width() - 1);
  y = std::clamp(y, 0, HitMap.Height() - 1);
  return HitIndexOf(HitMap.GetPixel(x, y));
}

// Strip plus view, 19 + 96 = 115 for a first group of default size. A rolled-up group counts its
// strip alone, and a group without an active view counts nothing.
int32_t TDockViewManager::GroupHeight() const {
  const TDockViewModel* view = ActiveView();
  if (!view) return 0;
  if (IsRolledUp()) return Height;
  return Height + view->Height;
}

int32_t TDockViewManager::GroupMinWidth() const {
  int32_t width = Constraints.MinWidth;
  const TDockViewModel* view = ActiveView();
  if (view && view->Visible) width = std::max(width, view->Constraints.MinWidth);
  return width;
}

int32_t TDockViewManager::GroupMaxWidth() const {
  int32_t width = Constraints.MaxWidth;
  const TDockViewModel* view = ActiveView();
  if (view && view->Visible) width = std::min(width, view->Constraints.MaxWidth);
  return width;
}

int32_t TDockViewManager::GroupMinHeight() const {
  if (!ActiveIsOpen()) return 0;
  if (IsRolledUp()) return Height;
  return ActiveView()->Constraints.MinHeight + Height;
}

int32_t TDockViewManager::GroupMaxHeight() const {
  // A group that shows no view can only be as tall as its strip. A view maximum of zero or less is
  // passed on unchanged, without the strip added, so that TrackSizes can still recognise it as no
  // limit.
  const TDockViewModel* view = ActiveView();
  if (!view || !view->Visible) return Height;
  if (view->Constraints.MaxHeight <= 0) return view->Constraints.MaxHeight;
  return view->Constraints.MaxHeight + Height;
}

// A negative value gives a bar at the top edge for a new group above, zero the group itself, and a
// positive value a bar at the bottom edge. For a later group at 115 the top bar runs from 113 to
// 121.
TRectLTRB TDockViewManager::DropRect(int32_t where) const {
  const int32_t top = Bounds.t;
  if (where < 0) {
    const int32_t barTop = top - (IsFirst ? 4 : 2);
    return {Bounds.l, barTop, Bounds.r, barTop + 8};
  }
  int32_t bottom = Bounds.b;
  const TDockViewModel* view = ActiveView();
  if (view && view->Visible) bottom = view->Bounds.b;
  if (where == 0) return {Bounds.l, top + (IsFirst ? 0 : 4), Bounds.r, bottom};
  return {Bounds.l, bottom - 4, Bounds.r, bottom + 4};
}

// Works from the window's current client size, so ClientWidth and ClientHeight must be up to date.
// Groups have to be placed in order, each starting at the y the previous one returned.
int32_t TDockViewManager::PlaceAt(int32_t top) {
  const int32_t clientWidth = Form ? Form->ClientWidth : Width;
  const int32_t clientHeight = Form ? Form->ClientHeight : top + Height;
  TDockViewModel* view = ActiveView();
  const bool viewShown = view && view->Visible;
  // The strip fills the rest only when it is the last thing; its limits keep
  // it at its own height anyway.
  int32_t stripHeight = Height;
  if (IsLast && !viewShown) stripHeight = DkClampHeight(clientHeight - top, Constraints);
  // A client narrower than the strip's minimum does not shrink it: a client width of 196 still
  // gives a strip 200 wide.
  SetBounds({0, top, DkClampWidth(clientWidth, Constraints), top + stripHeight});
  int32_t y = top + Height;
  if (viewShown) {
    int32_t height = view->Height;
    // The last view takes the rest of the client. With a client height of 300 and a first strip of
    // 19, it gets 281 if its limits allow.
    if (IsLast) height = DkClampHeight(clientHeight - y, view->Constraints);
    // The stretched height is stored and becomes the view's height in the next GroupHeight, so a
    // size pulled by hand survives later layouts.
    view->Height = height;
    view->Bounds = {0, y, DkClampWidth(clientWidth, view->Constraints), y + height};
    y += height;
  }
  return y;
}

void TDockViewManager::SetIsFirst(bool value) {
  if (value == IsFirst) return;
  IsFirst = value;
  const int32_t height = value ? kFirstHeight : kLaterHeight;
  // Equal limits fix the strip's height. A later strip is 4 pixels taller, which makes room for
  // the splitter above its tabs.
  Constraints.MinHeight = Constraints.MaxHeight = height;
  Height = height;
  Bounds.b = Bounds.t + height;
  Render();
}

void TDockViewManager::SetBounds(const TRectLTRB& bounds) {
  Bounds = bounds;
  Width = bounds.r - bounds.l;
  Height = bounds.b - bounds.t;
  Render();
}

void TDockViewManager::Layout() {
  std::vector<int32_t> widths, lefts;
  std::vector<uint8_t> shown;
  for (const TDockViewModel* view : Views) {
    // The width comes from the image Render will draw, so positions and pictures agree.
    widths.push_back(view->CaptionImages[view->Active ? 1 : 0].Width());
    lefts.push_back(view->TabLeft);
    shown.push_back(view->Opened ? 1 : 0);
  }
  // The squeeze divides by every view of the group, closed ones included.
  LayoutCaptionTabs(widths, shown, Width, kMenuRoom, lefts);
  for (size_t i = 0; i < Views.size(); ++i) Views[i]->TabLeft = lefts[i];
}

void TDockViewManager::Render() {
  const TUIColors& ui = UIColors();
  // A width or height of zero keeps the old images, which avoids making empty ones; the next real
  // size replaces them.
  if (Width > 0 && Height > 0 && (Image.Width() != Width || Image.Height() != Height)) {
    Image.SetSize(Width, Height);
    HitMap.SetSize(Width, Height);
  }
  Image.Clear();
  HitMap.Clear();
  if (!Image.IsValid()) return;
  TRectLTRB framed{0, 0, Image.Width(), Image.Height()};
  if (!IsFirst) {
    Image.Frame3D({0, 1, Image.Width(), 3}, 1, ui.BtnShadow, ui.BtnHighlight, kColourCopy,
                  kAlphaKeep);
    // Everything below starts under the splitter line, which takes the top rows of a later strip.
    framed.t = 4;
  }
  FrameCaptionStrip(Image, framed);
  if (!IsValidIndex(ActiveIndex)) return;
  Layout();
  const int32_t y = framed.t + 1;
  auto drawTab = [&](int32_t i) {
    const TDockViewModel* view = Views[static_cast<size_t>(i)];
    if (!view->Opened) return;
    DrawCaptionTab(Image, HitMap, view->CaptionImages[view->Active ? 1 : 0], view->TabLeft, y,
                   static_cast<uint8_t>(i));
  };
  // Tabs are drawn from both ends towards the active one, which comes last. Where tabs overlap,
  // the one nearer the active tab lies on top.
  for (int32_t i = 0; i < ActiveIndex; ++i) drawTab(i);
  for (int32_t i = GetViewCount() - 1; i > ActiveIndex; --i) drawTab(i);
  drawTab(ActiveIndex);
  const TDockViewModel* active = ActiveView();
  const TMemoryGraphic& button =
      AppearanceManager().GetMenuButtonImage(active->PopupMenu ? (MenuHot ? 1 : 0) : 2);
  // The centring here and in MenuButtonRect must give the same row. A first strip has 1 + (19 - 1
  // - 15) / 2 = 2 against (19 - 15) / 2 = 2, and a later one gets 6 both ways.
  const int32_t t = framed.t + 1;
  Image.DrawGraphic({Width - kMenuRight, t + (Height - t - kMenuHeight) / 2, button.Width(),
                     button.Height()},
                    button, {0, 0}, kColourBlend, kAlphaKeep);
}

TRectLTRB TDockViewManager::MenuButtonRect() const {
  const int32_t y = (IsFirst ? 0 : 2) + (Height - kMenuHeight) / 2;
  return {Width - kMenuRight, y, Width - kMenuRight + kMenuWidth, y + kMenuHeight};
}

void TDockViewManager::Invalidate() {
  if (Host) Host->Invalidate();
}

void TDockViewManager::UpdateMenuHot(bool hot) {
  if (hot == MenuHot) return;
  MenuHot = hot;
  Render();
  Invalidate();
}

void TDockViewManager::MouseDown(int32_t x, int32_t y) {
  // The press point is stored in 16 bits, so values beyond that range are clamped and do not wrap
  // to the other sign.
  PressX = static_cast<int16_t>(std::clamp(x, -32768, 32767));
  PressY = static_cast<int16_t>(std::clamp(y, -32768, 32767));
  TDockViewModel* active = ActiveView();
  const TRectLTRB button = MenuButtonRect();
  // The button is tested before the tabs. Without a menu the press falls through to the tab and
  // splitter tests.
  if (DkInside(button, x, y) && active && active->PopupMenu) {
    // The handler may fill the menu but must leave PopupMenu set, because it is dereferenced
    // further down.
    if (active->OnPopup) active->OnPopup();
    MenuHot = true;
    Render();
    Invalidate();
    // The strip's coordinates are moved to the screen by adding the client origin and the strip's
    // place in the client. The menu drops below the strip, and the button's rectangle goes along
    // as the area to keep clear.
    const TPoint origin = Form ? Form->ClientOrigin() : TPoint{};
    const TRectLTRB keepClear{origin.x + Bounds.l + button.l, origin.y + Bounds.t + button.t,
                              origin.x + Bounds.l + button.r, origin.y + Bounds.t + button.b};
    RunPopupMenu(*active->PopupMenu, {keepClear.l, origin.y + Bounds.b}, keepClear);
    TPoint cursor;
    bool over = false;
    if (Form && Form->Host && Form->Host->CursorPos(cursor))
      over = DkInside(keepClear, cursor.x, cursor.y);
    // The mouse may have moved while the menu was open, so the highlight is taken from its present
    // position. If that cannot be read, the button goes back to normal.
    MenuHot = over;
    Render();
    Invalidate();
    return;
  }
  // Rows 0 to 3 of a later strip are the splitter. A first strip has nothing above it to resize,
  // so all its rows belong to the tabs.
  if (IsFirst || y > 3) {
    const int32_t tab = TabAtPos(x, y);
    if (tab >= 0) {
      MouseMode = 1;
      if (tab != ActiveIndex) SetActiveIndex(tab);
    }
  } else {
    MouseMode = 2;
  }
}

void TDockViewManager::MouseMove(int32_t x, int32_t y, int32_t dragThreshold) {
  if (MouseMode == 1) {
    // The distance must exceed the threshold in one direction; reaching it exactly starts nothing,
    // which keeps a slightly shaky click from becoming a drag.
    if (std::abs(x - PressX) > dragThreshold || std::abs(y - PressY) > dragThreshold) {
      TDockViewModel* active = ActiveView();
      if (active && active->Host) active->Host->BeginDockDrag();
    }
  } else if (MouseMode == 2 && Form) {
    const int32_t self = Form->GroupIndexOf(this);
    for (int32_t g = self - 1; g >= 0; --g) {
      TDockViewManager* above = Form->GetGroup(g);
      TDockViewModel* view = above->ActiveView();
      // Groups that are rolled up or closed have no height to give, so the pull goes to the
      // nearest open group above them.
      if (!view || above->IsRolledUp() || !view->Opened) continue;
      // The window is laid out again and repainted even when the limits
      // refuse the new height.
      view->SetHeight(view->Height + (y - PressY));
      Form->Relayout(true);
      break;
    }
  }
  UpdateMenuHot(DkInside(MenuButtonRect(), x, y));
}

void TDockViewManager::MouseUp() { MouseMode = 0; }

void TDockViewManager::DoubleClick(int32_t x, int32_t y) {
  // A double click on the strip outside the tabs does nothing.
  if (TabAtPos(x, y) >= 0) SetRolledUp(!IsRolledUp());
}

void TDockViewManager::MouseEnter(int32_t x, int32_t y) {
  UpdateMenuHot(DkInside(MenuButtonRect(), x, y));
}

void TDockViewManager::MouseLeave() { UpdateMenuHot(false); }

// ---- floating windows ------------------------------------------------------------------

TDockFloatFormModel::TDockFloatFormModel(IDockFormHost* host) : Host(host) {}

// Views outlive the window. They are unlinked through SetManager, so that each host gets its
// Detached call before the groups are freed.
TDockFloatFormModel::~TDockFloatFormModel() {
  for (auto& group : Groups)
    for (TDockViewModel* view : group->Views) view->SetManager(nullptr);
}

TDockViewManager* TDockFloatFormModel::GetGroup(int32_t index) const {
  if (index < 0 || index >= GetGroupCount()) return nullptr;
  return Groups[static_cast<size_t>(index)].get();
}

int32_t TDockFloatFormModel::GroupIndexOf(const TDockViewManager* group) const {
  for (size_t i = 0; i < Groups.size(); ++i)
    if (Groups[i].get() == group) return static_cast<int32_t>(i);
  return -1;
}

int32_t TDockFloatFormModel::GroupOfView(const TDockViewModel* view) const {
  for (size_t i = 0; i < Groups.size(); ++i)
    if (Groups[i]->IndexOf(view) >= 0) return static_cast<int32_t>(i);
  return -1;
}

// The new group is empty and the window keeps its size for now; adding a view then fits the height
// through SetActiveIndex. An index outside the list appends.
TDockViewManager* TDockFloatFormModel::AddGroup(int32_t index) {
  auto group = std::make_unique<TDockViewManager>(this);
  TDockViewManager* raw = group.get();
  if (Host) raw->Host = Host->CreateStripHost(*raw);
  if (index < 0 || index >= GetGroupCount()) index = GetGroupCount();
  Groups.insert(Groups.begin() + index, std::move(group));
  Relayout(false);
  return raw;
}

void TDockFloatFormModel::RemoveGroup(TDockViewManager* group) {
  const int32_t index = GroupIndexOf(group);
  if (index < 0) return;
  // Ownership is taken out before the slot is erased, since the group being removed is often the
  // one whose RemoveView is still running.
  std::unique_ptr<TDockViewManager> owned = std::move(Groups[static_cast<size_t>(index)]);
  Groups.erase(Groups.begin() + index);
  Retire(std::move(owned));
  if (!Groups.empty()) {
    Relayout(true);
  } else if (Manager) {
    Manager->RemoveForm(this);
  }
}

void TDockFloatFormModel::Retire(std::unique_ptr<TDockViewManager> group) {
  group->Visible = false;
  // Without Form the group's remaining calls can no longer lay out a window it has left.
  group->Form = nullptr;
  if (Host) Host->StripRetired(*group);
  retired_.push_back(std::move(group));
  if (Manager && Manager->Host) Manager->Host->ScheduleCollect();
}

void TDockFloatFormModel::Collect() { retired_.clear(); }

// The index names a group, not a tab. If there is no such group, the view gets a new one at the
// bottom.
void TDockFloatFormModel::InsertView(int32_t index, TDockViewModel* view) {
  TDockViewManager* group = GetGroup(index);
  if (!group) group = AddGroup(-1);
  if (group) group->AddView(view);
}

TDockViewModel* TDockFloatFormModel::RemoveView(TDockViewModel* view) {
  const int32_t g = GroupOfView(view);
  if (g < 0) return nullptr;
  GetGroup(g)->RemoveView(view);
  return view;
}

void TDockFloatFormModel::RestackGroups() {
  const int32_t count = GetGroupCount();
  for (int32_t i = count - 1; i >= 0; --i) {
    TDockViewManager* group = GetGroup(i);
    group->SetIsFirst(i == 0);
    group->IsLast = i == count - 1;
  }
}

void TDockFloatFormModel::UpdateClientHeight(bool setHeight) {
  int32_t h = 0;
  // The sum is taken before placing, because PlaceAt overwrites the last view's height.
  for (const auto& group : Groups) h += group->GroupHeight();
  // The client gets its height first, so the last view finds exactly its own height left. Two
  // default groups give 115 + 119 = 234, and 234 - 138 leaves 96 for the second view. Without
  // setHeight the last view absorbs the difference.
  if (setHeight) SetClientHeight(h);
  int32_t y = 0;
  for (auto& group : Groups) y = group->PlaceAt(y);
  // Does nothing unless the client height has changed since the first call, which a host could
  // cause by sizing the window in its callback.
  if (setHeight) SetClientHeight(h);
  Relaid();
}

void TDockFloatFormModel::Relayout(bool setHeight) {
  RestackGroups();
  UpdateClientHeight(setHeight);
}

// An empty window also counts as rolled up, which is why SetRolledUp tests for groups separately.
// One unrolled group is enough to make the whole window count as unrolled.
bool TDockFloatFormModel::IsRolledUp() const {
  return std::all_of(Groups.begin(), Groups.end(),
                     [](const auto& group) { return group->IsRolledUp(); });
}

void TDockFloatFormModel::SetRolledUp(bool value) {
  if (value == IsRolledUp() || !DockSite || Groups.empty()) return;
  for (auto& group : Groups)
    for (TDockViewModel* view : group->Views) view->SetViewRolledUp(value);
  UpdateClientHeight(true);
}

void TDockFloatFormModel::ShowGroupView(TDockViewManager* group, int32_t index) {
  if (GroupIndexOf(group) < 0) return;
  group->Visible = true;
  group->SetActiveIndex(index);
  ShowKeepingBounds();
}

void TDockFloatFormModel::ShowKeepingBounds() {
  // A host may move the window while showing it. The rectangle is put back afterwards and the host
  // is told again, so the old placement is the last one it sees.
  const TRectLTRB bounds = WindowRect;
  SetVisible(true);
  WindowRect = bounds;
  if (Host) Host->PlacementChanged();
}

void TDockFloatFormModel::SetVisible(bool visible) {
  if (visible == Visible) return;
  Visible = visible;
  if (Host) Host->PlacementChanged();
}

// Returns i to join group i, i + count to insert before it, and -1 to append. With groups 115 and
// 119 high, y 50 gives 0, y 112 and y 120 both give 3, y 130 gives 1 and y 232 gives -1.
int32_t TDockFloatFormModel::DropPosition(TPoint client, TRectLTRB& outline) const {
  const int32_t count = GetGroupCount();
  int32_t result = -1;
  int32_t y = client.y;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t height = GetGroup(i)->GroupHeight();
    if (y < (i == 0 ? 3 : 7)) {
      result = i + count;
      break;
    }
    if (y < height - 4) {
      result = i;
      break;
    }
    // y becomes relative to the next group. A point in the last 4 rows turns negative here and so
    // counts as the top edge of that next group.
    y -= height;
  }
  TRectLTRB rect{0, 0, ClientWidth, ClientHeight};
  if (result >= count) {
    rect = GetGroup(result - count)->DropRect(-1);
  } else if (result >= 0) {
    rect = GetGroup(result)->DropRect(0);
  } else if (count > 0) {
    rect = GetGroup(count - 1)->DropRect(1);
  }
  const TPoint origin = ClientOrigin();
  outline = {rect.l + origin.x, rect.t + origin.y, rect.r + origin.x, rect.b + origin.y};
  return result;
}

void TDockFloatFormModel::SetWindowRect(const TRectLTRB& rect) {
  WindowRect = rect;
  // A window smaller than its frame gets an empty client, not a negative one. The views' heights
  // do not influence the window here; the last view takes up the change.
  ClientWidth = std::max(0, rect.r - rect.l - Frame.l - Frame.r);
  ClientHeight = std::max(0, rect.b - rect.t - Frame.t - Frame.b);
  int32_t y = 0;
  for (auto& group : Groups) y = group->PlaceAt(y);
  Relaid();
}

void TDockFloatFormModel::SetClientHeight(int32_t height) {
  if (height == ClientHeight) return;
  ClientHeight = height;
  // The top edge stays and the bottom edge moves, so a group that rolls up pulls the window's
  // lower edge upwards.
  WindowRect.b = WindowRect.t + Frame.t + height + Frame.b;
  if (Host) Host->PlacementChanged();
}

void TDockFloatFormModel::BeginMove(TPoint cursor) {
  GrabX = cursor.x - WindowRect.l;
  GrabY = cursor.y - WindowRect.t;
}

// The rectangle is worked out from the cursor and the stored grab point, not from the last snapped
// position, so the window comes free once the cursor has moved far enough. WindowRect itself is
// not changed.
TRectLTRB TDockFloatFormModel::MoveTo(TPoint cursor) const {
  const int32_t w = WindowRect.r - WindowRect.l, h = WindowRect.b - WindowRect.t;
  TRectLTRB rect{cursor.x - GrabX, cursor.y - GrabY, cursor.x - GrabX + w, cursor.y - GrabY + h};
  if (Manager) Manager->SnapRect(rect, this, true);
  return rect;
}

TDockTrackSizes TDockFloatFormModel::TrackSizes(int32_t fx, int32_t fy,
                                                TDockTrackSizes proposed) const {
  TDockTrackSizes sizes = proposed;
  if (Groups.empty()) return sizes;
  int32_t minWidth = 0;
  for (const auto& group : Groups) minWidth = std::max(minWidth, group->GroupMinWidth());
  minWidth += fx;
  if (minWidth > sizes.MinWidth) sizes.MinWidth = minWidth;
  int32_t others = 0;
  // Only the last group stretches, so the others count with their present height. Two default
  // groups and a frame of 30 need at least 115 + 119 + 30 = 264.
  for (int32_t i = 0; i + 1 < GetGroupCount(); ++i) others += GetGroup(i)->GroupHeight();
  const TDockViewManager* last = Groups.back().get();
  const int32_t minHeight = last->GroupMinHeight() + others + fy;
  if (minHeight > sizes.MinHeight) sizes.MinHeight = minHeight;
  // If the last group is rolled up, its smallest and largest heights are both its strip, so the
  // window's height is fixed. Zero means that no maximum is added to the proposed one.
  const int32_t lastMax = last->GroupMaxHeight();
  const int32_t maxHeight = lastMax + others;
  if (lastMax != 0 && maxHeight > 0 &&
      (sizes.MaxHeight <= 0 || maxHeight + fy < sizes.MaxHeight))
    sizes.MaxHeight = maxHeight + fy;
  return sizes;
}

std::string TDockFloatFormModel::Title() const {
  std::string title;
  for (const auto& group : Groups)
    for (const TDockViewModel* view : group->Views) {
      const std::string& name = view->Name.empty() ? view->Caption : view->Name;
      if (name.empty()) continue;
      if (!title.empty()) title += " / ";
      title += name;
    }
  return title;
}

void TDockFloatFormModel::Relaid() {
  if (Host) Host->Relaid();
}

// ---- the manager -------------------------------------------------------------------------

TDockFloatManager::TDockFloatManager(IDockManagerHost* host) : Host(host) {}

TDockFloatManager::~TDockFloatManager() {
  // Windows go first, then what waited; each window frees its groups.
  Forms.clear();
  retired_.clear();
}

TDockFloatFormModel* TDockFloatManager::CreateFloatForm() {
  if (!Host) return nullptr;
  std::unique_ptr<TDockFloatFormModel> form = Host->CreateForm();
  if (!form) return nullptr;
  // AddForm frees a window it refuses.
  return AddForm(std::move(form));
}

TDockFloatFormModel* TDockFloatManager::AddForm(std::unique_ptr<TDockFloatFormModel> form) {
  // A window that already has a manager is refused, so no window can be owned by two lists.
  if (!form || IndexOfForm(form.get()) >= 0 || form->Manager) return nullptr;
  form->Manager = this;
  Forms.push_back(std::move(form));
  return Forms.back().get();
}

int32_t TDockFloatManager::IndexOfForm(const TDockFloatFormModel* form) const {
  for (size_t i = 0; i < Forms.size(); ++i)
    if (Forms[i].get() == form) return static_cast<int32_t>(i);
  return -1;
}

TDockFloatFormModel* TDockFloatManager::GetForm(int32_t index) const {
  if (index < 0 || index >= GetFormCount()) return nullptr;
  return Forms[static_cast<size_t>(index)].get();
}

// The view ends up in no window and is not shown until it is added again. A window this manager no
// longer lists is refused.
bool TDockFloatManager::UndockView(TDockViewModel* view) {
  TDockFloatFormModel* form = view ? view->GetFloatForm() : nullptr;
  if (!form || IndexOfForm(form) < 0) return false;
  return form->RemoveView(view) != nullptr;
}

bool SnapEdgePair(int32_t& nearEdge, int32_t& farEdge, int32_t lo, int32_t hi, int32_t& distance) {
  int32_t move = 0;
  // Widened to 64 bits because the difference of two extreme coordinates would overflow. An edge
  // that is already on its target matches too, with a move of 0 and a result of true.
  if (std::abs(static_cast<int64_t>(nearEdge) - lo) <= distance) {
    move = lo - nearEdge;
  } else if (std::abs(static_cast<int64_t>(farEdge) - hi) <= distance) {
    move = hi - farEdge;
  } else {
    return false;
  }
  // Both edges move by the same amount, so the size never changes.
  nearEdge += move;
  farEdge += move;
  // With a distance of 8, an edge at 105 pulled to 100 leaves 3, while one at 95 leaves 13. The
  // move is never longer than the distance, so the result cannot drop below zero.
  distance += move;
  return true;
}

bool TDockFloatManager::SnapRect(TRectLTRB& rect, const TDockFloatFormModel* form,
                                 bool excludeOwn) const {
  // One running distance for each axis, passed through all the steps below, so an earlier snap
  // changes how far the later ones reach.
  int32_t dx = kSnapDistance, dy = kSnapDistance;
  auto inside = [&](const TRectLTRB& area) {
    SnapEdgePair(rect.l, rect.r, area.l, area.r, dx);
    SnapEdgePair(rect.t, rect.b, area.t, area.b, dy);
  };
  // 1. The work area of every monitor the rectangle touches.
  if (Host) {
    for (const TMonitorArea& monitor : Host->Monitors()) {
      const TRectLTRB& m = monitor.bounds;
      if (rect.l <= m.r && rect.r >= m.l && rect.t <= m.b && rect.b >= m.t) inside(monitor.work);
    }
    // 2. The main window's document area.
    TRectLTRB client;
    if (Host->OwnerClientRect(client)) inside(client);
  }
  // 3. The other windows, edge to edge.
  for (const auto& other : Forms) {
    if (excludeOwn && other.get() == form) continue;
    if (!other->Visible) continue;
    const TRectLTRB& o = other->WindowRect;
    if (!(rect.l - dx <= o.r && rect.r + dx >= o.l && rect.t - dy <= o.b && rect.b + dy >= o.t))
      continue;
    // The other window's right and left edges are passed in swapped order, which puts the windows
    // side by side. Once they touch, their tops or bottoms are lined up: at 506, 203 beside a
    // right edge of 500 and a top of 200, the rectangle moves to 500, 200.
    if (SnapEdgePair(rect.l, rect.r, o.r, o.l, dx) || rect.l == o.r || rect.r == o.l) {
      SnapEdgePair(rect.t, rect.b, o.t, o.b, dy);
    } else if (SnapEdgePair(rect.t, rect.b, o.b, o.t, dy) || rect.t == o.b || rect.b == o.t) {
      SnapEdgePair(rect.l, rect.r, o.l, o.r, dx);
    }
  }
  return dx != kSnapDistance || dy != kSnapDistance;
}

void TDockFloatManager::SetAllHidden(bool hidden) {
  if (hidden) {
    HideAll();
  } else {
    ShowAll();
  }
}

void TDockFloatManager::HideAll() {
  for (auto& form : Forms) {
    if (!form->HasHandle) continue;
    // A second hide keeps what the first one saw.
    if (!(HiddenAll && !form->Visible)) form->WasVisible = form->Visible;
    form->SetVisible(false);
  }
  HiddenAll = true;
}

void TDockFloatManager::ShowAll() {
  for (auto& form : Forms)
    if (form->HasHandle && form->WasVisible) form->ShowKeepingBounds();
  HiddenAll = false;
  if (Host) Host->FocusMainWindow();
}

bool TDockFloatManager::OfferWheelToViews(const TDockWheel& wheel) {
  // Loops by index and reads the counts at each step, since a view's handler could change the
  // lists while it is asked. Hidden and rolled-up panels are offered the turn as well; HasWindow
  // is the only test.
  for (size_t f = 0; f < Forms.size(); ++f) {
    TDockFloatFormModel* form = Forms[f].get();
    for (int32_t g = 0; g < form->GetGroupCount(); ++g) {
      TDockViewManager* group = form->GetGroup(g);
      for (int32_t v = 0; v < group->GetViewCount(); ++v) {
        TDockViewModel* view = group->GetView(v);
        if (view && view->Host && view->Host->HasWindow() && view->Host->TakeWheel(wheel))
          return true;
      }
    }
  }
  return false;
}

bool TDockFloatManager::BroadcastWheel(const TDockWheel& wheel) {
  return OfferWheelToViews(wheel) || (Host && Host->WheelToDocument(wheel));
}

void TDockFloatManager::RemoveForm(TDockFloatFormModel* form) {
  const int32_t index = IndexOfForm(form);
  if (index < 0) return;
  std::unique_ptr<TDockFloatFormModel> owned = std::move(Forms[static_cast<size_t>(index)]);
  Forms.erase(Forms.begin() + index);
  // Hidden after it has left the list, so a host that reacts to the change no longer finds it
  // among the windows.
  owned->SetVisible(false);
  retired_.push_back(std::move(owned));
  if (Host) Host->ScheduleCollect();
}

void TDockFloatManager::Collect() {
  // Windows still in use free only their retired groups. A retired window takes its own along when
  // it is freed below.
  for (auto& form : Forms) form->Collect();
  retired_.clear();
}

bool TDockFloatManager::HasRetired() const { return !retired_.empty(); }

}  // namespace kp
