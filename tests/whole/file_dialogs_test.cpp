// The file dialogs as a person meets them: where they start (the first
// Save As of a fresh start in the user's pictures, never in the program's
// own folder; later ones where the last save went) and the preview of the
// file they start on.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>

#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class FileDialogsTest : public testing::ProgramTest {
 protected:
  // The folder the next file dialog shows when it opens; the dialog is
  // then cancelled.
  void NoteFolder(QString& folder) {
    answers.push_back([&folder](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr) << dialog.metaObject()->className();
      folder = files->directory().absolutePath();
      dialog.reject();
    });
  }
};

TEST_F(FileDialogsTest, SaveAsStartsInThePicturesFolderThenWhereTheLastSaveWent) {
  // The person's pictures folder, as the desktop names it.
  const QString pictures = QDir(FilePath(QStringLiteral("Pictures"))).absolutePath();
  ASSERT_TRUE(QDir().mkpath(pictures));
  QFile dirs(QDir(SettingsFolder()).filePath(QStringLiteral("user-dirs.dirs")));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\n").arg(pictures).toUtf8());
  dirs.close();

  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    Start(language);
    QString first, open;
    NoteFolder(first);
    ASSERT_TRUE(Command("ActFileSaveAs"));
    EXPECT_EQ(first, pictures) << int(language);
    EXPECT_NE(first, QCoreApplication::applicationDirPath());
    NoteFolder(open);
    ASSERT_TRUE(Command("ActFileOpen"));
    EXPECT_EQ(open, pictures) << int(language);

    // Saved elsewhere: the next new document's Save As starts there.
    const QString work = QDir(FilePath(QStringLiteral("work%1").arg(int(language)))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(work));
    answers.push_back(ChooseFile(work + QStringLiteral("/a.kpi")));
    ASSERT_TRUE(Command("ActFileSaveAs"));
    ASSERT_EQ(Document()->FilePath(), (work + QStringLiteral("/a.kpi")).toStdString());
    answers.push_back([](QDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Command("ActFileNew"));
    QString next;
    NoteFolder(next);
    ASSERT_TRUE(Command("ActFileSaveAs"));
    EXPECT_EQ(next, work) << int(language);
    answers.clear();
    ASSERT_TRUE(Quit());
    // The remembered folder holds across a restart; one deleted since
    // gives way to the pictures again.
    Start(language);
    NoteFolder(next);
    ASSERT_TRUE(Command("ActFileSaveAs"));
    EXPECT_EQ(next, work) << int(language);
    ASSERT_TRUE(QDir(work).removeRecursively());
    NoteFolder(next);
    ASSERT_TRUE(Command("ActFileSaveAs"));
    EXPECT_EQ(next, pictures) << int(language);
    answers.clear();
    ASSERT_TRUE(Quit());
  }
}

// Save As of a saved document starts on its file: the preview shows its
// picture, size and date at once, not the black of no file.
TEST_F(FileDialogsTest, SaveAsOfASavedDocumentPreviewsItsFile) {
  Start();
  const QString path = FilePath(QStringLiteral("shown.kpi"));
  answers.push_back(ChooseFile(path));
  ASSERT_TRUE(Command("ActFileSaveAs"));
  ASSERT_EQ(Document()->FilePath(), path.toStdString());
  bool checked = false;
  answers.push_back([&](QDialog& dialog) {
    Settle();
    auto* frame = dialog.findChild<QWidget*>(QStringLiteral("filePreviewFrame"));
    auto* size = dialog.findChild<QLabel*>(QStringLiteral("previewSizeLabel"));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->isEnabled());
    EXPECT_TRUE(size->text().contains(QStringLiteral("800"))) << size->text().toStdString();
    // The white canvas in the picture box.
    const QImage shown = frame->grab().toImage();
    int white = 0;
    for (int y = 6; y < 6 + 126; ++y)
      for (int x = 1; x < 1 + 126; ++x) white += (shown.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_GT(white, 126 * 60) << "the preview shows no picture";
    checked = true;
    dialog.reject();
  });
  ASSERT_TRUE(Command("ActFileSaveAs"));
  EXPECT_TRUE(checked);
  answers.clear();
}

}  // namespace
}  // namespace kp
