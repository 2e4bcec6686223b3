// A kind of item list for the tests: named items in a shared set (so a
// popup's list and two views can show the same items), each drawn as a box
// of its own grey, with switches that make the primitives fail.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/item_list_view.h"

namespace kp::testing {

// Stands in for a real item list by keeping its items in a TTestItems that views hold through a
// shared pointer. TTestListView answers the TkPListView primitives from that set, so views built
// on one pointer see each other's changes and add to the same counters. A change refreshes only
// the view it is made through, or the target view of a copy. The failure switches are read at the
// start of a delete or copy, before anything is changed or counted.
struct TTestItems {
  std::vector<std::string> Names;
  std::vector<uint8_t> Flags;  // per item; missing entries answer 0
  int32_t Current = -1;
  bool FailCopy = false, FailDelete = false;
  int Copies = 0, Deletes = 0, Edits = 0, Renames = 0;
};

inline std::shared_ptr<TTestItems> MakeTestItems(int count) {
  auto items = std::make_shared<TTestItems>();
  for (int i = 0; i < count; ++i) items->Names.push_back("item" + std::to_string(i));
  return items;
}

// The grey of item i's picture.
inline uint32_t TestItemGrey(int32_t index) {
  // Indexes 0 to 199 each get a grey of their own between 40 and 239, because 37 and 200 share no
  // factor: index 5 gives 185, index 6 gives 62.
  const uint32_t v = static_cast<uint32_t>(40 + (index * 37) % 200);
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

class TTestListView : public TkPListView {
 public:
  explicit TTestListView(std::shared_ptr<TTestItems> items, uint16_t allowed = 0x03FF)
      : Data(std::move(items)) {
    SetAllowedModes(allowed);
  }
  void SetReversed(bool reversed) { SetReversedOrder(reversed); }
  void SetChecker(bool on) { SetCheckerBackground(on); }

  std::shared_ptr<TTestItems> Data;
  bool PopupAllowed = false;

  int32_t GetCount() const override { return static_cast<int32_t>(Data->Names.size()); }
  std::string GetItemText(int32_t index) override {
    return IsValidIndex(index) ? Data->Names[static_cast<size_t>(index)] : std::string();
  }
  uint8_t GetItemFlags(int32_t index) override {
    return index >= 0 && static_cast<size_t>(index) < Data->Flags.size()
               ? Data->Flags[static_cast<size_t>(index)]
               : 0;
  }
  int32_t GetCurrentIndex() const override {
    // A view without lvoHasCurrent answers -1 whatever the shared set holds.
    return (Options() & lvoHasCurrent) ? Data->Current : -1;
  }
  void SetCurrentIndex(int32_t index) override {
    // An invalid index leaves the shared value alone, but the base class still gets the call.
    if (IsValidIndex(index) && (Options() & lvoHasCurrent)) Data->Current = index;
    TkPListView::SetCurrentIndex(index);
  }
  bool NewItem(bool) override { return false; }
  bool DeleteItem(int32_t index, bool refresh) override {
    if (Data->FailDelete || !IsValidIndex(index)) return false;
    ++Data->Deletes;
    Data->Names.erase(Data->Names.begin() + index);
    if (refresh) RefreshItems(true);
    return true;
  }
  bool CopyItemTo(TkPListView& targetView, TTargetIndex target, TSourceIndex source,
                  bool refresh) override {
    auto* to = dynamic_cast<TTestListView*>(&targetView);
    if (Data->FailCopy || !to || !IsValidIndex(source.Value)) return false;
    ++Data->Copies;
    // The name is copied out first: both views may share one set, and the insert would then move
    // the string a reference points to.
    const std::string name = Data->Names[static_cast<size_t>(source.Value)];
    // The place is clamped to the target's list: with 3 items, -1 inserts at 0 and 9 appends at 3.
    const int32_t at = std::min(std::max(target.Value, 0), to->GetCount());
    to->Data->Names.insert(to->Data->Names.begin() + at, name);
    if (refresh) to->RefreshItems(true);
    return true;
  }
  bool EditItem(int32_t) override {
    ++Data->Edits;
    return true;
  }
  bool BeginRename(int32_t index) override {
    // Counted before the base class decides, so refused renames count too.
    ++Data->Renames;
    return TkPListView::BeginRename(index);
  }
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t) override {
    surface.FillRect(rect, TestItemGrey(index), kColourCopy, kAlphaCopy);
  }
  bool CreatePopup() override {
    if (!PopupAllowed || Popup()) return false;
    auto list = std::make_unique<TTestListView>(Data);
    // Without this option the popup's list would answer -1 instead of the shared current item.
    list->SetOptions(lvoHasCurrent);
    list->SetDisplayMode(lvmList);
    return OpenPopup(Host().MakePopup(*this, std::move(list)), GetCurrentIndex());
  }
};

}  // namespace kp::testing
