// The brush list (TPenMethodListView): the preset list of the brushes. In
// brush-set mode (paint class 2) it shows the brushes of one brush kind of
// a brush set (or every brush, in the popup); in legacy mode the five
// setting slots of one legacy pen group. Whatever is selected, the list
// holds its parameters in a TPaintParam that the tool window reads and
// edits through it and that the list writes back into the brush or the
// setting record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "paint/paint_param.h"
#include "paint/pen_setting.h"
#include "paint/penmethod.h"
#include "model/preset_list_views.h"

namespace kp {

class TStroke;

// The legacy pen groups' setting records: 5 slots for each of 8 groups.
inline constexpr int32_t kLegacyPenGroups = 8, kLegacyPenSlots = 5;
inline constexpr int32_t kBrushKinds = 9;
using TLegacyPenTable = std::array<std::array<TPenSettingR, kLegacyPenSlots>, kLegacyPenGroups>;

class TPenMethodListView : public TSetListView<CPenMethodMngr> {
 public:
  TPenMethodListView();
  ~TPenMethodListView() override;

  TPresetKind PresetKind() const override { return TPresetKind::Brush; }
  // Binds the set, the stroke the legacy parameters go to and the legacy
  // table (each may be null); none is owned.
  void SetManager(CPenMethodMngr* set, TStroke* stroke, TLegacyPenTable* table);
  CPenMethodMngr* DetachManager();

  void SetPaintKind(TPaintKind kind);
  TPaintKind GetPaintKind() const;
  uint8_t PaintClass() const { return paintClass_; }
  bool BrushSetMode() const { return paintClass_ == 2; }
  uint8_t KindFilter() const { return kindFilter_; }
  // Changes the filter (0..8; anything else is ignored) and fires
  // OnKindChange when it changed.
  void SetKindFilter(uint8_t kind);
  uint8_t PenGroup() const { return penGroup_; }
  bool ShowAll() const { return showAll_; }
  void SetShowAll(bool value);
  // The remembered position of a brush kind, and the remembered slot of a
  // pen group; −1 outside the tables.
  int32_t RememberedSelection(int32_t kind) const;
  int32_t RememberedSlot(int32_t group) const;

  const TPaintParam& GetPaintParam() const { return *param_; }
  TPaintParam* SaveParamToItem();
  bool SaveCurrentItem();
  // Brush-set mode: the current brush takes the parameters (the brush
  // stays as it was when it cannot), then the list's parameters take a
  // copy, the set is marked modified and the change fires. False without a
  // current brush or when the brush could not take them.
  bool SaveParams(const TPaintParam& params);
  void SetFloatParam(int32_t index, float value);
  void SetIntParam(int32_t index, uint8_t value);
  void SetParamName(bool keep, const std::string& name);
  void SetFalloffParam(uint8_t value);
  void SetPenShape(const CPenShapeObj* nib);

  int32_t CountOfKind(int32_t kind) const;
  int32_t IndexOfKind(int32_t n) const;
  int32_t FilteredPosition(int32_t setIndex) const;
  CPenMethodObj* GetPenMethod(int32_t index) const;
  // The record of a legacy slot; null without a table or for a group
  // outside 0..7 or a slot outside 0..4.
  TPenSettingR* LegacyRecord(int32_t group, int32_t slot) const;
  bool AddMethod(std::unique_ptr<CPenMethodObj> method, bool refresh);
  bool StoreMethod(int32_t index, std::unique_ptr<CPenMethodObj> method, bool refresh);

  std::function<void(TkPListView&)> OnKindChange;
  // What the list shows as its hint until the mouse passes over an item.
  std::string InitialHint;

  int32_t GetCount() const override;
  uint8_t GetItemFlags(int32_t index) override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  int32_t GetCurrentIndex() const override;
  void SetCurrentIndex(int32_t index) override;
  bool CanDeleteItem(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  bool NewItem(bool refresh) override;
  bool DeleteItem(int32_t index, bool refresh) override;
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override;
  bool EditItem(int32_t index) override;
  bool CreatePopup() override;
  void PopupClosed() override;
  void PopupItemChanged() override;

 protected:
  std::unique_ptr<TkPListView> BuildPopupList() override;

 private:
  // Ends every parameter change: the stroke follows in legacy mode.
  void ParamChanged();
  void ReadParams(int32_t index);
  int32_t SetIndexOf(int32_t index) const { return showAll_ ? index : IndexOfKind(index); }

  uint8_t paintClass_ = 2;
  uint8_t kindFilter_ = 0;
  std::array<int32_t, kBrushKinds> remembered_{};
  TLegacyPenTable* table_ = nullptr;
  uint8_t penGroup_ = 0;
  std::array<int32_t, kLegacyPenGroups> rememberedSlot_{};
  std::unique_ptr<TPaintParam> param_;
  TStroke* stroke_ = nullptr;
  bool showAll_ = false;
  // The brushes' preview strokes by what they depend on (the parameters'
  // preview key and the box): a redraw lays a stroke only for a brush or a
  // size it has not drawn yet. Held to a few hundred pictures.
  static constexpr size_t kPreviewCacheLimit = 512;
  std::unordered_map<std::string, std::unique_ptr<TChannel>> previewCache_;
};

}  // namespace kp
