// Every kind of file a person saves a drawing as: Save As through the file
// dialog (with the options a kind asks for confirmed), the window closed,
// the file opened again through the open dialog, the same picture back.
#include <QImage>

#include "document/paper_state.h"
#include "raster/ttc.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

struct FileKind {
  const char* name;
  int maxDifference;  // per channel: JPEG keeps the picture, not its bytes
};

class FileKindsTest : public testing::ProgramTest, public ::testing::WithParamInterface<FileKind> {
 protected:
  // Each answer in turn; a dialog the kind shows beyond the file dialog
  // (its options, a question) is confirmed as a person would.
  void Confirm(int times) {
    for (int i = 0; i < times; ++i) answers.push_back([](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
        return;
      }
      dialog.accept();
    });
  }
};

TEST_P(FileKindsTest, SavedClosedAndOpenedAgainGiveThePictureBack) {
  Start();
  // A small document with a stroke on it.
  answers.push_back([](QDialog& dialog) { dialog.accept(); });
  ASSERT_TRUE(Command("ActFileNew"));
  const TPaperState& paper = TPaperState::Of(Document()->Paper());
  const int width = paper.CanvasWidth(), height = paper.CanvasHeight();
  DragCanvas({width / 5, height / 4}, {width * 4 / 5, height * 3 / 4});
  const std::vector<uint32_t> drawn = CanvasPixels();
  ASSERT_NE(std::count(drawn.begin(), drawn.end(), 0xFFFFFFu), long(drawn.size())) << "the stroke drew nothing";

  const QString path = FilePath(QStringLiteral("drawing.") + QLatin1String(GetParam().name));
  answers.push_back(ChooseFile(path));
  Confirm(3);
  ASSERT_TRUE(Command("ActFileSaveAs"));
  answers.clear();
  ASSERT_EQ(Document()->FilePath(), path.toStdString()) << "not saved";

  const size_t open = Documents().size();
  Confirm(2);  // a question on closing a kind that keeps less than the document
  ASSERT_TRUE(Command("ActFileClose"));
  answers.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed window goes
  EXPECT_EQ(Documents().size(), open - 1);

  answers.push_back(ChooseFile(path));
  Confirm(2);
  ASSERT_TRUE(Command("ActFileOpen"));
  answers.clear();
  ASSERT_NE(Document(), nullptr) << "the file did not open";
  EXPECT_EQ(Document()->FilePath(), path.toStdString());
  ASSERT_EQ(TPaperState::Of(Document()->Paper()).CanvasWidth(), width);
  ASSERT_EQ(TPaperState::Of(Document()->Paper()).CanvasHeight(), height);
  const std::vector<uint32_t> back = CanvasPixels();
  int worst = 0;
  for (size_t i = 0; i < back.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(int((back[i] >> shift) & 0xFF) - int((drawn[i] >> shift) & 0xFF)));
  EXPECT_LE(worst, GetParam().maxDifference);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileKindsTest,
                         ::testing::Values(FileKind{"kpi", 0}, FileKind{"png", 0}, FileKind{"bmp", 0},
                                           FileKind{"psd", 0}, FileKind{"jpg", 96}),
                         [](const ::testing::TestParamInfo<FileKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kp
