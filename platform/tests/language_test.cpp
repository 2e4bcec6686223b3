// The two deliverables on Qt: the start-up step both mains take (language,
// code page, Qt's own texts) and the windows' texts, captions and drawing
// under each language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/file_dialogs.h"
#include "platform/language_start.h"
#include "platform/qt_prompter.h"
#include "platform/qt_text_renderer.h"
#include "raster/codepage.h"
#include "raster/texts.h"
#include "kit/memory_graphic.h"

namespace kp {
namespace {

// Each test leaves the process as the other tests expect it: Japanese.
class Languages : public ::testing::Test {
 protected:
  void TearDown() override { StartProcessLanguage(TLanguage::Japanese); }
};

TEST_F(Languages, StartUpSetsLanguageCodePageCharsetAndQtTexts) {
  const struct {
    TLanguage language;
    int codePage, charset;
    const char* cancel;  // Qt's standard button, from its catalogue
  } cases[] = {{TLanguage::Chinese, 936, 1, "取消"}, {TLanguage::Japanese, 932, 128, "キャンセル"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(StartProcessLanguage(c.language)) << "Qt's catalogue (qt6-translations-l10n)";
    EXPECT_EQ(ProcessLanguage(), c.language);
    EXPECT_EQ(BuildCodePage(), c.codePage);
    EXPECT_EQ(InterfaceCharset(), c.charset);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel);
  }
}

// Presses a box's button once it shows, and keeps what it showed.
struct BoxReader {
  QString caption, text, yes;
  void Arm(QMessageBox::StandardButton press) {
    QTimer::singleShot(0, [this, press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      text = box->text();
      if (QAbstractButton* b = box->button(QMessageBox::Yes)) yes = b->text();
      box->button(press)->click();
    });
  }
};

TEST_F(Languages, PrompterBoxesInEachLanguage) {
  const struct {
    TLanguage language;
    const char* info;
    const char* confirm;
    const char* message;  // the start of the damaged-settings warning
    const char* yes;
  } cases[] = {
      {TLanguage::Chinese, "信息", "确认", "无法读取设置文件", "是"},
      {TLanguage::Japanese, "情報", "確認", "設定ファイルを読み込めなかった", "はい"},
  };
  for (const auto& c : cases) {
    StartProcessLanguage(c.language);
    QtPrompter prompter;
    BoxReader info;
    info.Arm(QMessageBox::Ok);
    prompter.ShowInformation(FormatText(TextId::SettingsDamagedWarning, {"/a.ini"}));
    EXPECT_EQ(info.caption.toStdString(), c.info);
    EXPECT_TRUE(info.text.toStdString().starts_with(c.message)) << info.text.toStdString();
    EXPECT_TRUE(info.text.endsWith(QStringLiteral("\n    path = /a.ini")));

    BoxReader question;
    question.Arm(QMessageBox::No);
    EXPECT_EQ(prompter.AskConfirm("?", kButtonYes | kButtonNo), kResultNo);
    EXPECT_EQ(question.caption.toStdString(), c.confirm);
    EXPECT_TRUE(question.yes.startsWith(QString::fromUtf8(c.yes))) << question.yes.toStdString();
  }
}

TEST_F(Languages, FileDialogFilterCaptions) {
  StartProcessLanguage(TLanguage::Chinese);
  EXPECT_EQ(GetFileKindFilter(fkGradationSetOpen), "Kestrelpad 渐变集 (*.kgs)|*.kgs");
  EXPECT_EQ(GetFileKindFilter(fkSwatchOpen),
            "Kestrelpad 调色板 (*.kpl)|*.kpl|Adobe 色板 (*.aco)|*.aco|"
            "Painter 颜色集 (*.pcs/*.txt)|*.pcs;*.txt|所有调色板|*.kpl;*.aco;*.pcs;*.txt");
  EXPECT_EQ(QtNameFilters(0).back().toStdString(), "所有文件 (*.*)");
  StartProcessLanguage(TLanguage::Japanese);
  EXPECT_EQ(GetFileKindFilter(fkGradationSetOpen), "Kestrelpad グラデーション集 (*.kgs)|*.kgs");
  EXPECT_EQ(QtNameFilters(0).back().toStdString(), "すべてのファイル (*.*)");
}

// A caption in the interface's character set, asked of a Latin face first:
// the glyphs the face lacks come from an installed face of the language.
TEST_F(Languages, CaptionsDrawWithTheLanguagesGlyphs) {
  QtTextRenderer renderer;
  ScopedTextRenderer scoped{&renderer};
  for (TLanguage language : {TLanguage::Chinese, TLanguage::Japanese}) {
    StartProcessLanguage(language);
    const TFont font{"Liberation Sans", -24, 0, static_cast<uint8_t>(InterfaceCharset())};
    TMemoryGraphic g({200, 40}, 0x00FFFFFFu);
    TRectLTRB r{0, 0, 200, 40};
    ASSERT_TRUE(g.DrawText(Text(TextId::GradationSetWord), r, kDtLeft | kDtSingleLine | kDtVCenter,
                           0xFF000000u, font));
    int ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) ink += ChannelR(g.GetPixel(x, y)) < 128;
    EXPECT_GT(ink, 100) << Text(TextId::GradationSetWord);
  }
}

}  // namespace
}  // namespace kp
