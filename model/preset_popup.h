// The preset popup without a window: what the resizable popup of a compact
// preset list shows and does. It holds the full list's layout (client
// size, minimum size, the preview size of the gradation and tone popups),
// the corner buttons' places, the popup menu with the kind's words, the
// gradation and tone control rows with their preview, and the layout kept
// in the "window" settings per kind. The Qt form (widgets/preset_popup_form.h)
// shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "raster/geometry.h"
#include "kit/menu_entries.h"
#include "kit/num_mngr.h"
#include "model/preset_list_views.h"
#include "model/preset_previews.h"

namespace kp {

class ISettings;
class TPenMethodListView;

// The menu's entries.
enum TPresetMenuId : int32_t {
  pmAppend = 1, pmDuplicate, pmDelete, pmEdit, pmShowAll,
  pmDispText, pmDispIconS, pmDispIconM, pmDispIconL, pmDispListS, pmDispListM, pmDispListL,
  pmPreviewHide, pmPreviewS, pmPreviewM, pmPreviewL,
  pmSetRevert, pmSetAppend, pmSetSave, pmSetOpen
};

// The settings keys of a kind ("window" section); null names for what the
// kind does not store.
struct TPresetPopupKeys {
  const char* Mode;
  const char* Preview;
  const char* Width;
  const char* Height;
};
TPresetPopupKeys PresetPopupKeys(TPresetKind kind);

class TPresetPopupModel {
 public:
  static constexpr int32_t kMinClientWidth = 223, kMinClientHeight = 97;
  // The room of the control row and the medium preview under the list.
  static constexpr int32_t kControlArea = 120;
  // The preview's height for a preview size 0..3 (−4 hidden: the two
  // margins go too).
  static int32_t PreviewHeight(uint8_t size);

  // The list is the popup's (the model does not own it); kind is its kind.
  TPresetPopupModel(TPresetKind kind, TkPListView& list);
  ~TPresetPopupModel();
  TPresetPopupModel(const TPresetPopupModel&) = delete;
  TPresetPopupModel& operator=(const TPresetPopupModel&) = delete;

  TPresetKind Kind() const { return kind_; }
  TkPListView& List() const { return list_; }
  bool HasPreview() const { return hasPreview_; }
  bool ShowAllItem() const { return kind_ == TPresetKind::Brush; }
  bool ShowAll() const;
  void ToggleShowAll();

  // ---- size and geometry (client coordinates) ----
  TRasterSize ClientSize() const { return client_; }
  TRasterSize MinClientSize() const { return min_; }
  // Held to the minimum.
  void SetClientSize(TRasterSize size);
  uint8_t PreviewSize() const { return previewSize_; }
  void SetPreviewSize(uint8_t size);
  // The corner buttons for an arrow image of the given size.
  TRectLTRB CloseButtonRect(TRasterSize arrow) const;
  TRectLTRB MenuButtonRect(TRasterSize arrow) const;
  TRectLTRB ListRect(TRasterSize arrow) const;
  // The control row's top and the preview's rectangle (gradation and tone).
  int32_t ControlRowTop() const;
  TRectLTRB PreviewRect(TRasterSize arrow) const;
  // The form follows a change of size or of the rows.
  std::function<void()> OnLayoutChanged;

  // ---- the layout in the settings ----
  // Mode, preview size and client size as stored; the size held between
  // the minimum and the largest client the work area holds (never below
  // the minimum).
  void LoadLayout(ISettings& settings, TRasterSize largestClient);
  void SaveLayout(ISettings& settings) const;

  // ---- the menu ----
  // The entries as the menu shows them now, wired to their actions.
  void BuildMenu(TPopupMenuModel& menu);
  // The item and set words of the kind.
  const char* ItemWord() const;
  const char* SetWord() const;

  // ---- the gradation row ----
  TNumMngr RepeatCount;
  // Shape 0 linear, 1 radial, 2 circular (3: none down).
  uint8_t GradShape = 0;
  bool GradReturn = false, GradInfinity = false, GradRemind = false, GradRemindEnabled = true;
  void UpdateGradationControls();
  void ApplyGradationControls();
  // ---- the tone row ----
  TNumMngr OffsetX, OffsetY, Scale;
  bool ToneInvert = false;
  void UpdateToneControls();
  void ApplyToneControls();
  // The rows changed (the form shows them again).
  std::function<void()> OnControlsChanged;

  TGradientPreview& GradientPreview() { return gradPreview_; }
  TTonePreview& TonePreview() { return tonePreview_; }
  TPresetPreview* Preview();

 private:
  void RunItemAction(int32_t id);
  void RunSetAction(int32_t id);
  void PlacePreview();

  TPresetKind kind_;
  TkPListView& list_;
  bool hasPreview_ = false;
  TRasterSize client_{kMinClientWidth, kMinClientHeight};
  TRasterSize min_{kMinClientWidth, kMinClientHeight};
  uint8_t previewSize_ = 2;
  bool updating_ = false;
  TGradientPreview gradPreview_;
  TTonePreview tonePreview_;
};

}  // namespace kp
