// The event log: a short list of the events a document window has just
// replayed or recorded, runs of the same event merged into one entry with a
// count. Each document has its own: the log shows the entries of the
// document the panels show, keeps another's while it is open and forgets
// them when it closes.
//
// The tool window owns the view, sets its capacity from the settings and
// turns logging on; the window's playback step reports every replayed event
// through AddEvent. The view is shown disabled: it takes no clicks; the
// wheel scrolls it while it holds more entries than it shows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/item_list_view.h"

namespace kp {

// One entry of the log.
struct TEventItem {
  TEventItem(uint8_t category, uint8_t code);
  uint8_t Category = 0;
  uint8_t Code = 0;
  std::string Name;
  uint8_t Glyph = 0;  // TkPGlyphType
  bool Stroke = false;
  int32_t Count = 1;
};

class TEventListView : public TkPListView {
 public:
  static constexpr int32_t kMaxCapacity = 50;
  static constexpr int32_t kInitialCapacity = 10;

  TEventListView();
  ~TEventListView() override;

  void AddEvent(uint8_t category, uint8_t code);
  // Empties the log shown.
  void Clear();
  // The log of a document (null: none) is shown; the one shown before is
  // kept for its own document.
  void ShowLogOf(const void* document);
  // A closed document's log goes (shown or kept).
  void ForgetLogOf(const void* document);
  int32_t GetCapacity() const { return capacity_; }
  void SetCapacity(int32_t capacity);
  bool Logging = false;

  // The entries, oldest first.
  TEventItem& Entry(int32_t index) { return *entries_[static_cast<size_t>(index)]; }
  const TEventItem* LastEntry() const { return last_; }

  int32_t GetCount() const override { return static_cast<int32_t>(entries_.size()); }
  std::string GetItemText(int32_t index) override;
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t state) override;
  bool NewItem(bool) override { return false; }
  bool DeleteItem(int32_t, bool) override { return false; }
  bool CopyItemTo(TkPListView&, TTargetIndex, TSourceIndex, bool) override { return false; }

 protected:
  // Appends an entry; false when it could not be stored.
  virtual bool AppendEntry(std::unique_ptr<TEventItem> entry);

 private:
  // Drops the oldest count entries; the last entry is forgotten with them.
  void DropOldest(int32_t count);

  struct TLog {
    std::vector<std::unique_ptr<TEventItem>> entries;
    TEventItem* last = nullptr;
  };

  std::vector<std::unique_ptr<TEventItem>> entries_;
  TEventItem* last_ = nullptr;
  int32_t capacity_ = kInitialCapacity;
  // The document whose log is shown, and the logs kept for the others.
  const void* shown_ = nullptr;
  std::map<const void*, TLog> kept_;
};

}  // namespace kp
