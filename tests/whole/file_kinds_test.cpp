// Every kind of file a person saves a drawing as: Save As through the file
// dialog (with the options a kind asks for confirmed), the window closed,
// the file opened again through the open dialog, the same picture back.
// And files of kinds the readers do not take, refused with a message that
// names what they hold.
#include <QImage>

#include "document/paper_state.h"
#include "files/image_library.h"
#include "platform/qt_prompter.h"
#include "raster/texts.h"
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

// A BMP of 2 × 2 pixels whose header names a compression (4, a JPEG inside)
// the reader does not take.
QByteArray BmpWithJpegInside() {
  QByteArray file(54 + 16, '\0');
  auto put = [&file](int at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = char((value >> (8 * i)) & 0xFF);
  };
  put(0, 0x4D42, 2);                                    // "BM"
  put(2, uint32_t(file.size()), 4);
  put(10, 54, 4);                                       // the bits' offset
  put(14, 40, 4);                                       // header size
  put(18, 2, 4), put(22, 2, 4), put(26, 1, 2);          // width, height, planes
  put(28, 24, 2), put(30, 4, 4), put(34, 16, 4);        // bits, compression, image size
  return file;
}

class UnsupportedFilesTest : public testing::ProgramTest {};

TEST_F(UnsupportedFilesTest, AFileOfAKindNotReadIsRefusedNamingWhatItHolds) {
  const QString data = QStringLiteral(KP_FILES_TEST_DATA "/psd/");
  using TWhat = TUnsupportedContent::TWhat;
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(int(language));
    Start(language);
    const QString bmp = FilePath(QStringLiteral("jpeg_inside.bmp"));
    QFile out(bmp);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(BmpWithJpegInside()) > 0);
    out.close();
    struct Case {
      QString path;
      int32_t code;  // the result code of the document's reader; 0: a picture
      TUnsupportedContent held;
    } cases[] = {
        // ImageMagick's 16-bit gradient, as a person makes one.
        {data + QStringLiteral("im_rgb16.psd"), 15, {TWhat::ChannelDepth, "PSD", 16}},
        {data + QStringLiteral("im_cmyk.psd"), 15, {TWhat::ColourMode, "PSD", 4}},
        {data + QStringLiteral("im_indexed.psd"), 15, {TWhat::ColourMode, "PSD", 2}},
        {data + QStringLiteral("pt_rgb_compression7.psd"), 57, {TWhat::Compression, "PSD", 7}},
        {bmp, 0, {TWhat::Compression, "BMP", 4}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path.toStdString());
      shown.clear();
      const size_t windows = Documents().size();
      answers.push_back(ChooseFile(c.path));
      ASSERT_TRUE(Command("ActFileOpen"));
      answers.clear();
      EXPECT_EQ(Documents().size(), windows) << "no window for what could not be read";
      ASSERT_FALSE(MessageBoxes().empty());
      const std::string path = c.path.toStdString(), why = UnsupportedContentText(c.held);
      ASSERT_FALSE(why.empty());
      // A depth, a compression or a header by its number; a mode by its name.
      if (c.held.What != TWhat::ColourMode) EXPECT_NE(why.find(std::to_string(c.held.Value)), std::string::npos) << why;
      const std::string expected =
          c.code ? FormatText(TextId::DocumentOpenUnsupported, {path, why})
                 : FormatText(TextId::PictureUnsupported, {why, path});
      EXPECT_EQ(MessageBoxes().back().text.toStdString(), QtPrompter::BoxText(expected).toStdString());
      // The reason, not the reader's code beside it.
      EXPECT_FALSE(MessageBoxes().back().text.contains(QStringLiteral("err="))) << MessageBoxes().back().text.toStdString();
    }
    ASSERT_TRUE(Quit());
  }
}

}  // namespace
}  // namespace kp
