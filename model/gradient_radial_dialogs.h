// The models of the gradient map and radial blur dialogs; both show the
// preview frame.
//
// Gradient map: a gradation list bound to the tool window's gradation set,
// a reverse box and the list's seven display modes offered in the form's
// popup menu. Picking in the list makes that gradation current in the set
// while the dialog is open; the index that was current when the dialog
// opened is made current again when the model goes, whatever way the
// dialog ended. The record takes a laid-out copy of the picked gradation's
// stops (one copy per pick: a new pick is a new reference, which is what
// the preview compares) and the layer's keep-transparency flag of the
// moment, which is never remembered. Its repeat takes the tool window's
// current gradation at the time of the repeat.
//
// Radial blur: the amount and the centre, typed in pixels from the middle
// of the affected rectangle or picked in a TTrackArea. The dialog always
// opens with the centre in the middle; OK remembers the centre with the
// rectangle's size, and the repeat scales it to the rectangle it runs on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "model/preset_list_views.h"
#include "model/simple_filter_dialogs.h"
#include "model/track_area.h"

namespace kp {

class CFlt4Core;
class CGradMngr;
enum class TextId : uint16_t;

// ---- gradient map ----

// One entry of the form's popup menu: its caption and the list's display
// mode it selects (kit/item_list_view.h).
struct TGradMapMenuItem {
  TextId Caption;
  uint8_t Mode;
};
inline constexpr int32_t kGradMapMenuItems = 7;
const std::array<TGradMapMenuItem, kGradMapMenuItems>& GradMapMenuItems();

// TextId::FilterGradateMap
class TGradientMapModel final : public TFilterPreviewDialogModel {
 public:
  // The list is bound to set (none: an empty list and no gradation).
  TGradientMapModel(DialogMemory& memory, CGradMngr* set, IClock* clock = nullptr);
  // Makes the index that was current at creation current again.
  ~TGradientMapModel() override;

  bool Reverse = false;

  // The list; a view takes it over with TakeList and keeps it while the
  // model lives (the model still reaches it through List).
  TGradientListView& List() const { return *list_; }
  std::unique_ptr<TGradientListView> TakeList() { return std::move(ownedList_); }
  TControlId ListId() const { return list_; }
  int32_t IndexAtOpen() const { return indexAtOpen_; }

  // The menu: the entry showing the list's present mode (−1: none), and
  // an entry chosen.
  int32_t CheckedMenuItem() const;
  void ChooseMenuItem(int32_t index);

  const void* GetParams() const override { return &params_; }
  const void* GetShownParams() const override { return &shown_; }
  int32_t GetParamsSize() const override { return SFltGradMap::kSize; }
  void SetShownParams(const void* params) override { shown_ = *static_cast<const SFltGradMap*>(params); }
  bool ParamsChanged() const override;
  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;
  const SFltGradMap& Params() const { return params_; }

 private:
  DialogMemory& memory_;
  CGradMngr* set_;
  std::unique_ptr<TGradientListView> ownedList_;
  TGradientListView* list_;
  int32_t indexAtOpen_ = -1;
  SFltGradMap params_, shown_;
  // The gradation the stops of the record were copied from.
  const CGradObj* stopsSource_ = nullptr;
  uint32_t stopsSourceId_ = 0;
};

// A laid-out copy of the current gradation's stops of the set; null
// without a set, a current gradation or stops that can be laid out.
std::shared_ptr<const CColorSlotGroup> CopyCurrentGradationStops(const CGradMngr* set);

// False without a gradation set in the tool window; otherwise the set's
// current gradation, the last reverse setting and the layer's flag; true.
bool LoadLastGradientMap4(const DialogMemory& memory, SFltGradMap& params, const CFlt4Core& run);

// ---- radial blur ----

// TextId::FilterBlurZoom
class TRadialBlurModel final : public TSimpleFilterModel<TFilterPreviewDialogModel, SFltBlurZoom> {
 public:
  explicit TRadialBlurModel(DialogMemory& memory, IClock* clock = nullptr);
  TValuePair Amount;
  TNumMngr CentreX, CentreY;  // pixels from the middle of the affected rectangle
  TTrackArea Picker;
  TControlId PickerId() const { return &Picker; }

  void ReadControls() override;
  void InitControls() override;
  uint8_t ControlChanged(TControlId sender) override;
  void StoreLastValues() override;

 private:
  int32_t width_ = 0, height_ = 0;  // the affected rectangle's
  uint8_t keepAlpha_ = 0;
};

// False when the remembered size is below one pixel either way; otherwise
// the centre scaled from the remembered size to the run's affected
// rectangle, the last amount and the layer's flag; true. The memory stays.
bool LoadLastRadialBlur4(const DialogMemory& memory, SFltBlurZoom& params, const CFlt4Core& run);

}  // namespace kp
