// The option drop-downs of the tool window and the graph editor of the air
// map: the air map's density curve editor (TAirMapControlModel), the air
// map drop-down with its popup of preset buttons, graph editor and value
// fields (TAirMapDropDownModel), the drawing-method drop-down
// (TSubPaintDropDownModel) and the blend-mode drop-down
// (TBlendModeDropDownModel; the older code called it TBlendModeDropDwon).
//
// The drop-downs are item pickers (kit/item_picker.h). The air map's
// popup window belongs to the Qt control, which answers IAirMapPopupHost;
// the buttons and the graph editor in it are models of this file that the
// control's widgets show. The two menus run through the installed menu
// runner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "raster/blendmodes.h"
#include "kit/item_picker.h"
#include "kit/num_mngr.h"

namespace kp {

// The name of a drawing method 0..5 (freehand, line, polyline, rectangle,
// ellipse, polygon); empty for any other.
std::string ShapeModeName(int32_t method);

// ---- the air map's graph editor ----------------------------------------------------------

class TAirMapControlModel {
 public:
  TAirMapControlModel();

  std::function<void()> OnChange;

  uint8_t Kind() const { return kind_; }
  float Flat() const { return flat_; }
  float Add() const { return add_; }
  // When any of the three differs: stored, redrawn, OnChange.
  void SetParams(uint8_t kind, float flat, float add);
  void SetMode(uint8_t kind);
  void SetFlat(float value);
  void SetAdd(float value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Dragging() const { return dragging_; }

  // The value of a point: flat from the right half of the width, add from
  // the height, each held to 0..1.
  float FlatAt(int32_t x) const;
  float AddAt(int32_t y) const;

  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void Redraw();
  const TMemoryGraphic& Surface() const { return surface_; }
  // Called when the surface changed (the control repaints).
  std::function<void()> OnInvalidate;

  // A press inside the graph starts a drag that follows the pointer.
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();

 private:
  void Follow(int32_t x, int32_t y);

  TMemoryGraphic surface_;
  int32_t width_ = 1, height_ = 1;
  uint8_t kind_ = 0;
  float flat_ = 0, add_ = 0;
  bool dragging_ = false;
  bool readOnly_ = false;
};

// ---- the air map drop-down ---------------------------------------------------------------

class TAirMapDropDownModel;

// The popup window of the air map drop-down.
class IAirMapPopupHost {
 public:
  virtual ~IAirMapPopupHost() = default;
  // Builds the window for the model's layout (its ClientSize, the present
  // buttons, the editor and the two fields in map kind 2); false when it
  // cannot.
  virtual bool CreatePopup(TAirMapDropDownModel& model) = 0;
  // Opens it under the control, avoiding the control's rectangle. The
  // window calls PopupOpened when it shows and PopupClosed when it closes.
  virtual void OpenPopup(TPoint at, const TRectLTRB& avoid) = 0;
  // Lets the window go; it is deleted after its own close handling.
  virtual void FreePopup() = 0;
};

class TAirMapDropDownModel : public TItemPickerModel {
 public:
  static constexpr uint8_t kPresetNone = 7;
  // Where the preset buttons stand, in slot order.
  static constexpr std::array<TRectLTRB, 6> kButtonPlaces = {{{2, 2, 30, 30},
                                                              {32, 2, 60, 30},
                                                              {62, 2, 90, 30},
                                                              {92, 2, 120, 30},
                                                              {122, 2, 150, 30},
                                                              {152, 2, 180, 30}}};
  static constexpr TRectLTRB kEditorPlace{2, 32, 100, 128};
  static constexpr TRectLTRB kFlatLabelPlace{131, 36, 147, 52}, kFlatFieldPlace{151, 36, 179, 52};
  static constexpr TRectLTRB kAddLabelPlace{131, 54, 147, 70}, kAddFieldPlace{151, 54, 179, 70};

  TAirMapDropDownModel();
  ~TAirMapDropDownModel() override;

  void SetPopupHost(IAirMapPopupHost* host) { popupHost_ = host; }

  uint8_t MapKind() const { return mapKind_; }
  // A new kind: preset 7, both values 0 (no event), plain style for kind 0.
  void SetMapKind(uint8_t kind);
  uint8_t Preset() const { return preset_; }
  void SetPreset(uint8_t preset);
  float GetFlat() const { return flatModel_.GetValue(); }
  float GetAdd() const { return addModel_.GetValue(); }
  void SetFlat(float value);
  void SetAdd(float value);
  TNumMngr& FlatModel() { return flatModel_; }
  TNumMngr& AddModel() { return addModel_; }

  int32_t GetItemIndex() const override { return preset_; }
  void DrawContent() override;
  // Builds and opens the popup; false while one is open or when it cannot
  // be made.
  bool DropDown(int32_t itemIndex) override;
  // In map kind 0 the press toggles presets 2 and 3.
  void MouseDown(int32_t x, int32_t y) override;

  // ---- the popup ----
  bool PopupOpen() const { return popupOpen_; }
  TRasterSize PopupClientSize() const;
  // The presets of the layout, in slot order.
  std::vector<uint8_t> PopupPresets() const;
  // The button of a preset while the popup is open; null otherwise.
  const std::shared_ptr<TItemButtonModel>& PresetButton(uint8_t preset) const {
    return buttons_[preset < 7 ? preset : 0];
  }
  const std::shared_ptr<TAirMapControlModel>& Editor() const { return editor_; }
  // Saves the values, presses the preset's button and brings the editor in
  // step.
  void PopupOpened();
  // Any close but an accepted one (1) brings the saved values back; then the
  // popup is freed and the picker closes up.
  void PopupClosed(int32_t closeResult);

 private:
  void BuildPopupContent();
  void FreePopupContent();
  // The change handlers of the popup's parts, under one guard.
  void ChangedFromButton(uint8_t preset);
  void ChangedFromFlat();
  void ChangedFromAdd();
  void ChangedFromEditor();
  void RunChanged(const std::function<void()>& step);
  void DrawPresetButton(TItemPickerModel& button, TMemoryGraphic& surface, uint8_t preset);

  IAirMapPopupHost* popupHost_ = nullptr;
  uint8_t mapKind_ = 2;
  uint8_t preset_ = 0;
  uint8_t savedPreset_ = 0;
  float savedFlat_ = 0, savedAdd_ = 0;
  bool popupOpen_ = false;
  bool inChanged_ = false;
  std::array<std::shared_ptr<TItemButtonModel>, 7> buttons_;
  std::unique_ptr<IItemPickerHost> buttonHost_;
  std::shared_ptr<TAirMapControlModel> editor_;
  TNumMngr flatModel_, addModel_;
};

// ---- the drawing-method and blend-mode drop-downs ---------------------------------------

class TSubPaintDropDownModel : public TItemPickerModel {
 public:
  explicit TSubPaintDropDownModel(const TkPGlyphManager& glyphs);

  uint8_t DrawMethod() const { return method_; }
  void SetDrawMethod(uint8_t method);
  TGlyphState GlyphState() const { return state_; }

  int32_t GetItemIndex() const override { return method_; }
  void UpdateColors() override;
  void DrawContent() override;
  // The menu of the six methods; always false.
  bool DropDown(int32_t itemIndex) override;

 private:
  const TkPGlyphManager& glyphs_;
  uint8_t method_ = 0;
  TGlyphState state_ = gsNone;
};

class TBlendModeDropDownModel : public TItemPickerModel {
 public:
  TBlendModeDropDownModel();

  TBlendMode BlendMode() const { return mode_; }
  void SetBlendMode(TBlendMode mode);
  // The shown name of the mode.
  const std::string& Caption() const { return caption_; }
  TFont Font;

  int32_t GetItemIndex() const override { return static_cast<int32_t>(mode_); }
  void DrawContent() override;
  // The menu of the 22 modes; always false.
  bool DropDown(int32_t itemIndex) override;

 private:
  TBlendMode mode_ = TBlendMode::bmStandard;
  std::string caption_;
};

// The menus as the two drop-downs build them: entry i has the id 1000 + i
// and a check on the current value; separators stand before the listed
// entries.
void BuildOptionMenu(TPopupMenuModel& menu, const std::vector<std::string>& names,
                     int32_t current, std::initializer_list<int32_t> separatorsBefore);

}  // namespace kp
