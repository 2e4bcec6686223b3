// The floor dialog offscreen through the filter command: a picture file
// for the ceiling through the file dialogs, OK, the run recorded, and the
// repeat's record (with the saved picture) painting the same pixels on the
// start; Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "dialogs/filter_ui_dialogs.h"
#include "dialogs/floor_dialog.h"
#include "files/image_library.h"
#include "filters/filter_commands.h"
#include "raster/dib.h"
#include "raster/memory.h"
#include "testing/filters/filter_document.h"
#include "testing/raster/temp_dir.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

// Drives the floor dialog from ExecFilter to the recorded step, with scripted clicks in place of a
// user. The fixture swaps its own dialog UI in for the base fixture's and writes a small
// checkerboard file that the scripted file dialog hands back. Values confirmed in the dialog land
// in the shared memory object, from which the test loads the record it replays. Both tests compare
// whole pixel arrays, step counts and memory before and after the command.
constexpr uint8_t kFloorKind = CodeByte(FilterKind::kFloor);

// Member order matters: the runner is declared before the scope that installs it and the memory
// before the UI that refers to it, so each outlives its user.
class FloorDialogOffscreen : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    InstallFilterUi(&dialogUi);
    TMTC picture(16, 16);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) *PixelAddress32(picture, x, y) = (x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu;
    TBitmapInfoHeader header;
    GuardedPtr<uint8_t> bits;
    ASSERT_TRUE(picture.ExportDib32(72, {0, 0, 16, 16}, header, bits));
    picturePath = dir.File("checks.png");
    ASSERT_EQ(PngSaveImage(picturePath, header, bits.get()), 0);
  }
  void TearDown() override {
    // The base UI goes back first, since dialogUi dies with this fixture and must not stay
    // installed.
    InstallFilterUi(&ui);
    FilterDocument::TearDown();
  }
  static FloorDialog& Form(QDialog& dialog) {
    auto* form = dynamic_cast<FloorDialog*>(&dialog);
    EXPECT_NE(form, nullptr);
    return *form;
  }

  test::TempDir dir;
  std::string picturePath;
  testing::ScriptedModalRunner runner;
  ScopedModalRunner installed{&runner};
  DialogMemory memory;
  TDialogFilterUi dialogUi{memory};
};

TEST_F(FloorDialogOffscreen, OkRunsWithTheFilePictureAndTheRepeatPaintsTheSame) {
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount();
  // Queued before the command starts; the Browse click below takes this path as the file dialog's
  // answer.
  host.fileDialogs.answers = {picturePath};
  runner.act = [&](QDialog& dialog) {
    FloorDialog& f = Form(dialog);
    EXPECT_FALSE(f.CheckBoxPreview()->isChecked()) << "the floor opens without the canvas preview";
    EXPECT_FALSE(f.Clear[0]->isEnabled());
    QTest::mouseClick(f.Browse[0], Qt::LeftButton);
    EXPECT_TRUE(f.Clear[0]->isEnabled());
    f.Y.Edit->setFocus();
    f.Y.Edit->selectAll();
    QTest::keyClicks(f.Y.Edit, "-40");
    // The point lies near the left edge, on the check box's indicator; the middle of a wide check
    // box can miss its clickable part.
    QTest::mouseClick(f.Planes[1], Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_FALSE(f.Planes[0]->isEnabled()) << "the ceiling is the last plane on";
    QTest::mouseClick(f.ButtonOK(), Qt::LeftButton);
  };
  ASSERT_TRUE(ExecFilter(kFloorKind, *paper, *flow, 0, false));
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(Events().StepCount(), steps + 1);
  const std::vector<uint32_t> after = Pixels();
  EXPECT_NE(after, start);
  EXPECT_TRUE(memory.Floor.Ceiling.FromFile);
  EXPECT_EQ(memory.Floor.Y, -40);

  // The repeat's record, with the saved picture, paints the same on the start.
  ASSERT_TRUE(Undo());
  ASSERT_EQ(Pixels(), start);
  SFltFloor last;
  {
    // The run serves just to load the record, and its block ends it before the replay starts work
    // on the same paper.
    CFlt4Core run(*paper, TCommandContext::Interactive(*flow), 0, *FindFilterByKind(kFloorKind));
    ASSERT_TRUE(LoadLastFloor4(memory, last, run));
  }
  ASSERT_TRUE(PlayFilterFloor(*paper, *flow, 0, last));
  EXPECT_EQ(Pixels(), after);
  Fresh();
  paperView.SetClientSize(64, 64);
  ASSERT_TRUE(ExecFilter(kFloorKind, *paper, *flow, 0, true));
  EXPECT_EQ(runner.runs, 1) << "no dialog";
  EXPECT_EQ(Pixels(), after);
}

TEST_F(FloorDialogOffscreen, CancelChangesNothing) {
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount(), undos = UndoCount();
  runner.act = [&](QDialog& dialog) {
    FloorDialog& f = Form(dialog);
    QTest::mouseClick(f.CheckBoxPreview(), Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_NE(Pixels(), start) << "the canvas preview";
    QTest::mouseClick(f.ButtonCancel(), Qt::LeftButton);
  };
  EXPECT_FALSE(ExecFilter(kFloorKind, *paper, *flow, 0, false));
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_EQ(UndoCount(), undos);
  EXPECT_FALSE(memory.Floor.Ceiling.FromFile);
  // The preview tick outlives Cancel: the dialog opens unticked, the one click sets it, and memory
  // keeps it although the ceiling picture and the layer stay as they were.
  EXPECT_TRUE(memory.Floor.Preview);
}

}  // namespace
}  // namespace kp
