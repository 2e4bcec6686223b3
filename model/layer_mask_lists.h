// The layer list and the mask list of the tool window: two kinds of the item
// list view that show the layers and the masks of the active document.
//
// Every change they make goes through the document's recorded commands
// (TPaper), which write the event and the undo record; afterwards the list
// asks the document window to refresh its view and panels. Whether the user
// may change the document at all is the window's edit permission
// (IEditPermission::CanEditDocument(false, false, true)): while it refuses
// (playback, say) every item is fixed and every change is refused,
// selections included, so a replay never goes on from a state it did not
// make. The options dialogs of an item are the window's too
// (IItemOptionsEditor).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/document_services.h"
#include "kit/item_list_view.h"

namespace kp {

class CLayerData;
class CMaskData;
class IDocumentObserver;
class TFlowImage;
class TPaper;

// What the two lists share: the bound window and document.
class TDocumentListView : public TkPListView {
 public:
  // The window a list is bound to, with the services it lends the lists
  // (its edit permission, its work image, the options dialogs).
  struct TBoundWindow {
    IDocumentObserver* window = nullptr;
    TDocumentServices services;
    TBoundWindow(std::nullptr_t = nullptr) {}
    // A window that lends the lists' services itself (at least one of
    // them: a window lending none comes with the services below).
    template <class Window>
      requires(std::is_base_of_v<IDocumentObserver, Window> &&
               (std::is_base_of_v<IEditPermission, Window> ||
                std::is_base_of_v<IDocumentSettings, Window> ||
                std::is_base_of_v<IItemOptionsEditor, Window>))
    TBoundWindow(Window* w) : window(w), services(TDocumentServices::Of(w)) {}
    // A window whose services another object lends (the document holds
    // them: TPaper::Services).
    TBoundWindow(IDocumentObserver* w, const TDocumentServices& s) : window(w), services(s) {}
  };

  IDocumentObserver* DocumentWindow() const { return window_; }
  TPaper* Document() const { return paper_; }
  // The edge every thumbnail is made in: the base image square.
  int32_t GetThumbnailSize();
  // A document bound and its window letting the user change it.
  bool Editable() const;

  std::function<void(TkPListView&)> OnDocumentChange;

  uint8_t GetItemFlags(int32_t index) override { return Editable() ? 0 : 14; }
  bool NewItem(bool) override { return false; }
  bool CanAddFrom(TkPListView* sourceView, int32_t sourceIndex) override;
  bool CanReplaceItem(int32_t target, TkPListView* sourceView, int32_t sourceIndex) override;
  bool CanDeleteItem(int32_t index) override;

 protected:
  void Bind(const TBoundWindow& window, TPaper* paper);
  // RefreshViewAndPanels of the window.
  void RefreshWindow(bool canvasResized, bool navigatorOnly, bool redraw);
  // The window redraws what the commands that ran said they changed
  // (TCommandChange bits).
  void RefreshAfterCommand(uint32_t changes);
  TFlowImage* WorkImage() const;
  // After a document command that changed the items (changes: what it
  // said it changed).
  void ItemsChanged(uint32_t changes, bool refresh);
  // The base square narrowed to a thumbnail's aspect.
  TRasterSize FitToThumbnail(int32_t thumbWidth, int32_t thumbHeight);
  // CopyItemTo's flow: the duplicate of source placed after it, then moved
  // to target; stops with false at the first operation that fails.
  // duplicate runs its command and adds what it changed to its second
  // argument.
  bool CopyByDuplicate(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                       bool refresh, const std::function<bool(int32_t, uint32_t&)>& duplicate);

  IDocumentObserver* window_ = nullptr;
  TDocumentServices services_;
  TPaper* paper_ = nullptr;
};

class TLayerListView final : public TDocumentListView {
 public:
  TLayerListView();

  void SetDocumentWindow(const TBoundWindow& window, TPaper* paper);
  IDocumentObserver* DetachDocumentWindow();
  CLayerData* LayerAt(int32_t index) const;
  void SelectPrevVisible();
  void SelectNextVisible();

  int32_t GetCount() const override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  int32_t GetCurrentIndex() const override;
  void SetCurrentIndex(int32_t index) override;
  uint8_t GetItemState(int32_t index) override;
  TRasterSize GetImageSize(int32_t index) override;
  bool SetCellSize(TRasterSize size) override;
  bool CanMoveItem(int32_t target, int32_t source) override;
  bool CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool MoveItem(int32_t target, int32_t source, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  void DrawListCell(const TRectLTRB& rect, int32_t index, uint8_t state) override;
  void DrawItemText(const TRectLTRB& rect, int32_t index, uint8_t state) override;
  uint8_t HitTest(int32_t x, int32_t y) override;

  // The press: the base handling, then the visibility box and Ctrl.
  void MouseDown(int32_t x, int32_t y, uint32_t shift) override;

 private:
  bool LinkRuleAllows(int32_t target, int32_t source) const;
  // The document's thumbnails made at the list's edge.
  void ApplyThumbnailSize();
};

class TMaskListView final : public TDocumentListView {
 public:
  TMaskListView();

  void SetDocumentWindow(const TBoundWindow& window, TPaper* paper);
  IDocumentObserver* DetachDocumentWindow();
  CMaskData* MaskAt(int32_t index) const;

  int32_t GetCount() const override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  int32_t GetCurrentIndex() const override;
  void SetCurrentIndex(int32_t index) override;
  TRasterSize GetImageSize(int32_t index) override;
  bool SetCellSize(TRasterSize size) override;
  bool CanMoveItem(int32_t target, int32_t source) override;
  bool CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool MoveItem(int32_t target, int32_t source, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  uint8_t HitTest(int32_t x, int32_t y) override;

  // The press: Shift, Alt or Ctrl on a mask combines it into the current
  // mask; otherwise the base handling.
  void MouseDown(int32_t x, int32_t y, uint32_t shift) override;
  void RightMouseDown(int32_t x, int32_t y, uint32_t shift) override;
  // The right click: the combine menu for a mask other than the current
  // one. True when the menu was shown.
  bool ShowCombineMenu(int32_t x, int32_t y);

 private:
  void ApplyThumbnailSize();
  bool Combine(int32_t source, uint8_t mode);

  bool combineClick_ = false;
};

}  // namespace kp
