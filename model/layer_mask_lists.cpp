/*
 * Shows a document's layers and masks as two item lists and turns clicks, renames, drags and menu
 * choices into document commands. Neither list stores items: counts, names, current indexes and
 * thumbnails are read from the bound document through TPaperState at each call. Binding comes
 * first, because the window, services and document pointer it sets are what the other methods test
 * and use. An edit then checks permission, runs a command with an interactive context, and on
 * success passes the command's change bits to the window. Deleting, moving and copying also mark
 * the list modified, notify its listener and optionally rebuild its items.
 */
#include "model/layer_mask_lists.h"
#include "document/command_context.h"
#include "document/commands/layer_list.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/visibility.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "kit/appearance.h"
#include "kit/glyphs.h"
#include "kit/menu_entries.h"
#include "kit/ui_colors.h"
#include "raster/texts.h"
#include <algorithm>
#include <cstdio>

namespace kp {

namespace {

constexpr uint32_t kListTextFormat = kDtEndEllipsis | kDtSingleLine | kDtVCenter;

// A raster's pixels put on a surface at (x, y), clipped to the rectangle;
// with keepAlpha only the colour is taken over.
void PutRaster(TMemoryGraphic& surface, const TMTC& raster, const TRectLTRB& rect, bool keepAlpha) {
  if (!raster.IsValid() || !surface.IsValid()) return;
  // An empty or inverted rectangle gives a width or height of zero or less, so the loops below
  // simply do not run.
  const int32_t w = std::min(raster.Width, rect.r - rect.l);
  const int32_t h = std::min(raster.Height, rect.b - rect.t);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = rect.l + x, sy = rect.t + y;
      // The rectangle may reach past the surface, so each pixel is tested before its address is
      // taken.
      if (!surface.Contains(sx, sy)) continue;
      uint32_t* to = surface.PixelAddress(sx, sy);
      // The top byte is the alpha. With keepAlpha, 0xFF102030 on the surface and 0x00AABBCC in the
      // raster give 0xFFAABBCC; without it the raster's value, alpha included, replaces the pixel.
      const uint32_t from = raster.GetPixel(x, y);
      *to = keepAlpha ? (*to & 0xFF000000u) | (from & 0x00FFFFFFu) : from;
    }
}

// The inner 16 × 16 of a 24 × 24 glyph blended at (x, vertically centred in r).
void BlendInnerGlyph(TMemoryGraphic& surface, const TMemoryGraphic& glyph, int32_t x,
                     const TRectLTRB& r) {
  // For a row from 0 to 40 the glyph's top lands at 0 + (40 - 16) / 2 = 12.
  const int32_t y = r.t + ((r.b - r.t) - 16) / 2;
  // The source offset of 4 skips the glyph's margin, since (24 - 16) / 2 = 4 on each side.
  surface.DrawGraphic({x, y, 16, 16}, glyph, {4, 4}, kColourBlend, kAlphaKeep);
}

}  // namespace

// ---- shared ----------------------------------------------------------------------------------

int32_t TDocumentListView::GetThumbnailSize() { return TkPListView::GetImageSize(-1).Width; }

// A window that lends no edit permission counts as allowing edits. Callers rely on true also
// meaning that paper_ is not null, and dereference it without a further test.
bool TDocumentListView::Editable() const {
  return paper_ && window_ &&
         (!services_.editPermission || services_.editPermission->CanEditDocument(false, false, true));
}

// A document is kept only together with a window, so a non-null paper_ implies a non-null window_.
// Binding null also replaces the services with empty ones, so nothing borrowed from the old window
// stays in use.
void TDocumentListView::Bind(const TBoundWindow& window, TPaper* paper) {
  window_ = window.window;
  services_ = window.services;
  paper_ = window_ ? paper : nullptr;
}

void TDocumentListView::RefreshWindow(bool canvasResized, bool navigatorOnly, bool redraw) {
  if (window_) window_->RefreshViewAndPanels(canvasResized, navigatorOnly, redraw ? 1 : 0);
}

void TDocumentListView::RefreshAfterCommand(uint32_t changes) {
  if (window_) window_->RefreshAfterCommand(changes);
}

// The result may be null, either with no window or with a window that lends no settings; it is
// handed on to the commands as it is.
TFlowImage* TDocumentListView::WorkImage() const {
  return window_ && services_.settings ? services_.settings->FlowImage() : nullptr;
}

// The window is refreshed before the listener is told, and the list's own items are rebuilt last.
// A caller that makes several changes passes refresh as false for the inner ones, so the rebuild
// happens once at the end.
void TDocumentListView::ItemsChanged(uint32_t changes, bool refresh) {
  RefreshAfterCommand(changes);
  SetModified(true);
  DoChange();
  if (refresh) RefreshItems(true);
}

bool TDocumentListView::CanAddFrom(TkPListView* sourceView, int32_t sourceIndex) {
  return TkPListView::CanAddFrom(sourceView, sourceIndex) && Editable();
}

// A replacing drop is accepted only from the list itself. CopyByDuplicate asks this same question
// of its target view.
bool TDocumentListView::CanReplaceItem(int32_t target, TkPListView* sourceView,
                                       int32_t sourceIndex) {
  return TkPListView::CanReplaceItem(target, sourceView, sourceIndex) && sourceView == this &&
         Editable();
}

// The count test keeps at least one item in either list: the last layer, or the last mask, cannot
// be deleted here.
bool TDocumentListView::CanDeleteItem(int32_t index) {
  return TkPListView::CanDeleteItem(index) && Editable() && GetCount() > 1;
}

// The longer side keeps the full edge and the shorter one is scaled down. With an edge of 48, a
// 200 × 100 thumbnail gives 48 × (48 * 100 / 200) = 48 × 24. Square or empty sizes return the base
// size unchanged, which also keeps zero out of the divisions.
TRasterSize TDocumentListView::FitToThumbnail(int32_t thumbWidth, int32_t thumbHeight) {
  TRasterSize size = TkPListView::GetImageSize(-1);
  if (thumbWidth <= 0 || thumbHeight <= 0 || thumbWidth == thumbHeight) return size;
  const int32_t edge = size.Width;
  // The product is formed in 64 bits so that a large edge times a large side cannot overflow
  // before the division.
  if (thumbWidth > thumbHeight)
    size.Height = static_cast<int32_t>(int64_t{edge} * thumbHeight / thumbWidth);
  else
    size.Width = static_cast<int32_t>(int64_t{edge} * thumbWidth / thumbHeight);
  return size;
}

bool TDocumentListView::CopyByDuplicate(TkPListView& targetView, TTargetIndex target,
                                        TSourceIndex source, bool refresh,
                                        const std::function<bool(int32_t, uint32_t&)>& duplicate) {
  if (!targetView.CanReplaceItem(target.Value, this, source.Value)) return false;
  const int32_t t = targetView.IsValidIndex(target.Value) ? target.Value : targetView.GetCount();
  // A duplicate the document refused (memory, the layer limit) ends the
  // copy: nothing is moved or recorded after it.
  uint32_t changes = 0;
  if (!duplicate(source.Value, changes)) return false;
  // The new copy sits directly after its source, so a target of source + 1 needs no move.
  // Otherwise the copy, not the original, is moved, without rebuilding the items yet.
  const bool placed = t == source.Value + 1 || MoveItem(t, source.Value + 1, false);
  // This runs even when the move was refused, because the duplicate is already in the document and
  // must be shown; the false result then reports only the placement. A copy that did move has
  // notified the listener once already from within MoveItem.
  ItemsChanged(changes, refresh);
  return placed;
}

// ---- the layer list ----------------------------------------------------------------------------

TLayerListView::TLayerListView() {
  SetAllowedModes(AllowedModes({3, 4, 5, 6}));
  SetReversedOrder(true);
  SetCheckerBackground(true);
  SetDisplayMode(lvmList);
}

// Binding must come before the selection, since the current index and the index checks read the
// new document. Without the lvoHasCurrent option the first layer becomes the pressed one, or -1
// when there is none.
void TLayerListView::SetDocumentWindow(const TBoundWindow& window, TPaper* paper) {
  Bind(window, paper);
  if (Options() & lvoHasCurrent) {
    SelectItem(GetCurrentIndex(), true);
    SetPressedIndex(GetCurrentIndex());
  } else {
    SetPressedIndex(IsValidIndex(0) ? 0 : -1);
  }
  if (paper_) {
    SetDisplayMode(DisplayMode());
    // A document made before the list knew its size gets the list's edge.
    if (DisplayMode() != lvmText) ApplyThumbnailSize();
  }
  DrawDropButton();
  MakeVisible(PressedIndex());
  // Called last, so the listener finds the list already bound, selected and scrolled. Detaching
  // does not call it.
  if (OnDocumentChange) OnDocumentChange(*this);
}

// The old window is read before Bind clears it and is returned to the caller; the list does not
// delete it.
IDocumentObserver* TLayerListView::DetachDocumentWindow() {
  IDocumentObserver* old = window_;
  Bind(nullptr, nullptr);
  SetPressedIndex(-1);
  MakeVisible(-1);
  DrawDropButton();
  return old;
}

// Gives null without a document or for an index out of range, so the drawing and mouse code can
// pass an unchecked index and test only the result.
CLayerData* TLayerListView::LayerAt(int32_t index) const {
  return paper_ && TPaperState::Of(*paper_).IsValidLayerIndex(index)
             ? TPaperState::Of(*paper_).LayerAt(index)
             : nullptr;
}

int32_t TLayerListView::GetCount() const {
  return paper_ ? TPaperState::Of(*paper_).LayerCount() : 0;
}

std::string TLayerListView::GetItemText(int32_t index) {
  const CLayerData* layer = LayerAt(index);
  return layer ? layer->Name : std::string();
}

void TLayerListView::SetItemText(int32_t index, const std::string& text) {
  const CLayerData* layer = LayerAt(index);
  // An unchanged name stops here, so confirming an edit without typing runs no command.
  if (!layer || layer->Name == text || !Editable()) return;
  CRenameLayerCommand rename(index, text);
  if (rename.Run(*paper_, TCommandContext::Interactive(WorkImage())))
    RefreshAfterCommand(rename.Changes());
  SetModified(true);
  DoChange();
}

// Without the lvoHasCurrent option the answer is -1 even though the document has a current layer;
// code that needs that layer regardless, such as SelectPrevVisible, asks TPaperState directly.
int32_t TLayerListView::GetCurrentIndex() const {
  return (Options() & lvoHasCurrent) && paper_ ? TPaperState::Of(*paper_).CurrentLayerIndex() : -1;
}

// Choosing the layer that is already current does nothing, which also ends any chain of calls in
// which a selection sets the same index again.
void TLayerListView::SetCurrentIndex(int32_t index) {
  if (!IsValidIndex(index) || index == GetCurrentIndex() || !(Options() & lvoHasCurrent) ||
      !Editable())
    return;
  IDocumentWork::Of(*paper_).SelectLayer(WorkImage(), index);
  RefreshWindow(false, false, false);
  SetPressedIndex(index);
  DoChange();
}

// A press or drag on the head of a link group shows the whole group as pressed. With layer 2
// pressed and a group size of 3, layers 3 and 4 get the bit here; layer 2 itself is left to the
// base class.
uint8_t TLayerListView::GetItemState(int32_t index) {
  uint8_t state = TkPListView::GetItemState(index);
  const int32_t pressed = PressedIndex();
  if ((PressedOnItem() || Dragging()) && paper_ && IsValidIndex(pressed) && pressed < index &&
      index < pressed + TPaperState::Of(*paper_).LinkGroupSize(pressed))
    state |= lisPressed;
  return state;
}

TRasterSize TLayerListView::GetImageSize(int32_t index) {
  const CLayerData* layer = LayerAt(index);
  if (!layer || !layer->Thumbnail) return TkPListView::GetImageSize(index);
  return FitToThumbnail(layer->Thumbnail->Width, layer->Thumbnail->Height);
}

// The manager gets the new edge first, then each existing layer's thumbnail is resized to it and
// redrawn from the layer. An edge of zero or less leaves the document untouched.
void TLayerListView::ApplyThumbnailSize() {
  if (!paper_) return;
  const int32_t f = GetThumbnailSize();
  if (f <= 0) return;
  CLayerMngr& layers = TPaperState::Of(*paper_).LayerManager();
  layers.SetThumbnailEdge(f);
  for (int32_t i = 0; i <= TPaperState::Of(*paper_).LastLayerIndex(); ++i) {
    layers.ResizeLayerThumbnail(i, f, f);
    if (CLayerData* layer = LayerAt(i)) layer->UpdateThumbnail();
  }
}

// The thumbnails are remade before the items are refreshed, so the refreshed rows already use the
// new size. Text mode skips both steps.
bool TLayerListView::SetCellSize(TRasterSize size) {
  if (!TkPListView::SetCellSize(size)) return false;
  if (paper_ && DisplayMode() != lvmText) {
    ApplyThumbnailSize();
    RefreshItems(true);
  }
  return true;
}

// A target is a gap between layers, so a group cannot be dropped into itself or onto either of its
// own edges. For a group of 3 at source 2, targets 2 to 5 are refused, while 1 and 6 are allowed.
// Without link groups the decision is left to the base class.
bool TLayerListView::LinkRuleAllows(int32_t target, int32_t source) const {
  if (!paper_ || !TPaperState::Of(*paper_).HasLinkGroups()) return true;
  return target < source || target > source + TPaperState::Of(*paper_).LinkGroupSize(source);
}

bool TLayerListView::CanMoveItem(int32_t target, int32_t source) {
  return TkPListView::CanMoveItem(target, source) && Editable() && LinkRuleAllows(target, source);
}

bool TLayerListView::CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  return TkPListView::CanCopyFrom(target, sourceView, sourceIndex) && Editable() &&
         sourceView == this && LinkRuleAllows(target, sourceIndex);
}

bool TLayerListView::DeleteItem(int32_t index, bool refresh) {
  // CanDeleteItem includes Editable, so paper_ is known to be bound from here on.
  if (!CanDeleteItem(index)) return false;
  // Only a change of the document marks the list modified.
  CDeleteLayerCommand remove(index);
  if (!remove.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
  ItemsChanged(remove.Changes(), refresh);
  return true;
}

bool TLayerListView::MoveItem(int32_t target, int32_t source, bool refresh) {
  if (!IsValidIndex(source)) return false;
  // A target that is no item means the gap after the last one.
  if (!IsValidIndex(target)) target = GetCount();
  if (!CanMoveItem(target, source)) return false;
  const auto run = [&](IDocumentCommand&& move) {
    if (!move.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
    ItemsChanged(move.Changes(), refresh);
    return true;
  };
  // The two commands count differently. The group command gets the gap itself, the single-layer
  // command the final index: moving layer 1 to gap 4 passes 3, because taking layer 1 out shifts
  // the later ones down by one.
  return TPaperState::Of(*paper_).HasLinkGroups()
             ? run(CMoveLinkGroupCommand(source, TPaperState::Of(*paper_).LinkGroupSize(source),
                                         target))
             : run(CMoveLayerCommand(source, source < target ? target - 1 : target));
}

bool TLayerListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                                bool refresh) {
  return CopyByDuplicate(targetView, target, source, refresh, [this](int32_t index, uint32_t& changes) {
    CDuplicateLayerCommand duplicate(index);
    if (!duplicate.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
    changes |= duplicate.Changes();
    return true;
  });
}

bool TLayerListView::EditItem(int32_t index) {
  if (!Editable()) return false;
  IItemOptionsEditor* editor = services_.optionsEditor;
  return editor && editor->EditLayerOptions(*paper_, index);
}

void TLayerListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                                   uint8_t) {
  const CLayerData* layer = LayerAt(index);
  if (layer && layer->Thumbnail) PutRaster(surface, *layer->Thumbnail, rect, false);
}

void TLayerListView::DrawListCell(const TRectLTRB& rect, int32_t index, uint8_t state) {
  const CLayerData* layer = LayerAt(index);
  if (!layer) return;
  const TUIColors& c = UIColors();
  // The kind icons keep their picture in the colour with a clear face: they
  // are copied, the cell's alpha kept.
  const TMemoryGraphic& icon = AppearanceManager().GetSmallImage(layer->Visible ? 1 : 0, 0);
  const int32_t w = icon.Width();
  TMemoryGraphic& cell = Cell();
  // The columns, for an icon 16 wide: the button box covers 0 to 17, this one-pixel separator is
  // column 18, and the base cell starts at 19, or at 28 for link level 1, as each level indents by
  // 9.
  cell.FillRect({rect.l + w + 2, rect.t, rect.l + w + 3, rect.b}, c.WindowFrame, kColourCopy,
                kAlphaCopy);
  const TRectLTRB box{rect.l, rect.t, rect.l + w + 2, rect.b};
  // Face, frame and icon are painted over one another, so their order matters: the fill would wipe
  // out a frame or icon drawn earlier.
  cell.FillRect(box, c.BtnFace, kColourCopy, kAlphaCopy);
  cell.Frame3D(box, 1, c.BtnHighlight, c.BtnShadow, kColourCopy, kAlphaCopy);
  cell.DrawGraphic({rect.l + 1, rect.t + ((rect.b - rect.t) - icon.Height()) / 2, w, icon.Height()},
                   icon, {0, 0}, kColourCopy, kAlphaKeep);
  TkPListView::DrawListCell({rect.l + w + 3 + 9 * layer->LinkLevel(), rect.t, rect.r, rect.b},
                            index, state);
}

void TLayerListView::DrawItemText(const TRectLTRB& rect, int32_t index, uint8_t state) {
  const CLayerData* layer = LayerAt(index);
  if (!layer) return;
  const TUIColors& c = UIColors();
  const uint32_t colour = state == lisCurrent ? c.HighlightText : c.WindowText;
  const int32_t glyphState = state == lisCurrent ? gsNone : gsDisabled;
  TMemoryGraphic& cell = Cell();
  TRectLTRB r = rect;
  if (DisplayMode() == lvmText) {
    const TMemoryGraphic& icon = AppearanceManager().GetSmallImage(layer->Visible ? 1 : 0, 0);
    cell.DrawGraphic({r.l + 1, r.t + ((r.b - r.t) - icon.Height()) / 2, icon.Width(), icon.Height()},
                     icon, {0, 0}, kColourCopy, kAlphaKeep);
    r.l += icon.Width() + 2 + 8 * layer->LinkLevel();
  }
  const int32_t outerRight = r.r;
  r.l += 3;
  r.r -= 3;
  // Marks are stacked from the right, each taking 16 pixels from the text. With a right edge of
  // 200 the first is drawn at 181 and the second at 165; if only the second applies, it takes 181
  // itself.
  if (layer->ProtectAlpha) {
    BlendInnerGlyph(cell, GlyphManager().GetGlyph(kgProtectAlpha, glyphState), outerRight - 19, r);
    r.r -= 16;
  }
  if (layer->ExceedsCanvas()) {
    BlendInnerGlyph(cell, GlyphManager().GetGlyph(kgExtend, glyphState), r.r - 16, r);
    r.r -= 16;
  }
  // A narrow cell can be used up by the marks, which are already drawn by then; no text is
  // attempted.
  if (r.r <= r.l) return;
  if (DisplayMode() == lvmListSmall || DisplayMode() == lvmText) {
    cell.DrawText(layer->Name, r, kListTextFormat, colour, Font);
    return;
  }
  // The larger modes have two lines: the name on top, and the opacity and blend mode in the lowest
  // 14 pixels.
  TRectLTRB name{r.l, r.t, r.r, r.b - 14};
  cell.DrawText(layer->Name, name, kListTextFormat, colour, Font);
  TRectLTRB column{r.l, 0, r.l, 0};
  // This call only measures. The width of a fixed sample serves each row, so the right-aligned
  // opacities and the blend names after them line up whatever the actual number.
  cell.DrawText("199%", column, kListTextFormat | kDtCalcRect, colour, Font);
  const int32_t columnWidth = std::max(column.r - column.l, 0);
  char opacity[16];
  // Density runs on a scale where 255 is full: 128 * 100 / 255 is 50.2 and prints as 50%.
  std::snprintf(opacity, sizeof opacity, "%1.0f%%", layer->Density * 100.0 / 255.0);
  TRectLTRB line{r.l, r.b - 14, r.l + columnWidth, r.b};
  cell.DrawText(opacity, line, kDtSingleLine | kDtVCenter | kDtRight, colour, Font);
  TRectLTRB blend{line.r + 4, line.t, r.r, line.b};
  if (blend.r > blend.l)
    cell.DrawText(BlendRowName(layer->BlendRow()), blend, kListTextFormat, colour, Font);
}

// The strip up to x = 17 matches the box DrawListCell paints for a 16-pixel icon (16 + 2 columns
// from 0). The limit is a constant, so it has to be kept in step with the icon width used there.
uint8_t TLayerListView::HitTest(int32_t x, int32_t y) {
  const uint8_t hit = TkPListView::HitTest(x, y);
  return hit == lhtItem && x <= 17 ? lhtKind : hit;
}

void TLayerListView::MouseDown(int32_t x, int32_t y, uint32_t shift) {
  // The base class handles the press first, so the layer is looked up only afterwards, from the
  // state that handling left behind.
  TkPListView::MouseDown(x, y, shift);
  if (!Editable() || !Enabled || !Visible) return;
  const int32_t index = ItemAtPos(x, y);
  CLayerData* layer = LayerAt(index);
  if (!layer) return;
  const auto run = [&](IDocumentCommand&& command, TFlowImage* work) {
    if (command.Run(*paper_, TCommandContext::Interactive(work)))
      RefreshAfterCommand(command.Changes());
  };
  if (HitTest(x, y) == lhtKind) {
    // Alt on a visible layer toggles between showing it alone and showing all: with others visible
    // it hides them, and when it is the only visible one it brings them back. Alt on a hidden
    // layer falls through to the plain toggle.
    if ((shift & ssAlt) && layer->Visible) {
      if (TPaperState::Of(*paper_).VisibleLayerCount() == 1)
        run(CLayersVisibilityCommand::ShowAll(index, true), nullptr);
      else
        run(CLayersVisibilityCommand::ShowOnly(index), nullptr);
    } else {
      uint32_t changes = 0;
      if (SetLayerOrGroupVisible(*paper_, TCommandContext::Interactive(nullptr), index,
                                 !layer->Visible, &changes))
        RefreshAfterCommand(changes);
    }
    // One click may change the icons of many rows, so the whole list is repainted and not just the
    // clicked cell.
    Redraw();
  } else if (shift & ssCtrl) {
    run(CNewMaskFromLayerCommand(index, -1, 1), WorkImage());
  }
}

// Searches downwards from the current layer, then wraps to the top. With five layers, current 1
// and only 1 and 3 visible, it tries 0, 4 and 3 and selects 3. The current layer is not tried, so
// nothing happens when no other is visible.
void TLayerListView::SelectPrevVisible() {
  if (!paper_) return;
  const int32_t current = TPaperState::Of(*paper_).CurrentLayerIndex();
  for (int32_t i = current - 1; i >= 0; --i)
    if (LayerAt(i)->Visible) {
      SelectItem(i, true);
      return;
    }
  for (int32_t i = TPaperState::Of(*paper_).LastLayerIndex(); i > current; --i)
    if (LayerAt(i)->Visible) {
      SelectItem(i, true);
      return;
    }
}

// The mirror of SelectPrevVisible: up to the last layer, then from 0 to just below the current
// one.
void TLayerListView::SelectNextVisible() {
  if (!paper_) return;
  const int32_t current = TPaperState::Of(*paper_).CurrentLayerIndex();
  for (int32_t i = current + 1; i <= TPaperState::Of(*paper_).LastLayerIndex(); ++i)
    if (LayerAt(i)->Visible) {
      SelectItem(i, true);
      return;
    }
  for (int32_t i = 0; i < current; ++i)
    if (LayerAt(i)->Visible) {
      SelectItem(i, true);
      return;
    }
}

// ---- the mask list -----------------------------------------------------------------------------

TMaskListView::TMaskListView() {
  SetAllowedModes(AllowedModes({0, 1, 2, 3, 4, 5, 6}));
  SetDisplayMode(lvmList);
}

void TMaskListView::SetDocumentWindow(const TBoundWindow& window, TPaper* paper) {
  Bind(window, paper);
  if (Options() & lvoHasCurrent)
    SetPressedIndex(GetCurrentIndex());
  else
    SetPressedIndex(IsValidIndex(0) ? 0 : -1);
  // The thumbnails are brought to the list's edge before the items are refreshed, so the first
  // drawing finds them in the right size.
  ApplyThumbnailSize();
  DrawDropButton();
  RefreshItems(true);
  if (OnDocumentChange) OnDocumentChange(*this);
}

IDocumentObserver* TMaskListView::DetachDocumentWindow() {
  IDocumentObserver* old = window_;
  Bind(nullptr, nullptr);
  SetPressedIndex(-1);
  RefreshItems(true);
  DrawDropButton();
  return old;
}

// The mask indexes belong to the current layer, which is why the mask commands in this list pair
// them with CurrentLayerIndex.
CMaskData* TMaskListView::MaskAt(int32_t index) const {
  return paper_ && index >= 0 && index < TPaperState::Of(*paper_).MaskCount()
             ? TPaperState::Of(*paper_).MaskAt(index)
             : nullptr;
}

int32_t TMaskListView::GetCount() const {
  return paper_ ? TPaperState::Of(*paper_).MaskCount() : 0;
}

std::string TMaskListView::GetItemText(int32_t index) {
  const CMaskData* mask = MaskAt(index);
  return mask ? mask->Name : std::string();
}

void TMaskListView::SetItemText(int32_t index, const std::string& text) {
  // Asked like every other change: a rename during playback would change
  // the document being replayed.
  const CMaskData* mask = MaskAt(index);
  if (!mask || mask->Name == text || !Editable()) return;
  CRenameMaskCommand rename(TPaperState::Of(*paper_).CurrentLayerIndex(), index, text);
  if (rename.Run(*paper_, TCommandContext::Interactive(WorkImage())))
    RefreshAfterCommand(rename.Changes());
  SetModified(true);
  DoChange();
}

int32_t TMaskListView::GetCurrentIndex() const {
  return (Options() & lvoHasCurrent) && paper_ ? TPaperState::Of(*paper_).CurrentMaskIndex() : -1;
}

// Unlike the layer list, which selects through IDocumentWork, this selection runs as a command and
// refreshes the window from the changes that command reports.
void TMaskListView::SetCurrentIndex(int32_t index) {
  if (!IsValidIndex(index) || index == GetCurrentIndex() || !(Options() & lvoHasCurrent) ||
      !Editable())
    return;
  CSelectMaskCommand select(TPaperState::Of(*paper_).CurrentLayerIndex(), index);
  if (select.Run(*paper_, TCommandContext::Interactive(WorkImage())))
    RefreshAfterCommand(select.Changes());
  SetPressedIndex(index);
  DoChange();
}

TRasterSize TMaskListView::GetImageSize(int32_t index) {
  const CMaskData* mask = MaskAt(index);
  // A mask without pixels or thumbnail keeps the square base size, which DrawItemImage then fills
  // with grey.
  if (!mask || !mask->HasMask() || !mask->Thumbnail) return TkPListView::GetImageSize(index);
  return FitToThumbnail(mask->Thumbnail->Width, mask->Thumbnail->Height);
}

void TMaskListView::ApplyThumbnailSize() {
  if (!paper_) return;
  const int32_t e = GetThumbnailSize();
  if (e <= 0) return;
  CMaskMngr& masks = TPaperState::Of(*paper_).MaskManager();
  masks.SetThumbnailEdge(e);
  masks.UpdateAllThumbnails();
}

bool TMaskListView::SetCellSize(TRasterSize size) {
  if (!TkPListView::SetCellSize(size)) return false;
  if (paper_) {
    ApplyThumbnailSize();
    RefreshItems(true);
  }
  return true;
}

bool TMaskListView::CanMoveItem(int32_t target, int32_t source) {
  return TkPListView::CanMoveItem(target, source) && Editable();
}

bool TMaskListView::CanCopyFrom(int32_t target, TkPListView* sourceView, int32_t sourceIndex) {
  return TkPListView::CanCopyFrom(target, sourceView, sourceIndex) && Editable() &&
         sourceView == this;
}

bool TMaskListView::DeleteItem(int32_t index, bool refresh) {
  if (!CanDeleteItem(index)) return false;
  CDeleteMaskCommand remove(TPaperState::Of(*paper_).CurrentLayerIndex(), index);
  if (!remove.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
  ItemsChanged(remove.Changes(), refresh);
  return true;
}

bool TMaskListView::MoveItem(int32_t target, int32_t source, bool refresh) {
  if (!IsValidIndex(source)) return false;
  if (!IsValidIndex(target)) target = GetCount();
  if (!CanMoveItem(target, source)) return false;
  // The destination comes before the source here, the reverse of CMoveLayerCommand. Moving mask 0
  // to gap 3 passes destination 2, since its removal shifts the later masks down; moving mask 3 to
  // gap 1 passes 1 unchanged.
  CMoveMaskCommand move(TPaperState::Of(*paper_).CurrentLayerIndex(),
                        source < target ? target - 1 : target, source);
  if (!move.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
  ItemsChanged(move.Changes(), refresh);
  return true;
}

bool TMaskListView::CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                               bool refresh) {
  return CopyByDuplicate(targetView, target, source, refresh, [this](int32_t index, uint32_t& changes) {
    CDuplicateMaskCommand duplicate(TPaperState::Of(*paper_).CurrentLayerIndex(), index);
    if (!duplicate.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
    changes |= duplicate.Changes();
    return true;
  });
}

bool TMaskListView::EditItem(int32_t index) {
  if (!Editable() || !TPaperState::Of(*paper_).CurrentMask()) return false;
  IItemOptionsEditor* editor = services_.optionsEditor;
  return editor && editor->EditMaskOptions(*paper_, index);
}

void TMaskListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                                  uint8_t) {
  const CMaskData* mask = MaskAt(index);
  if (!mask) return;
  if (mask->HasMask() && mask->Thumbnail)
    PutRaster(surface, *mask->Thumbnail, rect, true);
  else
    surface.FillRect(rect, UIColors().GrayText, kColourCopy, kAlphaCopy);
}

// While combineClick_ is set, an item hit is reported as lhtKind, so the base press handling does
// not see an ordinary press on an item.
uint8_t TMaskListView::HitTest(int32_t x, int32_t y) {
  const uint8_t hit = TkPListView::HitTest(x, y);
  return hit == lhtItem && combineClick_ ? lhtKind : hit;
}

// The current mask is the destination and source the mask clicked. Both callers check Editable
// first, which this method needs because it dereferences paper_ at once.
bool TMaskListView::Combine(int32_t source, uint8_t mode) {
  CCombineMasksCommand combine(TPaperState::Of(*paper_).CurrentLayerIndex(),
                               TPaperState::Of(*paper_).CurrentMaskIndex(), source, mode);
  if (!combine.Run(*paper_, TCommandContext::Interactive(WorkImage()))) return false;
  RefreshAfterCommand(combine.Changes());
  Redraw();
  return true;
}

void TMaskListView::MouseDown(int32_t x, int32_t y, uint32_t shift) {
  const int32_t index = ItemAtPos(x, y);
  // The base HitTest is called directly, since the override's answer depends on the very flag
  // being decided here.
  const bool combine = Editable() && Enabled && Visible && IsValidIndex(index) &&
                       (shift & (ssShift | ssAlt | ssCtrl)) && TkPListView::HitTest(x, y) == lhtItem;
  combineClick_ = combine;
  TkPListView::MouseDown(x, y, shift);
  // The flag covers only the base call; left set, it would turn later hits on items into lhtKind
  // too.
  combineClick_ = false;
  if (!combine) return;
  // The modes are numbered as in ShowCombineMenu: Ctrl alone replaces (0), Shift adds (1), Alt
  // subtracts (2), and Shift with Alt intersects (3). Ctrl held with either of the others changes
  // nothing.
  uint8_t mode = 0;
  if ((shift & ssShift) && (shift & ssAlt))
    mode = 3;
  else if (shift & ssShift)
    mode = 1;
  else if (shift & ssAlt)
    mode = 2;
  Combine(index, mode);
}

void TMaskListView::RightMouseDown(int32_t x, int32_t y, uint32_t) { ShowCombineMenu(x, y); }

bool TMaskListView::ShowCombineMenu(int32_t x, int32_t y) {
  if (!paper_ || !Editable()) return false;
  const int32_t index = ItemAtPos(x, y);
  // The current mask gets no menu, as it would be combined with itself.
  if (!IsValidIndex(index) || index == GetCurrentIndex()) return false;
  TPopupMenuModel menu;
  const TextId texts[] = {TextId::MaskCombineReplace, TextId::MaskCombineAdd,
                          TextId::MaskCombineSubtract, TextId::MaskCombineIntersect};
  // The position in texts is also the mode passed to Combine, so reordering the entries would
  // change what they do. The index and mode are captured by value because the loop variable moves
  // on before an entry is chosen.
  for (int32_t i = 0; i < 4; ++i)
    menu.Add(Text(texts[i]), 1000 + i,
             [this, index, i] { Combine(index, static_cast<uint8_t>(i)); });
  const TPoint at = Host().ViewToScreen({x, y});
  RunPopupMenu(menu, at, {at.x, at.y, at.x, at.y});
  return true;
}

}  // namespace kp
