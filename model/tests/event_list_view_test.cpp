#include "model/event_list_view.h"

#include <gtest/gtest.h>

#include "events/event_names.h"
#include "kit/glyphs.h"

namespace kp {
namespace {

// A log whose appends can be made to fail.
class FailingEventList final : public TEventListView {
 public:
  bool FailAppend = false;

 protected:
  bool AppendEntry(std::unique_ptr<TEventItem> entry) override {
    return !FailAppend && TEventListView::AppendEntry(std::move(entry));
  }
};

std::unique_ptr<FailingEventList> MakeLog(int32_t capacity) {
  auto log = std::make_unique<FailingEventList>();
  log->SetBounds(0, 0, 200, 124);
  log->SetCapacity(capacity);
  log->Logging = true;
  return log;
}

std::vector<std::string> Texts(TEventListView& log) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < log.GetCount(); ++i) texts.push_back(log.GetItemText(i));
  return texts;
}

TEST(EventListView, OldestEntriesGoFirstAndTheNewestIsSelected) {
  auto log = MakeLog(3);
  EXPECT_EQ(log->DisplayMode(), lvmList);
  EXPECT_FALSE(log->Enabled);
  const uint8_t codes[] = {0, 1, 3, 4};  // A, B, C, D: four layer events
  for (uint8_t code : codes) log->AddEvent(4, code);
  EXPECT_EQ(Texts(*log), (std::vector<std::string>{EventName(4, 1), EventName(4, 3),
                                                   EventName(4, 4)}));
  EXPECT_EQ(log->GetCurrentIndex(), 2);
  // Nothing is logged while logging is off.
  log->Logging = false;
  log->AddEvent(4, 19);
  EXPECT_EQ(log->GetCount(), 3);
}

TEST(EventListView, RunsMergeAndSomeEventsNeverShow) {
  auto log = MakeLog(10);
  const std::string stroke = EventName(18, 0);
  for (int i = 0; i < 10; ++i) {
    log->AddEvent(18, static_cast<uint8_t>(i));
    // The other stroke categories neither log nor break the run.
    log->AddEvent(16, 0);
    log->AddEvent(17, 1);
    log->AddEvent(20, 0);
  }
  log->AddEvent(2, 254);
  log->AddEvent(10, 5);
  ASSERT_EQ(log->GetCount(), 1);
  EXPECT_EQ(log->GetItemText(0), stroke + " × 10");
  EXPECT_EQ(log->Entry(0).Glyph, kgDrawLocus);
  // The same event twice is one entry with a count of 2.
  log->AddEvent(4, 17);
  log->AddEvent(4, 17);
  log->AddEvent(2, 254);
  EXPECT_EQ(Texts(*log), (std::vector<std::string>{stroke + " × 10", EventName(4, 17) + " × 2"}));
}

TEST(EventListView, CapacityIsClampedAndPrunes) {
  auto log = MakeLog(10);
  for (uint8_t code : {0, 1, 3}) log->AddEvent(4, code);
  log->SetCapacity(0);
  EXPECT_EQ(log->GetCount(), 0);
  log->AddEvent(4, 4);
  EXPECT_EQ(log->GetCount(), 0);
  log->SetCapacity(5);
  log->AddEvent(4, 3);  // the entry of the same kind went with the others
  ASSERT_EQ(log->GetCount(), 1);
  EXPECT_EQ(log->Entry(0).Count, 1);
  log->SetCapacity(60);
  EXPECT_EQ(log->GetCapacity(), 50);
  log->SetCapacity(-3);
  EXPECT_EQ(log->GetCapacity(), 0);
  log->SetCapacity(2);
  log->AddEvent(4, 0);
  log->AddEvent(4, 0);
  log->Clear();
  EXPECT_EQ(log->GetCount(), 0);
  EXPECT_EQ(log->LastEntry(), nullptr);
}

// Pruning the entry that is also the last one, then failing to append the
// new one, leaves no reference to the freed entry: the next event makes a
// new entry instead of counting on it.
TEST(EventListView, AFailedAppendAfterPruningTheLastEntryForgetsIt) {
  auto log = MakeLog(1);
  log->AddEvent(4, 0);
  log->FailAppend = true;
  log->AddEvent(4, 1);
  EXPECT_EQ(log->GetCount(), 0);
  EXPECT_EQ(log->LastEntry(), nullptr);
  log->FailAppend = false;
  log->AddEvent(4, 1);
  ASSERT_EQ(log->GetCount(), 1);
  EXPECT_EQ(log->Entry(0).Count, 1);
  EXPECT_EQ(log->GetItemText(0), EventName(4, 1));
}

// A glyph number outside the table draws the menu glyph.
TEST(EventListView, AnEntryNamingAGlyphOutsideTheTableDrawsTheMenuGlyph) {
  auto log = MakeLog(5);
  log->AddEvent(4, 0);
  TMemoryGraphic expected({30, 30}, 0xFF808080u), drawn({30, 30}, 0xFF808080u);
  const TRectLTRB box{3, 3, 27, 27};
  log->Entry(0).Glyph = kgMenu;
  log->DrawItemImage(expected, box, 0, 0);
  log->Entry(0).Glyph = 200;
  log->DrawItemImage(drawn, box, 0, 0);
  EXPECT_TRUE(std::equal(drawn.Bits(), drawn.Bits() + 900, expected.Bits()));
  log->Redraw();
}

}  // namespace
}  // namespace kp
