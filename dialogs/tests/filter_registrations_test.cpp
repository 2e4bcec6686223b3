// Every registered filter walked through the program's own dialogs: its
// kind and texts, its record's size and packet, its routine and its reach,
// the dialog where the menu promises one (the caption's "...") and nowhere
// else, the recorded packet replayed to the same pixels, and the repeat
// from the dialog's last values without a dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/filter_dialog.h"
#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/tests/dialog_filter_document.h"
#include "events/event_names.h"
#include "events/filter_kinds.h"
#include "events/packet_format.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "model/command_table.h"
#include "model/floor_dialog.h"
#include "raster/texts.h"

namespace kp {
namespace {

using FilterRegistrations = DialogFilterDocument;

// The category a record of this size is recorded in.
uint8_t CategoryOfSize(int32_t size) {
  switch (size) {
    case 0: return evcat::kFilter0;
    case 8: return evcat::kFilter8;
    case 16: return evcat::kFilter16;
    case 24: return evcat::kFilter24;
    default: return evcat::kFilterExt;
  }
}

bool EndsWithEllipsis(const std::string& caption) {
  return caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0;
}

TEST_F(FilterRegistrations, EveryFilterRunsThroughItsDialogOrWithoutOneRecordsAndReplays) {
  std::vector<uint8_t> kinds;
  for (const TFilterEntry& entry : FilterTable()) {
    SCOPED_TRACE(entry.Action);
    // Its kind, texts and routine.
    ASSERT_TRUE(FilterKindOf(entry.Kind).has_value());
    EXPECT_EQ(CodeByte(entry.Named()), entry.Kind);
    EXPECT_NE(entry.Routine, nullptr);
    EXPECT_NE(entry.Reach, nullptr) << "no reach stated";
    EXPECT_EQ(entry.Name == kNoText, !entry.Repeatable) << "a filter to repeat has a name to show";
    if (entry.Name != kNoText) EXPECT_STRNE(Text(entry.Name), "");
    const uint8_t category = CategoryOfSize(entry.Size);
    EXPECT_NE(EventName(category, entry.Kind), "");

    // A dialog exactly where the menu says so.
    const TCommandEntry* command = FindCommand(entry.Action);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(EndsWithEllipsis(CommandCaption(*command)), entry.Dialog) << CommandCaption(*command);
    EXPECT_EQ(TDialogFilterUi::HasDialog(entry.Named()), entry.Dialog);

    // The run: the dialog (if any) answered OK with its first values.
    Fresh();
    paperView.SetClientSize(64, 64);
    runner.runs = 0;
    runner.act = [](QDialog& dialog) {
      auto* form = dynamic_cast<FilterDialog*>(&dialog);
      ASSERT_NE(form, nullptr);
      QTest::mouseClick(form->ButtonOK(), Qt::LeftButton);
    };
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount();
    ASSERT_TRUE(ExecFilter(entry, *paper, *flow, 0, false));
    EXPECT_EQ(runner.runs, entry.Dialog ? 1 : 0);
    EXPECT_EQ(Events().StepCount(), steps + 1);
    const std::vector<uint32_t> after = Pixels();

    // Its packet: the kind's code in the category of its record's size,
    // measured by the length rule.
    uint8_t recordedCategory = 0, code = 0;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(recordedCategory, code, body));
    EXPECT_EQ(recordedCategory, category);
    EXPECT_EQ(code, entry.Kind);
    const PacketLengthRule rule = LengthRuleOf(category, code);
    if (category == evcat::kFilterExt) {
      EXPECT_EQ(rule.kind, PacketLengthRule::kPlusWord);
    } else {
      EXPECT_EQ(rule.kind, PacketLengthRule::kFixed);
      EXPECT_EQ(rule.base, body.size());
      for (const uint8_t other : {evcat::kFilter0, evcat::kFilter8, evcat::kFilter16, evcat::kFilter24})
        if (other != category) EXPECT_EQ(LengthRuleOf(other, code).kind, PacketLengthRule::kNone) << int(other);
    }

    // Replayed on the start, no dialog: the same pixels. The floor's packet
    // is played with its pictures; its replay entry takes the record.
    ASSERT_TRUE(Undo());
    ASSERT_EQ(Pixels(), start);
    if (entry.Named() == FilterKind::kFloor) {
      SFltFloor last;
      {
        CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, entry);
        ASSERT_TRUE(LoadLastFloor4(memory, last, run));
      }
      ASSERT_TRUE(PlayFilterFloor(*paper, *flow, 0, last));
    } else {
      ASSERT_TRUE(PlayFilterPacket(*paper, *flow, category, code, body, 0));
    }
    EXPECT_EQ(Pixels(), after);

    // Repeated: the last values, no dialog.
    const int runs = runner.runs;
    if (entry.Repeatable) EXPECT_TRUE(ExecFilter(entry, *paper, *flow, 0, true));
    EXPECT_EQ(runner.runs, runs);
    kinds.push_back(entry.Kind);
  }
  // The two clouds share their kind; every other filter has its own.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(std::unique(kinds.begin(), kinds.end()) - kinds.begin(), int(FilterTable().size()) - 1);
}

}  // namespace
}  // namespace kp
