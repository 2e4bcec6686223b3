// The item list view: the one owner-drawn list of the interface (layers,
// masks, presets, the event log), without a window.
//
// The view knows nothing of its items: a kind (a class derived from
// TkPListView) answers every question about them (how many, their text, their
// picture, what may be done with them) and supplies the three primitives the
// item operations are built from (NewItem, DeleteItem, CopyItemTo). The view
// lays the items out in one of ten display modes, scrolls them, draws them
// into its surfaces, answers hit tests and handles the mouse, the wheel and
// drags between views of the same kind. A widget (widgets/item_list_widget.h)
// blits the surfaces, mirrors the scroll model on a real scroll bar and
// hands the view the mouse; tests drive the view directly.
//
// Coordinates: mouse positions and GetStripItemRect are in control
// coordinates; GetGridItemRect and the items surface start at the list
// rectangle's top-left corner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"
#include "kit/text_renderer.h"

namespace kp {

class TkPListView;

// ---- words and codes ------------------------------------------------------------------

// Display modes.
enum : uint8_t {
  lvmIconSmall = 0, lvmIcon = 1, lvmIconLarge = 2, lvmListSmall = 3, lvmList = 4, lvmListLarge = 5,
  lvmText = 6, lvmCompact = 7, lvmCompactSwitch = 8, lvmStrip = 9
};
inline constexpr uint16_t AllowedModes(std::initializer_list<int> modes) {
  uint16_t set = 0;
  for (int m : modes) set = static_cast<uint16_t>(set | (1u << m));
  return set;
}

// Options.
inline constexpr uint16_t lvoHasCurrent = 0x0001, lvoAppendOnEmpty = 0x0004,
                          lvoCtrlShiftDuplicates = 0x0008, lvoShiftStores = 0x0010,
                          lvoCtrlDeletes = 0x0040, lvoDrag = 0x0080, lvoAcceptDrop = 0x0100,
                          lvoDoubleClickEdits = 0x0200;

// Item flags (GetItemFlags).
inline constexpr uint8_t lifNoDrag = 1, lifFixed = 2, lifNoRename = 4, lifNoEdit = 8;
// Item states (GetItemState).
inline constexpr uint8_t lisPlain = 0, lisCurrent = 2, lisPressed = 4;
// Hit tests.
inline constexpr uint8_t lhtItem = 0, lhtSwitch = 1, lhtDropButton = 2, lhtEmpty = 3,
                         lhtOutside = 4, lhtKind = 5;

// Keys held with a mouse event.
inline constexpr uint32_t ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8;

enum class TDragState : uint8_t { Enter, Leave, Move };
enum class TScrollCode : uint8_t { LineUp, LineDown, PageUp, PageDown, Position, Track, EndScroll };

// The two indexes of CopyItemTo have types of their own, so that a call
// with them swapped does not compile.
struct TTargetIndex {
  constexpr explicit TTargetIndex(int32_t value) : Value(value) {}
  int32_t Value;
};
struct TSourceIndex {
  constexpr explicit TSourceIndex(int32_t value) : Value(value) {}
  int32_t Value;
};

// The vertical scroll bar as data; the widget's QScrollBar mirrors it.
struct TListScrollModel {
  int32_t Min = 0, Max = 1, Position = 0, PageSize = 1, LargeChange = 1, SmallChange = 1;
  bool Enabled = false;
  bool Visible = true;
  // Where the bar stands in the parent: beside the list rectangle.
  TRectXYWH Bounds;
};

// ---- the drop-down popup of the compact modes -----------------------------------------

// A popup window that shows a list of the same items. The view owns it while
// it is open; a kind makes it in CreatePopup through its host.
class IListPopup {
 public:
  virtual ~IListPopup() = default;
  // The popup's list (a view of the same kind over the same items).
  virtual TkPListView* List() = 0;
  // 0 open or closed by the owner, 1 accepted, 2 cancelled.
  virtual int32_t CloseResult() const = 0;
  // Shows it at a point of the view (control coordinates), keeping the
  // view's rectangle clear. OnOpened fires when it is shown, OnClosed when
  // it has closed.
  virtual void Show(TPoint at, const TRectLTRB& keepClear) = 0;
  std::function<void()> OnOpened, OnClosed;
};

// What the view needs of the widget that shows it. Every call has a quiet
// default, so a view without a widget (tests) runs the same code.
class IListViewHost {
 public:
  virtual ~IListViewHost() = default;
  // The surfaces changed: repaint.
  virtual void InvalidateView() {}
  // The scroll model changed: the scroll bar follows.
  virtual void ScrollModelChanged() {}
  // A drag of the view's pressed item starts now.
  virtual void BeginDrag() {}
  // The auto-scroll timer: on with the interval (ms), or off.
  virtual void SetAutoScrollTimer(bool enabled, int32_t interval) {}
  // The hint changed (the tooltip showing is cancelled).
  virtual void HintChanged() {}
  // A point of the view on the screen (menus open there).
  virtual TPoint ViewToScreen(TPoint point) { return point; }
  // A popup window around a list; null when none can be made.
  virtual std::unique_ptr<IListPopup> MakePopup(TkPListView& owner,
                                                std::unique_ptr<TkPListView> list) {
    return nullptr;
  }
};

// ---- the view -------------------------------------------------------------------------

class TkPListView {
 public:
  // The per-mode cell sizes of modes 0..6.
  struct TCellTable {
    TRasterSize Sizes[7];
  };
  static constexpr TCellTable kBaseCellTable = {
      {{24, 24}, {32, 32}, {48, 48}, {24, 24}, {32, 32}, {48, 48}, {20, 20}}};
  static constexpr int32_t kScrollBarWidth = 14;
  static constexpr int32_t kDropButtonWidth = 10;
  static constexpr int32_t kAutoScrollFirstInterval = 500;

  TkPListView();
  virtual ~TkPListView();
  TkPListView(const TkPListView&) = delete;
  TkPListView& operator=(const TkPListView&) = delete;

  void SetHost(IListViewHost* host) { host_ = host; }
  IListViewHost& Host() const;

  // ---- layout ----
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const TRectLTRB& ListRect() const { return list_; }
  const TRectLTRB& SwitchRect() const { return switch_; }
  int32_t ListWidth() const { return list_.r - list_.l; }
  int32_t ListHeight() const { return list_.b - list_.t; }

  // Whether the view reacts to the mouse (a disabled view shows itself
  // only).
  bool Enabled = true;
  bool Visible = true;
  // The font of the item texts.
  TFont Font;
  // The distance a press must move before a drag starts.
  int32_t DragThresholdX = 4, DragThresholdY = 4;

  // ---- surfaces ----
  const TMemoryGraphic& ItemsSurface() const { return items_; }
  const TMemoryGraphic& CellSurface() const { return cell_; }
  const TMemoryGraphic& DropButtonSurface() const { return dropButton_; }
  // The whole control as the widget paints it: the sunken frame, the items
  // and, in the compact modes, the drop-down button. The canvas becomes
  // Width × Height.
  void PaintControl(TMemoryGraphic& canvas) const;

  // ---- the scroll bar ----
  const TListScrollModel& ScrollBar() const { return scroll_; }
  int32_t ScrollPosition() const { return scroll_.Position; }
  int32_t ScrollMax() const { return scroll_.Max; }
  void ScrollTo(int32_t row);
  // The bar's scroll and change events.
  void ScrollBarScroll(TScrollCode code, int32_t& position);
  void ScrollBarChange();
  bool ScrollTracking() const { return scrollTracking_; }

  // ---- grid arithmetic ----
  // (columns, visible rows).
  TRasterSize GridSize() const;
  int32_t ColumnCount() const;
  int32_t RowOf(int32_t index) const;
  int32_t ColumnOf(int32_t index) const;

  // ---- state ----
  uint8_t DisplayMode() const { return mode_; }
  uint16_t Options() const { return options_; }
  uint16_t AllowedModeSet() const { return allowedModes_; }
  bool ReversedOrder() const { return reversed_; }
  int32_t PressedIndex() const { return pressedIndex_; }
  int32_t DropIndex() const { return dropIndex_; }
  int32_t FirstShown() const { return firstShown_; }
  bool Dragging() const { return dragging_; }
  bool DropAccepted() const { return dropAccepted_; }
  bool PressedOnItem() const { return pressedOnItem_; }
  bool SwitchState() const { return switchState_; }
  bool HotLeftArrow() const { return hotLeft_; }
  bool HotRightArrow() const { return hotRight_; }
  bool HotSwitch() const { return hotSwitch_; }
  const std::string& Hint() const { return hint_; }
  bool ShowHint() const { return showHint_; }
  bool AutoScrollEnabled() const { return autoScrollEnabled_; }
  int32_t AutoScrollInterval() const { return autoScrollInterval_; }
  IListPopup* Popup() const { return popup_.get(); }
  bool CheckerBackground() const { return checker_; }

  std::function<void(TkPListView&)> OnChange;
  std::function<void(TkPListView&)> OnModify;

  // ---- the user's input (control coordinates) ----
  virtual void MouseDown(int32_t x, int32_t y, uint32_t shift);
  // The right button; the base does nothing.
  virtual void RightMouseDown(int32_t x, int32_t y, uint32_t shift) {}
  void MouseMove(int32_t x, int32_t y, uint32_t shift);
  void MouseUp(int32_t x, int32_t y, uint32_t shift);
  void DoubleClick(int32_t x, int32_t y, uint32_t shift);
  void MouseEnter(int32_t x, int32_t y);
  void MouseLeave();
  // Whether the point belongs to the view (the frame lets the mouse
  // through); a disabled view answers false.
  bool HitsView(int32_t x, int32_t y);
  // A drag of another view's (or this view's) item over this view.
  bool DragOver(TkPListView* source, int32_t x, int32_t y, TDragState state);
  void DragDrop(TkPListView* source, int32_t x, int32_t y);
  // One tick of the auto-scroll timer with the cursor at (x, y).
  void AutoScrollTick(int32_t x, int32_t y);
  // The wheel over the view: the point in the view's coordinates; true when
  // it scrolled (or could).
  bool DoMouseWheel(uint32_t shift, int32_t wheelDelta, TPoint point);

  // ---- permissions ----
  virtual bool CanInsertAt(int32_t index);
  virtual bool CanDropItem(int32_t target, TkPListView* sourceView, int32_t sourceIndex);
  virtual bool CanMoveItem(int32_t target, int32_t source);
  virtual bool CanAddFrom(TkPListView* sourceView, int32_t sourceIndex);
  virtual bool CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex);
  virtual bool CanDeleteItem(int32_t index);
  virtual bool CanReplaceItem(int32_t target, TkPListView* sourceView, int32_t sourceIndex);
  virtual bool CanEditItem(int32_t index);
  virtual bool CanDropHere(int32_t target, TkPListView* sourceView, int32_t sourceIndex);

  // ---- drawing ----
  virtual void Redraw();
  virtual void DrawGrid();
  virtual void DrawStrip();
  virtual void DrawItem(int32_t index, uint8_t state);
  virtual void DrawCompactItem(int32_t index, const TRectLTRB& rect, uint8_t state);
  virtual void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                             uint8_t state) {}
  virtual void DrawDropMarker(int32_t index);
  virtual void DrawIconCell(const TRectLTRB& rect, int32_t index, uint8_t state);
  virtual void DrawListCell(const TRectLTRB& rect, int32_t index, uint8_t state);
  virtual void DrawItemText(const TRectLTRB& rect, int32_t index, uint8_t state);
  virtual void MakeVisible(int32_t index);
  virtual void UpdateScrollBar();

  // ---- items and geometry ----
  virtual int32_t GetCount() const { return 0; }
  virtual uint8_t HitTest(int32_t x, int32_t y);
  virtual int32_t ItemAtPos(int32_t x, int32_t y);
  virtual int32_t GridItemAtPos(int32_t x, int32_t y);
  virtual int32_t StripItemAtPos(int32_t x, int32_t y);
  virtual int32_t DropIndexAtPos(int32_t x, int32_t y);
  virtual uint8_t GetItemFlags(int32_t index) { return 15; }
  virtual uint8_t GetItemState(int32_t index);
  virtual std::string GetItemText(int32_t index) { return {}; }
  virtual void SetItemText(int32_t index, const std::string& text) {}
  // The text a person reads for the item: its own, or "(未定義)" for an
  // item without one (a built-in tone has no name).
  std::string ShownItemText(int32_t index);
  virtual TRectLTRB GetItemRect(int32_t index);
  virtual TRectLTRB GetGridItemRect(int32_t index);
  virtual TRectLTRB GetStripItemRect(int32_t index);
  virtual TRasterSize GetImageSize(int32_t index);
  bool IsValidIndex(int32_t index) const { return index >= 0 && index < GetCount(); }
  bool IsIndexShown(int32_t index) { return firstShown_ <= index && index <= GetLastShownIndex(); }
  // (0, 0) while the cell surface is not valid.
  TRasterSize GetCellSize() const;
  // True when the cell surface took a new size.
  virtual bool SetCellSize(TRasterSize size);
  int32_t GetCellWidth() const { return GetCellSize().Width; }
  int32_t GetCellHeight() const { return GetCellSize().Height; }
  void SetCellWidth(int32_t width) { SetCellSize({width, GetCellHeight()}); }
  void SetCellHeight(int32_t height) { SetCellSize({GetCellWidth(), height}); }
  virtual TRectLTRB GetTextRect(int32_t index);

  // ---- item operations ----
  virtual bool SelectItem(int32_t index, bool refresh);
  virtual bool NewItem(bool refresh) = 0;
  virtual bool DeleteItem(int32_t index, bool refresh) = 0;
  virtual bool ReplaceItem(int32_t target, int32_t source, bool refresh);
  virtual bool MoveItem(int32_t target, int32_t source, bool refresh);
  bool CopyItem(int32_t target, int32_t source, bool refresh) {
    return CopyItemTo(*this, TTargetIndex(target), TSourceIndex(source), refresh);
  }
  // Inserts a copy of this view's item at source into the target view (of
  // the same kind, possibly this one) before the target index.
  virtual bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                          bool refresh) = 0;
  virtual bool StorePressedItem(int32_t index, bool refresh);
  virtual bool DuplicatePressedItem(int32_t index, bool refresh);
  virtual bool CopyPressedItemToView(TkPListView& view, int32_t index, bool refresh);
  virtual bool BeginRename(int32_t index) { return false; }
  virtual bool EditItem(int32_t index) { return false; }

  // ---- the strip ----
  int32_t GetStripCapacity();
  int32_t GetStripCount();
  int32_t GetLastShownIndex();
  void ScrollStripTo(int32_t index, bool redraw);
  // The strip's step between overlapping cells.
  float StripStep();

  virtual int32_t GetCurrentIndex() const { return (options_ & lvoHasCurrent) ? current_ : -1; }
  virtual void SetCurrentIndex(int32_t index);
  void SetDisplayMode(uint8_t mode);
  virtual void SetOptions(uint16_t options);
  virtual void DoChange();
  // The one call owners make after they changed the items.
  void RefreshItems(bool scrollIntoView);
  void DrawDropButton();

  // ---- popup hooks ----
  virtual bool CreatePopup() { return false; }
  virtual bool FreePopup();
  virtual void PopupOpened();
  virtual void PopupClosed();
  virtual void PopupItemChanged();
  virtual void PopupModifyChanged();

  virtual bool GetModified() const { return modified_; }
  virtual void SetModified(bool value);

 protected:
  // Kinds set these in their constructors.
  void SetAllowedModes(uint16_t modes) { allowedModes_ = modes; }
  void SetReversedOrder(bool reversed) { reversed_ = reversed; }
  void SetCellTable(const TCellTable& table) { table_ = table; }
  void SetCheckerBackground(bool on) { checker_ = on; }
  void SetOptionsQuiet(uint16_t options) { options_ = options; }
  void SetPressedIndex(int32_t index) { pressedIndex_ = index; }
  void StoreCurrentIndex(int32_t index) { current_ = index; }
  bool ImageMargin() const { return imageMargin_; }
  bool ImageFrame() const { return imageFrame_; }
  void SetImageMarginAndFrame(bool margin, bool frame) {
    imageMargin_ = margin;
    imageFrame_ = frame;
  }
  // A kind's CreatePopup hands its popup here: the view shows it and keeps
  // it until it closes. False when there is none or one is open already.
  bool OpenPopup(std::unique_ptr<IListPopup> popup, int32_t indexAtOpen);
  // The popup list's current index when the popup opened.
  int32_t PopupIndexAtOpen() const { return popupIndexAtOpen_; }
  // Takes the popup out of service; it is destroyed later, never from
  // inside its own close.
  bool ReleasePopup();
  // The surface drawn into by the cell steps.
  TMemoryGraphic& Cell() { return cell_; }
  TMemoryGraphic& Items() { return items_; }
  // Composites the cell surface onto the items surface at rect.
  void CompositeCell(const TRectLTRB& rect);
  void SetDragging(bool on);
  void UpdateHint(int32_t x, int32_t y);
  void UpdateHotStrip(int32_t x, int32_t y);
  void InvalidateItems() { Host().InvalidateView(); }

 private:
  void LayoutListRect();
  void LayoutSwitchRect();
  void PlaceScrollBar();
  void ScrollChanged() { Host().ScrollModelChanged(); }
  uint8_t ListHitTest(int32_t x, int32_t y);

  IListViewHost* host_ = nullptr;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TRectLTRB list_{2, 2, 2, 2};
  TRectLTRB switch_{2, 2, 2, 2};
  TMemoryGraphic items_, cell_, dropButton_;
  TListScrollModel scroll_;
  uint16_t allowedModes_ = 0;
  uint16_t options_ = 0;
  uint8_t mode_ = 0;
  bool reversed_ = false;
  TCellTable table_ = kBaseCellTable;
  bool imageMargin_ = false, imageFrame_ = false;
  bool modified_ = false;
  bool switchState_ = false;
  bool pressedOnItem_ = false;
  bool dragging_ = false;
  bool scrollTracking_ = false;
  int32_t current_ = -1, pressedIndex_ = -1, dropIndex_ = -1, hintIndex_ = -1;
  int32_t firstShown_ = 0;
  bool hotLeft_ = false, hotRight_ = false, hotSwitch_ = false;
  TPoint mouseDown_{65536, 65536};
  bool dropAccepted_ = false;
  bool checker_ = false;
  uint32_t checkerColours_[2] = {0xFFFFFFFFu, 0xFFCCCCCCu};
  TRasterSize checkerCell_{4, 4};
  std::string hint_;
  bool showHint_ = true;
  bool autoScrollEnabled_ = false;
  int32_t autoScrollInterval_ = kAutoScrollFirstInterval;
  std::unique_ptr<IListPopup> popup_;
  // A closed popup waits here until the next input or the view's end.
  std::unique_ptr<IListPopup> retiredPopup_;
  int32_t popupIndexAtOpen_ = -1;
};

}  // namespace kp
