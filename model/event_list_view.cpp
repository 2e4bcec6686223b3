/*
 * Logs events for the document shown and swaps whole logs when another document is shown. AddEvent
 * filters an event, then either raises the count of the last entry or prunes the oldest entries
 * and appends a new one. last_ points into entries_ without owning, so whatever removes entries
 * must also reset it. A log lives either in entries_ or in kept_, and ShowLogOf moves it between
 * them.
 */
#include "model/event_list_view.h"

#include <algorithm>
#include <new>

#include "events/event_names.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"
#include "kit/glyphs.h"

namespace kp {

namespace {

constexpr TkPListView::TCellTable kEventCellTable = {
    {{16, 16}, {24, 24}, {32, 32}, {20, 20}, {24, 24}, {32, 32}, {20, 20}}};

}  // namespace

TEventItem::TEventItem(uint8_t category, uint8_t code)
    : Category(category),
      Code(code),
      Name(EventName(category, code)),
      Stroke(IsStrokeEventKind(category)) {
  // Stroke entries share one glyph whatever their code, since AddEvent merges strokes of different
  // codes.
  Glyph = static_cast<uint8_t>(Stroke ? kgDrawLocus : EventGlyph(category, code));
}

TEventListView::TEventListView() {
  SetAllowedModes(AllowedModes({3, 4, 5, 6}));
  SetDisplayMode(lvmListSmall);
  SetCellTable(kEventCellTable);
  entries_.reserve(kInitialCapacity);
  SetOptionsQuiet(lvoHasCurrent);
  Enabled = false;
  SetDisplayMode(lvmList);
}

TEventListView::~TEventListView() = default;

std::string TEventListView::GetItemText(int32_t index) {
  if (!IsValidIndex(index)) return {};
  const TEventItem& e = Entry(index);
  if (e.Count < 2) return e.Name;
  return FormatText("%s %s %d", {e.Name, Text(TextId::EventLogTimes), e.Count});
}

void TEventListView::DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                                   uint8_t) {
  if (!IsValidIndex(index)) return;
  // A glyph number outside the table (a damaged record) shows the menu glyph.
  const uint8_t glyph = Entry(index).Glyph;
  const TMemoryGraphic& image =
      GlyphManager().GetGlyph(glyph < kGlyphCount ? int32_t(glyph) : int32_t(kgMenu), gsNone);
  // Centres the image: 16 pixels in a cell of 24 start at offset 4. A larger image gets a negative
  // offset and overhangs evenly.
  const int32_t x = rect.l + ((rect.r - rect.l) - image.Width()) / 2;
  const int32_t y = rect.t + ((rect.b - rect.t) - image.Height()) / 2;
  surface.DrawGraphic({x, y, image.Width(), image.Height()}, image, {0, 0}, kColourBlend,
                      kAlphaKeep);
}

bool TEventListView::AppendEntry(std::unique_ptr<TEventItem> entry) {
  return TryAllocate([&] { entries_.push_back(std::move(entry)); });
}

void TEventListView::DropOldest(int32_t count) {
  count = std::min(count, GetCount());
  if (count <= 0) return;
  // Must run before the erase, while the entries still exist; otherwise last_ would point to a
  // freed one.
  for (int32_t i = 0; i < count; ++i)
    if (entries_[static_cast<size_t>(i)].get() == last_) last_ = nullptr;
  entries_.erase(entries_.begin(), entries_.begin() + count);
}

void TEventListView::AddEvent(uint8_t category, uint8_t code) {
  if (!Logging || capacity_ == 0) return;
  const bool stroke = IsStrokeEventKind(category);
  if ((stroke && category != 18) || (category == 2 && code == 254) ||
      (category == 10 && code == 5))
    return;
  // Strokes merge without comparing codes. The view is refreshed only when the count reaches a
  // multiple of ten, so a long stroke doesn't redraw at every event.
  if (stroke && last_ && last_->Stroke) {
    ++last_->Count;
    if (last_->Count % 10 == 0) RefreshItems(true);
    return;
  }
  // Other events merge only with the entry directly before them: A, A, B, A gives A twice, B, A.
  if (last_ && last_->Category == category && last_->Code == code) {
    ++last_->Count;
    RefreshItems(true);
    return;
  }
  auto entry = std::make_unique<TEventItem>(category, code);
  // Taken before the move below, which leaves entry null.
  TEventItem* added = entry.get();
  // The pruned entries may hold the last one: it goes with them, so a
  // failed append below leaves no reference to a freed entry.
  if (GetCount() >= capacity_) DropOldest(GetCount() - capacity_ + 1);
  if (!AppendEntry(std::move(entry))) {
    RefreshItems(true);
    return;
  }
  SelectItem(GetCount() - 1, true);
  last_ = added;
}

void TEventListView::SetCapacity(int32_t capacity) {
  // A capacity of 0 empties the log and makes AddEvent return early.
  capacity = std::clamp(capacity, 0, kMaxCapacity);
  if (capacity == capacity_) return;
  if (GetCount() > capacity) DropOldest(GetCount() - capacity);
  capacity_ = capacity;
  if (IsValidIndex(GetCount() - 1)) {
    SelectItem(GetCount() - 1, true);
  } else {
    Redraw();
    RefreshItems(true);
  }
}

void TEventListView::Clear() {
  entries_.clear();
  last_ = nullptr;
  RefreshItems(true);
}

void TEventListView::ShowLogOf(const void* document) {
  if (document == shown_) return;
  if (shown_) {
    // Moving the vector moves only the owning pointers; the items stay at their addresses, so last
    // remains valid.
    TLog& keep = kept_[shown_];
    keep.entries = std::move(entries_);
    keep.last = last_;
  }
  // Also drops entries logged while no document was shown, as these have no key to be kept under.
  entries_.clear();
  last_ = nullptr;
  shown_ = document;
  if (const auto found = kept_.find(document); document && found != kept_.end()) {
    entries_ = std::move(found->second.entries);
    last_ = found->second.last;
    kept_.erase(found);
    // The capacity may have fallen while the log was kept.
    if (GetCount() > capacity_) DropOldest(GetCount() - capacity_);
  }
  if (IsValidIndex(GetCount() - 1))
    SelectItem(GetCount() - 1, true);
  else
    RefreshItems(true);
}

void TEventListView::ForgetLogOf(const void* document) {
  if (!document) return;
  // Logs are keyed by address, so one left behind could turn up under a later document at the same
  // address.
  kept_.erase(document);
  if (document != shown_) return;
  // Reset first, so the next ShowLogOf doesn't keep a log for the closed document.
  shown_ = nullptr;
  Clear();
}

}  // namespace kp
