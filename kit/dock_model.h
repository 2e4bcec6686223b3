// Docking panels without a window system: dock views, their groups (one
// caption strip each), the floating windows that stack groups, and the
// manager of those windows.
//
// The models hold every decision and every rectangle; the widgets of ui/
// (widgets/dock_float.h) are hosts that show what the models say and hand them
// the mouse. Rectangles of strips and views are in their window's client
// coordinates, window rectangles in screen coordinates.
//
// Lifetimes: a group whose last view leaves, and a window whose last group
// leaves, are taken out of their lists at once but freed only by Collect
// (the Qt hosts run it from the event loop), so that a call that removed
// them can still finish with them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"
#include "kit/popup_place.h"

namespace kp {

class TDockViewModel;
class TDockViewManager;
class TDockFloatFormModel;
class TDockFloatManager;
class TPopupMenuModel;

// Size limits; a maximum of 0 is no limit.
struct TDockConstraints {
  int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

// A wheel turn offered to the views.
struct TDockWheel {
  int32_t Delta = 0;  // eighths of a degree, 120 a notch
  TPoint Screen;
  uint32_t Modifiers = 0;
  const void* Native = nullptr;  // the host's own event, when there is one
};

// ---- hosts ---------------------------------------------------------------------------

class IDockViewHost {
 public:
  virtual ~IDockViewHost() = default;
  // The view left its group (it is no longer shown in any window).
  virtual void Detached() {}
  // A drag of the view out of its strip starts now.
  virtual void BeginDockDrag() {}
  // The wheel over no panel: true when the view took it.
  virtual bool TakeWheel(const TDockWheel&) { return false; }
  // The view exists as a window (only those are offered the wheel).
  virtual bool HasWindow() const { return true; }
};

class IDockStripHost {
 public:
  virtual ~IDockStripHost() = default;
  // The strip's picture changed.
  virtual void Invalidate() {}
};

class IDockFormHost {
 public:
  virtual ~IDockFormHost() = default;
  // Strips and views were placed, shown or hidden, or the client size changed.
  virtual void Relaid() {}
  // Visible or WindowRect changed.
  virtual void PlacementChanged() {}
  // The widget of a new group's strip.
  virtual std::unique_ptr<IDockStripHost> CreateStripHost(TDockViewManager&) { return nullptr; }
  // The group left the window: its strip is hidden until it is freed.
  virtual void StripRetired(TDockViewManager&) {}
  // The mouse position on the screen; false when it cannot be read.
  virtual bool CursorPos(TPoint& screen) const { return false; }
};

class IDockManagerHost {
 public:
  virtual ~IDockManagerHost() = default;
  // A new floating window (not yet registered), or null when it cannot be made.
  virtual std::unique_ptr<TDockFloatFormModel> CreateForm() = 0;
  // The monitors' whole and work areas.
  virtual std::vector<TMonitorArea> Monitors() const = 0;
  // The main window's document area (screen); false without a main window.
  virtual bool OwnerClientRect(TRectLTRB& rect) const { return false; }
  virtual void FocusMainWindow() {}
  // The wheel for the current document window; true when it took it.
  virtual bool WheelToDocument(const TDockWheel&) { return false; }
  // Groups or windows wait to be freed: call Collect soon.
  virtual void ScheduleCollect() {}
};

// ---- dock views ----------------------------------------------------------------------

class TDockViewModel {
 public:
  static constexpr int32_t kDefaultWidth = 210, kDefaultHeight = 96;

  explicit TDockViewModel(IDockViewHost* host = nullptr);
  ~TDockViewModel();
  TDockViewModel(const TDockViewModel&) = delete;
  TDockViewModel& operator=(const TDockViewModel&) = delete;

  // The tab, inactive (0) and active (1).
  TMemoryGraphic CaptionImages[2];
  std::string Caption;
  // What names the view in the title of the window it stands in (the tab
  // shows Caption, which may change with what the view shows).
  std::string Name;
  TDockViewManager* Manager = nullptr;
  int32_t TabLeft = 0;
  uint8_t Active = 0;
  bool Opened = true;
  bool RolledUp = false;
  // The widget: shown or not, its rectangle in the window's client, its
  // height and its limits.
  bool Visible = true;
  TRectLTRB Bounds{0, 0, kDefaultWidth, kDefaultHeight};
  int32_t Height = kDefaultHeight;
  TDockConstraints Constraints{kDefaultWidth, kDefaultHeight, 0, 0};
  TPopupMenuModel* PopupMenu = nullptr;
  // Runs just before the popup menu drops (its entries are filled then).
  std::function<void()> OnPopup;
  IDockViewHost* Host = nullptr;

  // Measures the caption and draws both tabs, then the strip again.
  void SetCaption(const std::string& text);
  void SetPopupMenu(TPopupMenuModel* menu);
  TDockFloatFormModel* GetFloatForm() const;
  TDockFloatManager* GetFloatManager() const;
  // 3 no window or its window hidden, 2 rolled up, 1 hidden, 0 shown.
  int32_t GetViewState() const;
  void SetOpened(bool value);
  void SetManager(TDockViewManager* group);
  void SetActive(uint8_t value);
  void SetViewRolledUp(bool value);
  // A height within the limits; false when the limits refused the value.
  bool SetHeight(int32_t height);

  // The rectangle a new floating window for the view would have with its
  // top-left at the point: the view with a strip, grown by the frame of its
  // present window (zero without one), snapped by that window's manager.
  TRectLTRB FloatOutline(TPoint screen) const;
  // The view was dropped on a window at a point of that window's client.
  void EndDock(TDockFloatFormModel& target, TPoint client);
  // The drag ended without a drop.
  void DragCanceled();
};

// ---- groups: one caption strip -------------------------------------------------------

class TDockViewManager {
 public:
  static constexpr int32_t kFirstHeight = 19, kLaterHeight = 23;
  static constexpr int32_t kMenuRoom = 30;
  static constexpr int32_t kMenuWidth = 17, kMenuHeight = 15, kMenuRight = 19;

  explicit TDockViewManager(TDockFloatFormModel* form = nullptr);
  ~TDockViewManager();
  TDockViewManager(const TDockViewManager&) = delete;
  TDockViewManager& operator=(const TDockViewManager&) = delete;

  std::vector<TDockViewModel*> Views;
  TMemoryGraphic Image;
  TMemoryGraphic HitMap;
  int32_t ActiveIndex = -1;
  bool MenuHot = false;
  bool IsFirst = true;
  bool IsLast = true;
  uint8_t MouseMode = 0;  // 0 idle, 1 a tab pressed, 2 the splitter held
  int16_t PressX = 0, PressY = 0;
  // The strip's widget.
  TDockFloatFormModel* Form = nullptr;
  bool Visible = true;
  int32_t Width = 200, Height = kFirstHeight;
  TRectLTRB Bounds{0, 0, 200, kFirstHeight};
  TDockConstraints Constraints{200, kFirstHeight, 0, kFirstHeight};
  std::unique_ptr<IDockStripHost> Host;

  int32_t AddView(TDockViewModel* view);
  int32_t InsertView(int32_t index, TDockViewModel* view);
  int32_t RemoveView(TDockViewModel* view);
  void SetActiveIndex(int32_t index);
  bool IsValidIndex(int32_t index) const;
  int32_t IndexOf(const TDockViewModel* view) const;
  TDockViewModel* GetView(int32_t index) const;
  int32_t GetViewCount() const { return static_cast<int32_t>(Views.size()); }
  TDockViewModel* ActiveView() const { return GetView(ActiveIndex); }
  bool IsRolledUp() const;
  void SetRolledUp(bool value);
  bool ActiveIsOpen() const;
  int32_t OpenCount() const;
  int32_t NextOpenIndex(int32_t index) const;
  void OpenView(TDockViewModel* view);
  void CloseView(TDockViewModel* view);
  int32_t TabAtPos(int32_t x, int32_t y) const;
  int32_t GroupHeight() const;
  int32_t GroupMinWidth() const;
  int32_t GroupMaxWidth() const;
  int32_t GroupMinHeight() const;
  int32_t GroupMaxHeight() const;
  TRectLTRB DropRect(int32_t where) const;
  // Places the strip, and its view below it, at top of a client of the
  // window's size; returns the y below the group.
  int32_t PlaceAt(int32_t top);
  void ResetAlign() {}
  void SetIsFirst(bool value);
  void Render();
  // Sizes the strip's widget (re-renders).
  void SetBounds(const TRectLTRB& bounds);

  // The menu button's rectangle in the strip, as the hit test finds it.
  TRectLTRB MenuButtonRect() const;
  // The mouse, in strip coordinates.
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y, int32_t dragThreshold);
  void MouseUp();
  void DoubleClick(int32_t x, int32_t y);
  void MouseEnter(int32_t x, int32_t y);
  void MouseLeave();

 private:
  void Layout();
  void Invalidate();
  void UpdateMenuHot(bool hot);
};

// ---- floating windows ------------------------------------------------------------------

// The track sizes of a window (WM_GETMINMAXINFO); a maximum of 0 is none.
struct TDockTrackSizes {
  int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

class TDockFloatFormModel {
 public:
  static constexpr int32_t kClientWidth = 196, kClientHeight = 91;

  explicit TDockFloatFormModel(IDockFormHost* host = nullptr);
  ~TDockFloatFormModel();
  TDockFloatFormModel(const TDockFloatFormModel&) = delete;
  TDockFloatFormModel& operator=(const TDockFloatFormModel&) = delete;

  TDockFloatManager* Manager = nullptr;
  // The window's widget when the model owns it (freed after the groups).
  std::unique_ptr<IDockFormHost> OwnedHost;
  std::vector<std::unique_ptr<TDockViewManager>> Groups;
  int32_t GrabX = 0, GrabY = 0;
  bool WasVisible = false;
  // The window.
  bool Visible = false;
  bool DockSite = true;
  bool HasHandle = true;
  TRectLTRB WindowRect{0, 0, kClientWidth, kClientHeight};
  // The frame around the client: left, top (caption included), right, bottom.
  TRectLTRB Frame{0, 0, 0, 0};
  int32_t ClientWidth = kClientWidth, ClientHeight = kClientHeight;
  IDockFormHost* Host = nullptr;

  TDockViewManager* GetGroup(int32_t index) const;
  int32_t GetGroupCount() const { return static_cast<int32_t>(Groups.size()); }
  int32_t GroupIndexOf(const TDockViewManager* group) const;
  int32_t GroupOfView(const TDockViewModel* view) const;
  TDockViewManager* AddGroup(int32_t index);
  void RemoveGroup(TDockViewManager* group);
  void InsertView(int32_t index, TDockViewModel* view);
  TDockViewModel* RemoveView(TDockViewModel* view);
  void RestackGroups();
  void UpdateClientHeight(bool setHeight);
  void Relayout(bool setHeight);
  bool IsRolledUp() const;
  void SetRolledUp(bool value);
  void ShowGroupView(TDockViewManager* group, int32_t index);
  void ShowKeepingBounds();
  void SetVisible(bool visible);
  // The drop place of a point of the client (see the strip's DropRect); the
  // outline in screen coordinates.
  int32_t DropPosition(TPoint client, TRectLTRB& outline) const;

  // The window: moved or sized by its host (screen); the client follows.
  void SetWindowRect(const TRectLTRB& rect);
  // The client size changes the window rectangle with the frame kept.
  void SetClientHeight(int32_t height);
  TPoint ClientOrigin() const { return {WindowRect.l + Frame.l, WindowRect.t + Frame.t}; }
  // A move starts with the cursor at the point; each step proposes where the
  // cursor is now and gets the window rectangle (snapped).
  void BeginMove(TPoint cursor);
  TRectLTRB MoveTo(TPoint cursor) const;
  // The limits of the window's outer size with the frame fx, fy, from the
  // proposed ones.
  TDockTrackSizes TrackSizes(int32_t fx, int32_t fy, TDockTrackSizes proposed) const;
  // The caption was double-clicked.
  void CaptionDoubleClick() { SetRolledUp(!IsRolledUp()); }
  // The window's title: the names of its views, group by group, tab by
  // tab, as "a / b / c"; a view without a name counts with its caption.
  std::string Title() const;
  // Frees the groups that left.
  void Collect();

 private:
  friend class TDockViewManager;
  void Relaid();
  void Retire(std::unique_ptr<TDockViewManager> group);
  std::vector<std::unique_ptr<TDockViewManager>> retired_;
};

// ---- the manager of the floating windows ------------------------------------------------

class TDockFloatManager {
 public:
  static constexpr int32_t kSnapDistance = 8;

  explicit TDockFloatManager(IDockManagerHost* host = nullptr);
  ~TDockFloatManager();
  TDockFloatManager(const TDockFloatManager&) = delete;
  TDockFloatManager& operator=(const TDockFloatManager&) = delete;

  std::vector<std::unique_ptr<TDockFloatFormModel>> Forms;
  bool HiddenAll = false;
  IDockManagerHost* Host = nullptr;

  // A new window from the host, registered; null when it cannot be made or
  // registered (then it is freed).
  TDockFloatFormModel* CreateFloatForm();
  // Registers a window (the manager owns it from now on); null when refused.
  TDockFloatFormModel* AddForm(std::unique_ptr<TDockFloatFormModel> form);
  int32_t IndexOfForm(const TDockFloatFormModel* form) const;
  TDockFloatFormModel* GetForm(int32_t index) const;
  int32_t GetFormCount() const { return static_cast<int32_t>(Forms.size()); }
  bool UndockView(TDockViewModel* view);
  bool SnapRect(TRectLTRB& rect, const TDockFloatFormModel* form, bool excludeOwn) const;
  bool IsFloatWindow(const TDockFloatFormModel* form) const { return IndexOfForm(form) >= 0; }
  void SetAllHidden(bool hidden);
  void HideAll();
  void ShowAll();
  // Offers the wheel to every view of every window, group by group, up to the
  // first that takes it. True when taken.
  bool OfferWheelToViews(const TDockWheel& wheel);
  // The same, else to the current document (a wheel over the main window
  // outside its documents). A wheel over a floating window is offered to
  // the views only: the person points at a panel, never at the document.
  bool BroadcastWheel(const TDockWheel& wheel);
  // A window whose last group left: out of the list now, freed by Collect.
  void RemoveForm(TDockFloatFormModel* form);
  // Frees what left: groups of every window, and windows.
  void Collect();
  // Whether anything waits to be freed.
  bool HasRetired() const;

 private:
  std::vector<std::unique_ptr<TDockFloatFormModel>> retired_;
};

// Snaps the rectangle's edge pair (lo edge, hi edge) to the range: the near
// edge onto lo when within distance, else the far edge onto hi; the distance
// becomes distance + the signed move. True when it moved.
bool SnapEdgePair(int32_t& nearEdge, int32_t& farEdge, int32_t lo, int32_t hi, int32_t& distance);

}  // namespace kp
