// The gradation editor without a window (TGradEditorModel): the gradation
// set's list with a gradation preview, the general attributes of the
// selected gradation, the stop strip (model/gradient_edit.h) and the
// controls of the selected stop and, when that stop is a joint, of the
// joint's right half. Every change of a stop goes into the set's working
// copy and the preview at once; Apply copies the working copy (stops, name
// and attributes) into the selected gradation. Attribute changes of a
// gradation without its own attributes go into the set at once (every such
// gradation follows them) and leave Apply as it was.
//
// The point operations (split, join, undo a joint, colour copy and
// exchange) are actions whose enabling the view asks after every change and
// when a menu opens. The Qt form is dialogs/grad_editor_dialog.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "paint/gradset.h"
#include "kit/color_cells.h"
#include "kit/num_mngr.h"
#include "model/gradient_edit.h"
#include "model/preset_editor.h"

namespace kp {

struct TGradEditorContext {
  CGradMngr* GradSet = nullptr;
  // The tool window's two colours (stops that follow them show them).
  TPickerColor Foreground = ARGBToPickerColor(0xFF000000u);
  TPickerColor Background = ARGBToPickerColor(0xFFFFFFFFu);
};

// The point actions, in the order of their menus.
enum TGradEditorAction : int32_t {
  geaSplit2, geaSplit3, geaSplit4, geaSplit5, geaSplit6, geaSplit7, geaSplit8, geaSplit9, geaSplit10,
  geaSplitCustom,
  geaUnionL, geaUnionR, geaDisunion,
  geaCopyL1, geaCopyR1, geaExchangeL1, geaExchangeR1,
  geaCopyL2, geaCopyR2, geaExchangeL2, geaExchangeR2,
  geaCount
};
std::string GradEditorActionCaption(TGradEditorAction action);

// A value with its slider (0..1, linear over the value's range).
struct TGradEditorValue {
  TNumMngr Num;
  float Track = 0;
};

// Which point controls may be used (UpdatePointControls).
struct TGradPointControls {
  bool Position = false;  // the position, its unit and the centre button
  bool Left = false;      // the left colour kinds and opacity
  bool LeftColor = false;
  bool UnionL = false, UnionR = false;
  bool Joint = false;     // the joint group
  bool RightColor = false;
};

class TGradEditorModel final : public TPresetEditorModel {
 public:
  static constexpr int32_t kMaxPoints = 256;
  static constexpr int32_t kNameLimit = 100;
  static constexpr int32_t kStripWidth = 352, kStripHeight = 36;

  explicit TGradEditorModel(const TGradEditorContext& context);
  ~TGradEditorModel() override;

  // ---- the five operations ----
  void RestoreListMode() override { RestoreListModeFrom("EdtGradListType"); }
  void StoreListMode() override { StoreListModeTo("EdtGradListType"); }
  IPresetEditorList* GetListView() override { return listFace_.get(); }
  void UpdateSetPath() override;
  std::string GetSetFileName() override;
  void MenuSetLoadClick(TPresetSetLoad command) override;
  void MenuSetSaveClick() override;

  // ---- the controls ----
  TNumMngr Repeat, Position;
  TGradEditorValue LOpaque, ROpaque;
  TPickerColorCell LColor, RColor;
  TGradientEditModel& Strip() { return strip_; }
  const std::string& Name() const { return name_; }
  int32_t TypeRow() const { return typeRow_; }
  bool Around() const { return around_; }
  bool Infinity() const { return infinity_; }
  bool Unique() const { return unique_; }
  // The ticked colour kind radio of each half (0 fixed, 1 foreground, 2
  // background).
  uint8_t LKind() const { return lKind_; }
  uint8_t RKind() const { return rKind_; }
  const TGradPointControls& PointControls() const { return point_; }
  // The name, its label and the mirror button: only with a gradation.
  bool GradationShown() const { return gradationShown_; }
  const TGradEditorContext& Context() const { return context_; }

  // ---- changes from the controls ----
  void SetName(const std::string& name);
  void SetTypeRow(int32_t row);
  void SetAround(bool on);
  void SetInfinity(bool on);
  void SetUnique(bool on);
  void SetLKind(uint8_t kind);
  void SetRKind(uint8_t kind);
  void LTrackMoved(float position);
  void RTrackMoved(float position);
  void BtnCenterClick();
  void BtnFlipClick();

  // ---- the actions ----
  bool ActionEnabled(TGradEditorAction action) const;
  void ExecuteAction(TGradEditorAction action);
  // Whether a split into n is possible at the selected point.
  bool CanSplit(int32_t n) const;
  // Asks the number of parts of the custom split (at most limit); false
  // when cancelled. The view sets it (RunSplitDialog); unset, nothing is
  // asked and nothing splits.
  std::function<bool(int32_t& count, int32_t limit)> AskSplitCount;

  // ---- the list's selection ----
  void GradationSelected();

  // ---- the attribute ↔ control table ----
  void ReadAttr(TGradAttr& attributes) const;
  void WriteAttr(const TGradAttr& attributes);
  void UpdatePointControls();

  // ---- what the view shows ----
  TGradientPreview& Preview() { return preview_; }
  TGradientListView* List() const { return list_.get(); }

  // The model changed its controls' values: the view shows them again.
  std::function<void()> OnControlsChanged;

 protected:
  bool WriteItem() override;

 private:
  void StripChanged();
  void NumChanged(TNumMngr& num);
  void ColorChanged(TCustomColorCell& cell);
  void AttributeChanged(bool fromUnique);
  // The steps after every handled change.
  void Finish(bool apply);
  // The selected index as the point controls see it (never a right half).
  int32_t PointIndex() const;
  // The copy and exchange pairs of an action; false for other actions.
  bool ColourPair(TGradEditorAction action, int32_t& target, int32_t& source) const;
  void ControlsChanged() {
    if (OnControlsChanged) OnControlsChanged();
  }

  std::unique_ptr<CGradMngr> ownSet_;
  TGradEditorContext context_;
  TGradientEditModel strip_;
  TGradientPreview preview_;
  std::unique_ptr<TGradientListView> list_;
  std::unique_ptr<TItemListEditorList> listFace_;
  TGradPointControls point_;
  std::string name_;
  int32_t typeRow_ = 0;
  bool around_ = false, infinity_ = false, unique_ = false;
  uint8_t lKind_ = 0, rKind_ = 0;
  bool gradationShown_ = false;
  bool busy_ = false, closing_ = false;
};

}  // namespace kp
