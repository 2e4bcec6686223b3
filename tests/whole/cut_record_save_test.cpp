// A layered file whose record ends inside a packet, as a person meets it:
// opened through the open dialog, drawn on, saved with the File menu's Save
// (the window saves with the record while it records), closed and opened
// again. The save succeeds without a warning and the file keeps the stroke
// and the record, with the stroke's step after the loaded bytes.
#include <QFile>
#include <QFileInfo>

#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "raster/texts.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class CutRecordSaveTest : public testing::ProgramTest {
 protected:
  bool Warned(const QString& text) const {
    for (const testing::ShownDialog& box : MessageBoxes())
      if (box.text.contains(text)) return true;
    return false;
  }
  void Open(const QString& path) {
    answers.push_back(ChooseFile(path));
    ASSERT_TRUE(Command("ActFileOpen"));
    answers.clear();
    ASSERT_NE(Document(), nullptr) << "the file did not open";
    ASSERT_EQ(Document()->FilePath(), path.toStdString());
  }
};

TEST_F(CutRecordSaveTest, OpensDrawsSavesAndOpensAgain) {
  const QString path = FilePath(QStringLiteral("cut-record.kpi"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KP_FUZZ_REGRESSIONS_DIR "/kpi/cut-record.kpi"), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  Start();
  Open(path);
  const CEventMngr& events = TPaperState::Of(Document()->Paper()).EventManager();
  ASSERT_TRUE(events.IsRecording());
  const uint32_t loaded = events.CommittedEnd();
  const std::vector<uint32_t> before = CanvasPixels();
  DragCanvas({10, 10}, {50, 35});
  const std::vector<uint32_t> drawn = CanvasPixels();
  ASSERT_NE(drawn, before) << "the stroke drew nothing";
  ASSERT_GT(events.CommittedEnd(), loaded);

  // Save asks before it writes over the file, then says it did; nothing
  // else is said.
  shown.clear();
  answers.push_back(Press(QMessageBox::Yes));
  answers.push_back(Press(QMessageBox::Ok));
  ASSERT_TRUE(Command("ActFileSave"));
  answers.clear();
  EXPECT_FALSE(Warned(QString::fromStdString(Text(TextId::BadEventPacket))));
  ASSERT_EQ(MessageBoxes().size(), 2u) << MessageBoxes().back().text.toStdString();
  EXPECT_TRUE(Warned(QString::fromStdString(FormatText(TextId::OverwriteSaved, {path.toStdString()}))));
  EXPECT_GT(QFileInfo(path).size(), 104) << "not saved";
  const uint32_t saved = events.CommittedEnd();

  const size_t open = Documents().size();
  ASSERT_TRUE(Command("ActFileClose"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(Documents().size(), open - 1);
  Open(path);
  EXPECT_EQ(CanvasPixels(), drawn);
  // The record as saved, and recording on after it.
  const CEventMngr& again = TPaperState::Of(Document()->Paper()).EventManager();
  EXPECT_TRUE(again.IsRecording());
  EXPECT_GT(again.CommittedEnd(), saved);
}

}  // namespace
}  // namespace kp
