// The two pages of the brush editor without a window: the pen method page
// (kind, name, icon, density, spacing, the kind's effects, pressure) and
// the nib page (radius or bitmap scale, minimum radius, flattening, angle,
// density distribution, bitmap nib, anti-aliasing). Each reads from and
// writes into a working TPaintParam the editor owns; the Qt pages in
// dialogs/pen_frames.h show them.
//
// A page answers a change made through one of its controls with
// ValueChange(sender): the control's partner follows (a number moves its
// slider, a slider sets its number), then OnChange fires. Loading from the
// parameters fires nothing. Saving writes a value only where the control
// shows something other than what the parameters hold, so values a control
// cannot show exactly (fractions of a percent) stay as they were until the
// control is moved; the pen method page resets the parameters to the
// kind's defaults only when the kind changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "paint/paint_param.h"
#include "raster/dib.h"
#include "kit/glyphs.h"
#include "kit/item_picker.h"
#include "kit/num_mngr.h"
#include "model/option_pickers.h"

namespace kp {

class TPaper;

// A value and its slider (0..1).
struct TPenFrameValue {
  TNumMngr Num;
  float Track = 0;
};

// ---- the pen method page -------------------------------------------------------------------

class TPenMethodFrameModel {
 public:
  static constexpr int32_t kKindRows = 9;
  static constexpr int32_t kWidth = 352, kHeight = 384;
  // The icon box and the picture inside its edge and frame.
  static constexpr int32_t kIconBoxWidth = 88, kIconBoxHeight = 64;

  TPenMethodFrameModel();
  TPenMethodFrameModel(const TPenMethodFrameModel&) = delete;
  TPenMethodFrameModel& operator=(const TPenMethodFrameModel&) = delete;

  // Row = (kind and 0x7F) − 9; kind = row + 9.
  static TPaintKind RowToPenMethodKind(int32_t row) { return static_cast<TPaintKind>(row + kFirstBrushKind); }
  static int32_t PenMethodKindToRow(TPaintKind kind) { return (kind & 0x7F) - kFirstBrushKind; }
  // The names of the kind rows.
  static std::string KindRowName(int32_t row);

  // False for null parameters.
  bool LoadFromParams(const TPaintParam* params);
  bool SaveToParams(TPaintParam* params) const;
  TPaintKind GetKind() const { return RowToPenMethodKind(kindRow_); }
  // The kind drop-down's enabling (the editor locks the kind of the last
  // brush of a kind).
  void SetKindEnabled(bool enabled);
  bool KindEnabled() const { return kindEnabled_; }

  // ---- the controls' values ----
  int32_t KindRow() const { return kindRow_; }
  const std::string& Name() const { return name_; }
  TPenFrameValue Density, Space;
  std::array<TPenFrameValue, 3> Effects;
  TNumMngr Gamma;  // the pressure curve shows it
  bool PressureDensity() const { return pressureDensity_; }
  bool PressureSize() const { return pressureSize_; }

  // ---- changes from the controls (each fires OnChange) ----
  void SelectKindRow(int32_t row);
  void SetName(const std::string& name);
  // A slider moved to its position.
  void TrackMoved(TPenFrameValue& value, float position);
  // The pressure curve was dragged to the gamma.
  void CurveChanged(float gamma);
  void SetPressureDensity(bool on);
  void SetPressureSize(bool on);
  // The load button: a picture through the file dialogs (image import, in
  // the settings' load folder), read with ImportImageFile; a file that
  // cannot be read is reported and nothing changes. True when the icon
  // changed.
  bool LoadIcon();
  // The picture as the brush's own icon (a copy).
  bool TakeIcon(const TMTC& image);
  // The remove button: the kind's icon again.
  void RemoveIcon();

  // ---- what the view shows ----
  // The effect's label with its "(&1)".."(&3)" and whether the kind
  // offers it.
  std::string EffectCaption(int32_t index) const;
  bool EffectEnabled(int32_t index) const;
  TkPGlyphType EffectGlyph() const;
  bool OwnIcon() const { return ownIcon_; }
  bool IconRemoveEnabled() const { return ownIcon_; }
  // The held icon (own or the kind's), null when none.
  const TMTC* IconImage() const { return icon_.get(); }
  // The icon fitted into the box's inside over the grey-text colour; null
  // when no icon is held.
  const TMTC* IconDisplay() const { return display_.get(); }

  // Fired after every change made through the controls.
  std::function<void()> OnChange;
  // The model changed its controls' values (load, kind change, icon): the
  // view shows them again.
  std::function<void()> OnControlsChanged;

 private:
  void NumChanged(TNumMngr& num);
  void Fire();
  void UpdateKindControls();
  void SetIconImage(const TMTC* image);

  int32_t kindRow_ = 0;
  bool kindEnabled_ = true;
  std::string name_;
  bool pressureDensity_ = false, pressureSize_ = false;
  bool busy_ = false;
  bool ownIcon_ = false;
  std::unique_ptr<TMTC> icon_;
  std::unique_ptr<TMTC> display_;
};

// ---- the nib page --------------------------------------------------------------------------

class TPenNibFrameModel {
 public:
  static constexpr int32_t kWidth = 352, kHeight = 384;
  // The distribution kinds of the six buttons, left to right; kind 2
  // (constant density) has none.
  static constexpr std::array<uint8_t, 6> kDistributionKinds = {6, 1, 5, 0, 4, 3};
  static constexpr int32_t kShapeBoxWidth = 154, kShapeBoxHeight = 92;
  static constexpr int32_t kMapSize = 92, kButtonSize = 32;

  TPenNibFrameModel();
  ~TPenNibFrameModel();
  TPenNibFrameModel(const TPenNibFrameModel&) = delete;
  TPenNibFrameModel& operator=(const TPenNibFrameModel&) = delete;

  // False for null parameters.
  bool LoadFromParams(const TPaintParam* params);
  bool SaveToParams(TPaintParam* params) const;

  // null: parametric, radius 1 px. An image: its grey channel becomes the
  // nib (white = no density), the scale range that of its size, the scale
  // 100 % held into it. False, nothing changed, when the channel cannot be
  // made.
  bool SetBitmapImage(const TMTC* image);
  // Stored nib bytes (255 − grey, rows in order): the same with the range
  // rounded inward to whole percent and the scale kept. No bytes or an
  // empty size: parametric.
  bool SetBitmapBytes(const uint8_t* bytes, int32_t width, int32_t height);

  // ---- the controls' values ----
  TPenFrameValue Radius, Scale;  // one slider; Radius while parametric
  TPenFrameValue MinRadius, Aspect, Degree;
  TNumMngr Flat, Add;
  TAirMapControlModel& Map() { return map_; }
  const TAirMapControlModel& Map() const { return map_; }
  const std::shared_ptr<TItemButtonModel>& DistributionButton(int32_t index) const { return buttons_[index]; }
  // The index of the button down, −1 when none is.
  int32_t DownButton() const;
  bool AntiAlias() const { return antiAlias_; }
  // The slider of the radius (or of the scale while the nib is a bitmap).
  float SizeTrack() const { return IsBitmap() ? Scale.Track : Radius.Track; }

  // ---- changes from the controls (each fires OnChange) ----
  void TrackMoved(TPenFrameValue& value, float position);
  // The radius slider moved (drives Radius through the curve, or Scale).
  void SizeTrackMoved(float position);
  void DistributionClicked(int32_t index);
  void SetAntiAlias(bool on);
  // The load button: as the pen method page's icon.
  bool LoadShape();
  // The create button: the active document's composite brought up to
  // date.
  bool CreateShape();
  void RemoveShape();

  // The document the create button takes its picture from (not owned);
  // the button is enabled only with one.
  void SetActiveDocument(TPaper* paper) { paper_ = paper; }
  bool CreateEnabled() const { return paper_ != nullptr; }

  // ---- what the view shows ----
  bool IsBitmap() const { return channel_ != nullptr; }
  const TChannel* Bitmap() const { return channel_.get(); }
  // "px" or "%".
  std::string UnitText() const;
  bool ShapeRemoveEnabled() const { return IsBitmap(); }
  // The bitmap fitted into the box less 4 px each way over the grey-text
  // colour; null without a bitmap.
  const TMTC* ShapeDisplay() const { return display_.get(); }
  // The shape box took a new size: the display follows (boxes under 5 × 5
  // are left alone).
  void ShapeBoxResized(int32_t width, int32_t height);

  // The radius slider's curves: value position ↔ slider position.
  static float RadiusInFilter(float position);
  static float RadiusOutFilter(float position);

  std::function<void()> OnChange;
  std::function<void()> OnControlsChanged;

 private:
  void NumChanged(TNumMngr& num);
  void MapChanged();
  void Fire();
  void SyncTracks();
  void UpdateDisplay();
  void DrawButton(TItemPickerModel& button, TMemoryGraphic& surface, uint8_t kind);
  void RedrawButtons();
  bool TakeChannel(std::unique_ptr<TChannel> channel, bool exactRange);

  TAirMapControlModel map_;
  std::array<std::shared_ptr<TItemButtonModel>, 6> buttons_;
  std::unique_ptr<IItemPickerHost> buttonHost_;
  std::unique_ptr<TChannel> channel_;
  std::unique_ptr<TMTC> display_;
  int32_t boxWidth_ = kShapeBoxWidth, boxHeight_ = kShapeBoxHeight;
  TPaper* paper_ = nullptr;
  bool antiAlias_ = true;
  bool busy_ = false;
};

}  // namespace kp
